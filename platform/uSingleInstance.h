#pragma once
// Single-instance check on X11. A running Pravon is recognised by its hidden application title
// window, a top-level window titled "Pravon"; a second start brings that instance forward and
// ends. Any other program's top-level window with that title counts as a running instance too.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Looks for a top-level window titled `title` on $DISPLAY; when one exists, brings it forward and returns true.
bool ActivateRunningInstance(const std::string &title);

// Receives the activation requests that a second start sends to our title window, and hands
// them to the main window's callback. Removes itself from the application when destroyed.
class TInstanceReceiver final : public QAbstractNativeEventFilter {
public:
  TInstanceReceiver(unsigned long titleWindow, unsigned long activateAtom, std::function<void()> onActivate);
  ~TInstanceReceiver() override;
  TInstanceReceiver(const TInstanceReceiver &) = delete;
  TInstanceReceiver &operator=(const TInstanceReceiver &) = delete;

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  unsigned long FTitleWindow;
  unsigned long FActivateAtom;
  std::function<void()> FOnActivate;
  // Queued callbacks are bound to this object, so none runs after the receiver is gone.
  QObject FCallbackContext;
};

// Marks `titleWindow` (the hidden application title window, X id) as ours, with `mainWindow` as the window to
// bring forward, and routes activation requests to `onActivate` (called on the UI thread). Keep the returned
// object alive for the life of the program.
std::unique_ptr<TInstanceReceiver> ListenForActivation(unsigned long titleWindow, unsigned long mainWindow,
                                                       std::function<void()> onActivate);

// For tests: the X ids of every top-level window titled `title` (unmapped included).
std::vector<unsigned long> FindTopLevelWindows(const std::string &title);
