#include "app/uMain.h"

#include "platform/uKeyInjector.h"
#include "platform/uScreenSaverInhibitor.h"
#include "playback/uMpegControl.h"

#include <QLabel>
#include <QProgressBar>

QString TfmMain::ElapsedTimeText(int32_t seconds) {
  const int32_t minutes = seconds / 60;
  return QStringLiteral("Time %1:%2").arg(minutes).arg(seconds - 60 * minutes, 2, 10, QLatin1Char('0'));
}

void TfmMain::ApplicationEvents1Idle() {
  if (!FMpCon || !FProgressBar)
    return;
  // Reads only the controller's cached numbers; never the media layer.
  const int32_t max = FMpCon->Max();
  const int32_t position = FMpCon->Position();
  // Qt draws a busy indicator for the range 0..0; 0 of 1 shows the same empty bar.
  FProgressBar->setRange(0, max > 0 ? max : 1);
  FProgressBar->setValue(position);
  StatusPanel1->setText(ElapsedTimeText(position));
}

void TfmMain::TimerKeyEventTimer() {
  if (!FCreationFinished)
    return;
  TimerKeyEvent.stop();
  const bool moving = FMpCon->Position() != FLastPosition;
  if (moving)
    KeyInjector->InjectShiftPress();
  // Held from the first tick that sees the position move until one sees it stopped.
  ScreenSaverInhibitor->SetInhibited(moving);
  FLastPosition = FMpCon->Position();
  TimerKeyEvent.start(); // the next tick comes a whole interval after this one
}
