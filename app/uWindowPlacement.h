#pragma once
// Where the main window goes for the outer bounds stored in the settings.
// A settings file can hold anything: a size the X server cannot even give a
// window (it stops at 32767, and a window that large takes gigabytes to
// paint), or a place on no screen, where the user would never see the
// window again. Sane bounds are kept exactly as stored.

#include <QList>
#include <QRect>
#include <QSize>

// The outer bounds to apply for the stored left, top, width and height:
// - a width or height of 0 or below is replaced by the designed one (a window
//   has no outer size of nothing: its frame alone is larger);
// - the size is limited to the whole desktop (the bounding box of every
//   screen);
// - a window that would lie wholly off every screen is moved onto the primary
//   screen, to the position nearest the stored one;
// - anything else is returned as stored.
// No arithmetic on the stored numbers can overflow.
QRect StoredBoundsOnScreen(int left, int top, int width, int height, const QSize &designed,
                           const QList<QRect> &screens, const QRect &primary);
