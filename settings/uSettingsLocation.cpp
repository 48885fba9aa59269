#include "settings/uSettingsLocation.h"

#include "platform/uAtomicFile.h"
#include "platform/uFileAccess.h"
#include "platform/uFileSystem.h"

#include <cerrno>
#include <system_error>

namespace {

const char *const ConfigFolderName = "pravon";
const char *const ConfigFileName = "pravon2.xml";
constexpr mode_t NewConfigFolderMode = 0700;

} // namespace

std::string SettingsPathBesideExecutable(const std::string &executablePath) {
  return ChangeFileExt(executablePath, ".xml");
}

std::string SettingsPathInConfigHome(const std::string &configHome) {
  return configHome + "/" + ConfigFolderName + "/" + ConfigFileName;
}

bool CanSaveSettingsAt(const std::string &path) {
  const std::string target = ResolveSymbolicLinks(path);
  return CanCreateFilesIn(FolderOfPath(target)) || CanWriteExistingFile(target);
}

std::string ChooseSettingsPath(const std::string &besideExecutable, const std::string &configHome) {
  bool besideWorks = false;
  try {
    besideWorks = !besideExecutable.empty() && CanSaveSettingsAt(besideExecutable);
  } catch (const std::system_error &) {
    // A loop of links beside the executable: no save could go there.
  }
  // With no configuration folder known there is nowhere better to try.
  if (besideWorks || configHome.empty())
    return besideExecutable;
  return SettingsPathInConfigHome(configHome);
}

std::string SettingsPathOfThisProgram() {
  // An executable whose path cannot be read has no folder to keep settings in.
  const std::string executable = ExecutablePath();
  return ChooseSettingsPath(executable.empty() ? std::string() : SettingsPathBesideExecutable(executable),
                            UserConfigHome());
}

void SaveSettingsFile(const std::string &path, std::string_view bytes) {
  const std::string target = ResolveSymbolicLinks(path);
  const std::string folder = FolderOfPath(target);
  CreateFolders(folder, NewConfigFolderMode);
  const bool writable = CanWriteExistingFile(target);
  // A file the user may not write is theirs to keep as it is, even where a
  // replacement could be renamed over it.
  if (FileExists(target) && !writable)
    throw std::system_error(EACCES, std::generic_category(), "cannot write the read-only file \"" + target + "\"");
  // Other names of the file (hard links) must see the new settings too; a
  // replacement would leave them with the old file.
  // The XML document may end in white space: the in-place write fills with
  // it, so that the file reads as old or new settings at every moment.
  if (writable && (!CanCreateFilesIn(folder) || HardLinkCount(target) > 1))
    WriteFileInPlace(target, bytes, ' ');
  else
    WriteFileAtomically(target, bytes); // also reports why nothing could be written
}
