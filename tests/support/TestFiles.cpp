/*
 * Reads and writes whole files in binary mode, lists a folder, and changes an environment variable
 * for one scope.
 */
#include "support/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadFileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderEntries(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Only the pointer to the name is kept, so the name must outlive the object. FOld stays empty for
// an unset variable but not for one set to "", so the destructor can restore either.
TScopedEnvironment::TScopedEnvironment(const char *name, const char *value) : FName(name) {
  if (const char *old = std::getenv(name))
    FOld = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TScopedEnvironment::~TScopedEnvironment() {
  if (FOld)
    setenv(FName, FOld->c_str(), 1);
  else
    unsetenv(FName);
}
