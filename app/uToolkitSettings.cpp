#include "app/uToolkitSettings.h"

#include <QSettings>

namespace {

// The organisation under which Qt's file dialog keeps its state.
const char *const ToolkitOrganisation = "QtProject";

} // namespace

TToolkitSettingsInMemory::TToolkitSettingsInMemory() {
  // /dev/null is a file, not a folder, on every Linux system, so no folder
  // can be made below it (by root neither): Qt finds the file unwritable,
  // writes nothing and reads nothing from a former run. The user's settings
  // of every format fall back on the INI path; native ones have their own.
  const QString nowhere = QStringLiteral("/dev/null");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
  FHeld = std::make_unique<QSettings>(QSettings::UserScope, QString::fromLatin1(ToolkitOrganisation));
}

TToolkitSettingsInMemory::~TToolkitSettingsInMemory() = default;
