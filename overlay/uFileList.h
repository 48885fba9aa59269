#pragma once
// The file list overlay: a borderless, always-on-top window listing the queued
// file names in lime over the video, with the current one selected. Its black
// pixels are cut out of the window, so only the text and the selection show.
// No window manager handles it: the program places and raises it itself.
// Also the placement rules the main window uses for it, and the start-up
// check that the display can cut windows to shape.

#include "platform/uFileSystem.h" // FileNamePart

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class TShapeLibrary;

class TfmFileList : public QWidget {
public:
  // Hidden, 206x140 until the main window places it; `owner` frees it.
  explicit TfmFileList(QWidget *owner);
  ~TfmFileList() override;

  // The lines: file names shown decoded from their file-system bytes, control
  // characters as visible symbols (DisplayName); each line keeps the bytes
  // (Qt::UserRole) for exact comparison.
  QListWidget *const ListBoxFileIchiran;

  // Selects the last line equal to `name` (CR LF pairs ignored on both sides,
  // letter case counts); no equal line keeps the selection. An empty list gets
  // `name` as its first line, unselected. An empty name does nothing.
  void SelectFile(const std::string &name);

  void Clear();
  void AddName(const std::string &name);
  std::vector<std::string> Names() const;
  // Row of the selected line, -1 when none is.
  int SelectedIndex() const;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void ScheduleShape();
  void UpdateShape();

  QTimer FShapeTimer;
  std::unique_ptr<TShapeLibrary> FShape;
};


// Where the overlay goes over a main window whose frame (outer bounds, screen
// pixels) is ownerFrame: 170 high, ending 30 above its bottom, 5 in from each side.
QRect FileListBounds(const QRect &ownerFrame);
// The frame the overlay is placed by, for a main window of outer bounds
// `frame` and client area `client`: the frame, with no side or bottom edge
// wider than 4 pixels. A wider one is a margin the compositor draws
// transparent (weston's X window manager keeps 32 pixels of shadow around its
// frames), and bounds taken from it would overhang the window the user sees.
QRect VisibleFrame(const QRect &frame, const QRect &client);
// Whether a main window of that outer height is tall enough to show the overlay.
bool FileListTallEnough(int ownerHeight);

// Whether the overlay's transparency works here: the X server offers the SHAPE
// extension and libXext, which speaks it, loads.
class TOSCheck {
public:
  TOSCheck();
  ~TOSCheck();
  // On the application's display, or on the named one.
  bool CanUseLayeredWindows(const char *displayName = nullptr);

private:
  std::unique_ptr<TShapeLibrary> FLibrary;
};
