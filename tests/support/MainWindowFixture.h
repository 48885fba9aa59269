#pragma once
// A main window of the program in the test's own process, with its settings
// file and media files in a private folder.

#include "app/uMain.h"
#include "support/ModalAnswer.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class MainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Creates and shows the main window with this command line; its start-up
  // timer counts from when the window is shown.
  TfmMain &Open(std::vector<std::string> commandLine = {});
  // A copy of a generated media file (clip.mpg, clip.avi, clip.wmv, long.mpg,
  // short.mpg, notes.avi) at a path below the private folder; returns the path.
  std::string Media(const std::string &relativePath, const std::string &generated);
  std::string Path(const std::string &relativePath) const;
  std::string Caption() const;
  std::vector<std::string> Queue() const;
  // Lets the event loop run for a while.
  static void Pump(int milliseconds);
  // Types a name into a file dialog, as a user would, and confirms it.
  static void TypeFileName(QWidget *fileDialog, const std::string &path);

  QTemporaryDir Dir;
  std::unique_ptr<TfmMain> Form;
};
