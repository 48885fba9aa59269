# The Debian package (cpack -G DEB in a build folder): what `cmake --install`
# puts below /usr. Its Depends are the libraries the executable really links,
# found by dpkg-shlibdeps, plus the GStreamer plug-ins it loads at run time.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pravon)
set(CPACK_PACKAGE_VENDOR "The Pravon developers")
set(CPACK_PACKAGE_CONTACT "The Pravon developers <pravon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keyboard-driven video player")
set(CPACK_PACKAGE_DESCRIPTION
    "A small player for MPEG, AVI and WMV videos, driven from the keyboard, with a\n"
    "transparent list of the queued files over the picture.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name at run time, so no linker dependency names them: libXext
# (the SHAPE extension, opened when the program starts) and the GStreamer
# plug-ins (decoders, X video sinks, audio output).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libxext6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-x")
# The Japanese menu texts need a font that has them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")

include(CPack)
