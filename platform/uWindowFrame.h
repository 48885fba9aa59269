#pragma once
// Where a top-level window of ours stands on the screen, as the X server has
// it, and word when its window manager's frame moves. Qt learns a window's
// place from the notices a window manager owes it after moving its frame
// (ICCCM's synthetic ConfigureNotify); weston's X window manager sends none,
// and Qt then keeps the place where the window was first mapped.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <functional>

class TWindowFrame final : public QAbstractNativeEventFilter {
public:
  // `window`: the X window of a top-level window of the application's X
  // connection. `onMoved` runs on the UI thread, from the event loop, after
  // the frame (or the window, when no manager frames it) moved or resized,
  // and after the window went into another frame.
  TWindowFrame(unsigned long window, std::function<void()> onMoved);
  ~TWindowFrame() override;
  TWindowFrame(const TWindowFrame &) = delete;
  TWindowFrame &operator=(const TWindowFrame &) = delete;

  // The window's client area and its frame's outer bounds, in root
  // coordinates and device pixels; false without an X connection or window.
  bool Bounds(QRect &client, QRect &frame);

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  // Finds the root's child that holds the window (its frame, or the window
  // itself), and has its moves reported to this connection.
  void WatchFrame();

  unsigned long FWindow;
  unsigned long FFrame = 0;
  std::function<void()> FOnMoved;
  // Queued callbacks are bound to this object, so none runs after it is gone.
  QObject FCallbackContext;
};
