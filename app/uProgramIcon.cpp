#include "app/uProgramIcon.h"

#include <QDirIterator>

QIcon ProgramIcon() {
  QIcon icon;
  // One file per rendered size; the icon picks the nearest for each use.
  for (QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files); sizes.hasNext();)
    icon.addFile(sizes.next());
  return icon;
}
