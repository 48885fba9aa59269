// Every test program runs with a QApplication, on the private X server of ./test.
#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Written line by line even into a file (ctest, the sanitizer runner): a
  // program that dies keeps what it printed up to then.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
