/*
 * Drives a filter graph that the caller passes into each call, while the file name, start volume
 * and pause flag stay here. PlayMovie activates the graph when needed and CloseMovie deactivates
 * it again. Seeking goes through the track bar's position, and the about box takes its version
 * from the executable's own record.
 */
#include "playback/uMpegControl.h"

#include "platform/uFileSystem.h"
#include "platform/uVersionInfo.h"

#include <QMessageBox>

TMpCon::TMpCon(QObject *owner) : TDSTrackBar(owner) {}

void TMpCon::PlayMovie(TFilterGraph &graph) {
  // Leaves before the graph is touched, so a missing file does not disturb what is playing.
  if (!FileExists(FFileName))
    return;
  if (!graph.Active())
    graph.SetActive(true);
  graph.ClearGraph();
  graph.RenderFile(FFileName);
  graph.SetVolume(FStartVolume);
  graph.Play();
}

void TMpCon::PauseMovie(TFilterGraph &graph) {
  if (!graph.Active())
    return;
  if (FPaused) {
    graph.Play();
    FPaused = false;
  } else {
    graph.Pause();
    FPaused = true;
  }
}

void TMpCon::CloseMovie(TFilterGraph &graph) {
  try {
    graph.Stop();
    graph.ClearGraph();
  } catch (...) {
    // The error is reported and the close abandoned, but the graph is
    // released all the same: a graph that fails to stop every time would
    // otherwise keep the window from ever closing.
    graph.SetActive(false);
    throw;
  }
  graph.SetActive(false);
}

void TMpCon::SeekBy(char direction, int32_t seconds) {
  if (direction == 'F') {
    // Added in 64 bits, so the sum cannot overflow before it is limited: 95 plus 10 with a Max of
    // 100 gives 100.
    const int64_t p = int64_t{Position()} + seconds;
    SetPosition(p >= Max() ? Max() : static_cast<int32_t>(p));
  } else if (direction == 'B') {
    const int64_t p = int64_t{Position()} - seconds;
    SetPosition(p <= 0 ? 0 : static_cast<int32_t>(p));
  }
  SeekToPosition();
}

QString TMpCon::AboutText(const QString &title, const std::string &exePath) {
  const auto version = ReadFileVersion(exePath);
  if (!version)
    return {};
  // The title is joined on outside the format string, so a percent sign in it stays plain text.
  return QStringLiteral("Written by the Pravon developers\r\n") + title +
         QString::asprintf(" %d.%d.%d Build[%d]", version->Major, version->Minor, version->Release,
                           version->Build);
}

void TMpCon::ShowAbout(const QString &title, const std::string &exePath, const QIcon &icon,
                       QWidget *ownerWindow) {
  QMessageBox box(ownerWindow);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(title);
  box.setInformativeText(AboutText(title, exePath));
  if (!icon.isNull())
    box.setIconPixmap(icon.pixmap(48, 48));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}
