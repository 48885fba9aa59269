// The Debian package of this build (cpack): its contents and its
// dependencies. It needs no X server and leaves the screen alone, so it runs
// beside other programs.
#include "support/Command.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString AppId = QStringLiteral("org.pravon.Pravon");

TEST(DebianPackage, HoldsTheInstallAndDependsOnTheLinkedLibraries) {
  QTemporaryDir output;
  const TOutcome packing = RunCommand(PRAVON_CPACK, {"-G", "DEB", "--config", QString(PRAVON_BUILD_DIR) +
                                                     "/CPackConfig.cmake", "-B", output.path()}, 300000);
  ASSERT_EQ(packing.exitCode, 0) << packing.output.toStdString();
  const QStringList packages = QDir(output.path()).entryList({"*.deb"}, QDir::Files);
  ASSERT_EQ(packages.size(), 1) << packing.output.toStdString();
  const QString deb = output.filePath(packages.front());

  const QString depends = RunCommand("dpkg-deb", {"--field", deb, "Depends"}).output.trimmed();
  QStringList names; // "libc6 (>= 2.34)" names libc6
  for (const QString &item : depends.split(", "))
    names << item.section(' ', 0, 0);
  // Linked (found by dpkg-shlibdeps) and loaded by name (libXext for SHAPE, the plug-ins).
  for (const char *package : {"libqt6widgets6", "libqt6dbus6", "libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0",
                              "libxml2", "libx11-6", "libxtst6", "libc6", "libxext6", "gstreamer1.0-libav",
                              "gstreamer1.0-x"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(package))) << package << " missing from: " << depends.toStdString();
  const QString contents = RunCommand("dpkg-deb", {"--contents", deb}).output;
  for (const QString &path : {QStringLiteral("./usr/bin/pravon2"), "./usr/share/applications/" + AppId + ".desktop",
                              "./usr/share/metainfo/" + AppId + ".metainfo.xml",
                              "./usr/share/icons/hicolor/48x48/apps/" + AppId + ".png"})
    EXPECT_TRUE(contents.contains(path)) << path.toStdString();
}

} // namespace
