#pragma once
// What the fuzz targets share: the input as bytes, and a property check
// whose failure aborts, so that libFuzzer (or the seed run of the test
// suite) reports it as a crash together with the input that caused it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Every target defines it; libFuzzer, or ReplayMain.cpp, calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

inline std::string FuzzInput(const uint8_t *data, size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

inline void FuzzCheck(bool holds, const char *property) {
  if (holds)
    return;
  std::fprintf(stderr, "fuzz property broken: %s\n", property);
  std::abort();
}
