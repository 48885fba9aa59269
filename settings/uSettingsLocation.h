#pragma once
// Where the settings file lives and how it is written there. Beside the
// executable whenever a save can go there (a portable copy keeps its settings
// with it); otherwise, as for an installed copy in a folder the user cannot
// write, in the user's configuration folder.

#include <string>
#include <string_view>

// The settings file beside the executable: its path with ".xml".
std::string SettingsPathBesideExecutable(const std::string &executablePath);

// The settings file in a configuration folder: configHome/pravon/pravon2.xml.
std::string SettingsPathInConfigHome(const std::string &configHome);

// True when the settings may live at path: the folder of the file it leads
// to (through symbolic links) takes a new file, or that file exists and is
// writable. A read-only file in a writable folder counts: it is read at
// start, and SaveSettingsFile refuses to write it.
bool CanSaveSettingsAt(const std::string &path);

// besideExecutable when a save can go there, else the file in configHome
// (also for an empty besideExecutable: the executable's path is unknown).
std::string ChooseSettingsPath(const std::string &besideExecutable, const std::string &configHome);

// The settings file of the running program, chosen as above with the
// running executable (when its path can be read) and the user's
// configuration folder.
std::string SettingsPathOfThisProgram();

// Writes bytes as the settings file at path. A symbolic link is followed and
// its target written, never replaced by a plain file. An existing target the
// user may not write is refused (EACCES). The target is replaced atomically
// when its folder takes a new file, overwritten in place when only the file
// itself is writable or when it has further names (hard links), which all
// see the new settings; a missing folder is created first (only for the
// user, as configuration folders are). Throws std::system_error.
void SaveSettingsFile(const std::string &path, std::string_view bytes);
