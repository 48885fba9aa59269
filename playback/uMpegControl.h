#pragma once
// The playback controller: the one object through which the program plays
// media. It keeps the current file, the start volume and the pause toggle, and
// sees time only through the track bar's Position and Max (whole seconds).

#include "media/uDSTrackBar.h"

#include <QIcon>
#include <QString>
#include <cstdint>
#include <string>

class QWidget;

class TMpCon : public TDSTrackBar {
  Q_OBJECT
public:
  explicit TMpCon(QObject *owner = nullptr);

  // Path bytes as the caller gave them; setting it starts nothing.
  const std::string &FileName() const { return FFileName; }
  void SetFileName(const std::string &fileName) { FFileName = fileName; }
  void SetStartVolume(int32_t volume) { FStartVolume = volume; }
  int32_t StartVolume() const { return FStartVolume; }
  bool Paused() const { return FPaused; }

  // Starts FileName from its beginning; nothing when no such file exists.
  void PlayMovie(TFilterGraph &graph);
  // Toggles between pause and run.
  void PauseMovie(TFilterGraph &graph);
  // Stops, empties and releases the graph.
  void CloseMovie(TFilterGraph &graph);
  // Moves Position by seconds ('F' forward, 'B' back) within 0..Max, then seeks.
  void SeekBy(char direction, int32_t seconds);

  // The about box, modal, owned by ownerWindow.
  void ShowAbout(const QString &title, const std::string &exePath, const QIcon &icon, QWidget *ownerWindow);
  // Its text below the application name: a credit line, CR LF, the title and
  // the version of the file at exePath; empty when the file has no version record.
  static QString AboutText(const QString &title, const std::string &exePath);

private:
  bool FPaused = false;
  std::string FFileName;
  int32_t FStartVolume = 0;
};
