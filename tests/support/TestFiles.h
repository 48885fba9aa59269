#pragma once
// Small file and environment helpers for tests that check bytes on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path &path);
// Creates or replaces the file with exactly `bytes`.
void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes);
// The names in `folder`, in the order the file system gives them.
std::vector<std::string> FolderEntries(const std::filesystem::path &folder);

// Sets (or, with a null value, removes) an environment variable for one
// scope and puts the old state back.
class TScopedEnvironment {
public:
  TScopedEnvironment(const char *name, const char *value);
  ~TScopedEnvironment();
  TScopedEnvironment(const TScopedEnvironment &) = delete;
  TScopedEnvironment &operator=(const TScopedEnvironment &) = delete;

private:
  const char *FName;
  std::optional<std::string> FOld;
};
