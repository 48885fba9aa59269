#pragma once
// The program's own icon (the drawing in data/icons, rendered into every
// size the desktop asks for), built into the executable: the main window's
// icon and the about box's.

#include <QIcon>

QIcon ProgramIcon();
