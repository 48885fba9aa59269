#pragma once
// Qt keeps its own user settings in a file under the home
// (~/.config/QtProject.conf), which its file dialog writes every time one is
// destroyed, at every exit too: the dialog's history, last folder, side bar
// and view. The program keeps no file but its own settings, so Qt's user
// settings are kept in memory for the run instead.

#include <memory>

class QSettings;

// While it lives, Qt's user settings (native and INI format) point where
// nothing can be written, so Qt writes nothing and reads nothing of a former
// run, and their values stay in memory: each file dialog finds what the one
// before it left (the folder browser is a new dialog every time). The
// application object holds one for the whole run.
class TToolkitSettingsInMemory {
public:
  TToolkitSettingsInMemory();
  ~TToolkitSettingsInMemory();
  TToolkitSettingsInMemory(const TToolkitSettingsInMemory &) = delete;
  TToolkitSettingsInMemory &operator=(const TToolkitSettingsInMemory &) = delete;

private:
  // Qt keeps a settings file's unsaved values only while some settings
  // object uses that file; the dialogs' own objects last as long as one
  // read or write, so this one keeps the values from one dialog to the next.
  std::unique_ptr<QSettings> FHeld;
};
