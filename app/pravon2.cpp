// The program's entry: one instance only, then the main window until it closes.
#include "app/uApplication.h"
#include "app/uMain.h"
#include "platform/uFreedMemory.h"
#include "platform/uLostDisplay.h"
#include "platform/uSingleInstance.h"

#include <QGuiApplication>

#include <QWidget>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  KeepFewAllocationArenas();

  // The command line carries only media files: keep the arguments as the
  // process received them, before the toolkit looks at them.
  std::vector<std::string> commandLine(argv + (argc > 0 ? 1 : 0), argv + argc);

  if (!UseX11Platform())
    return 1;

  // Qt is given the program's name only: a media file named like one of its
  // options (-reverse, -geometry, -display...) must not act as one.
  int toolkitArgc = argc > 0 ? 1 : 0;
  TApplication application(toolkitArgc, argv);

  // No window of ours carries the title before this check.
  if (ActivateRunningInstance(ApplicationTitle))
    return 0;

  // The application's own title window: hidden, found by a second start.
  QWidget titleWindow;
  titleWindow.setWindowTitle(QString::fromUtf8(ApplicationTitle));
  titleWindow.winId();

  int status = 0;
  {
    TfmMain fmMain(std::move(commandLine));
    // An X server that goes away ends the program at once, with exit code 1;
    // the settings file is written first, from what the window last knew.
    const auto *x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    TLostDisplayGuard lostDisplay(x11 ? x11->display() : nullptr, [&fmMain] { fmMain.SaveSettingsWithoutDisplay(); });
    auto receiver = ListenForActivation(titleWindow.winId(), fmMain.winId(), [&fmMain] { fmMain.BringForward(); });
    fmMain.show();
    status = application.exec();
    receiver.reset(); // a second start must not bring back a window being torn down
    fmMain.FormDestroy();
  }
  return status;
}
