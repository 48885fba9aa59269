#pragma once
// A Wayland session of one test's own: weston without a screen (its headless
// backend), its socket in a private runtime folder; with XWayland, the X
// server Wayland desktops give X11 programs, managed by weston's own X
// window manager.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <string>

class TWaylandSession {
public:
  enum TXServer { WithoutX, WithXWayland };
  explicit TWaylandSession(TXServer x = WithoutX);
  ~TWaylandSession(); // ends weston, and with it XWayland and its own clients
  bool Installed() const { return FInstalled; }
  // Whether clients can connect: the socket is there.
  bool Listening() const;
  QString RuntimeFolder() const { return FRuntime.path(); }
  static QString Socket() { return "wayland-pravon-test"; }
  // XWayland's display (":N"), as weston announces it once it listens;
  // empty when it did not within a while (or was not asked for).
  std::string XDisplay();
  // A program's environment as a Wayland desktop sets it up: the session's
  // type, runtime folder and socket, no platform forced on the toolkit, and
  // with XWayland its display as the X display.
  void Enter(QProcessEnvironment &environment);

private:
  QString LogPath() const { return FRuntime.filePath("weston.log"); }

  QTemporaryDir FRuntime;
  QProcess FWeston;
  bool FInstalled = false;
  bool FWithX = false;
  std::string FXDisplay;
};
