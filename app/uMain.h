#pragma once
// The main window: the video area, the status bar, the menu and the timers, and
// the owner of every object of the program. It creates them in a fixed order,
// hands them the stored settings, and frees them in reverse order.

#include "app/uVirtualKey.h"

#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QAction;
class TApplicationEvents;
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class TFilterGraph;
class TIniSet;
class TKeyInjector;
class TMpCon;
class TOpenFolderDlg;
class TPreparedPicture;
class TScreenSaverInhibitor;
class TVTRDisplayReSize;
class TVideoWindow;
class TWindowFrame;
class TfmFileList;
class TfmKeyAssigns;

class TfmMain : public QMainWindow {
  Q_OBJECT
public:
  // commandLine: the arguments after the program's own path, as bytes.
  // settingsPath: the settings file; empty means the one chosen for the running
  // program (SettingsPathOfThisProgram: beside the executable when it can be saved there).
  explicit TfmMain(std::vector<std::string> commandLine = {}, std::string settingsPath = {});
  ~TfmMain() override;

  // Components (the window owns them).
  TVideoWindow *VideoWindowMain = nullptr;
  QStatusBar *StatusBarMain = nullptr;
  QLabel *StatusPanel1 = nullptr; // elapsed time
  QLabel *StatusPanel2 = nullptr; // volume
  std::unique_ptr<TFilterGraph> FilterGraphMain;
  QMenu *MN0 = nullptr;
  QAction *MN1 = nullptr;
  QMenu *MNOption = nullptr;
  QAction *MNOptionKeyAssigns = nullptr;
  QFileDialog *OpenDialogMain = nullptr;
  QTimer TimerHyouji;
  QTimer TimerInit;
  QTimer TimerKeyEvent;
  TApplicationEvents *ApplicationEvents1 = nullptr;
  // Where keep-awake presses go: the X server's keyboard input.
  std::unique_ptr<TKeyInjector> KeyInjector;
  // The desktop's screen-saver inhibit, held while the position moves.
  std::unique_ptr<TScreenSaverInhibitor> ScreenSaverInhibitor;

  // Objects of the program, in the order of creation.
  int32_t FLastPosition = 0;
  std::unique_ptr<TIniSet> FIniSet;
  std::unique_ptr<TMpCon> FMpCon;
  std::unique_ptr<TOpenFolderDlg> FFolderList;
  std::unique_ptr<TfmFileList> FFileList;
  // Where the window and its frame stand, for the overlay; made once the
  // window has its X window.
  std::unique_ptr<TWindowFrame> FWindowFrame;
  std::unique_ptr<TfmKeyAssigns> FKeyAssigns;
  std::unique_ptr<TVTRDisplayReSize> FDisplayReSize;
  // The first picture of the queue's next entry, prepared while idle.
  std::unique_ptr<TPreparedPicture> FPreparedPicture;
  uint8_t FDisplayMode = 0;
  QProgressBar *FProgressBar = nullptr;

  // Creation and teardown.
  void FormCreate();
  void FormDestroy();
  void SetupObjects(bool setUp);
  void SetupProgressBar(bool setUp);
  bool CreationFinished() const { return FCreationFinished; }
  const std::string &SettingsPath() const { return FSettingsPath; }
  void MN1Click();
  // Writes the settings file now, with the bounds the window last had, and
  // asks nothing of the X server: for the end of the program after the X
  // server has gone (the window, its bounds and the toolkit's connection go
  // with it).
  void SaveSettingsWithoutDisplay();

  // Status display and keep-awake.
  void ApplicationEvents1Idle();
  void TimerKeyEventTimer();
  static QString ElapsedTimeText(int32_t seconds);

  // Video area sizing.
  void CycleDisplayMode();
  void ApplyDisplayMode(uint8_t mode);
  QSize ClientSize() const;

  // Keyboard commands. FormKeyDown sees every key press of the active main
  // window before its focused control does (the key then goes on to it).
  // autoRepeat: the press was made by holding the key down.
  void FormKeyDown(uint8_t key, TShiftState shift, bool autoRepeat = false);
  // Translates the key through the key assignments, runs the command the
  // modifiers select, then lets pending events run and pauses 50 ms.
  void DispatchKey(uint8_t key, TShiftState shift);
  // Step up ('U') or down (any other direction); shows and stores the result.
  void ChangeVolume(int32_t step, char direction);
  void ShowAboutBox();
  // Presses dispatched inside a dispatch nest; deeper than this they wait
  // for the dispatch in progress to return.
  static constexpr int MaxKeyDispatchDepth = 8;
  int KeyDispatchDepthPeak() const { return FKeyDispatchDepthPeak; }
  int KeyDispatchCount() const { return FKeyDispatchCount; }

  // Opening and navigating media.
  void OpenPlayList();
  // D: the current file again from its start.
  void PlayFromStart();
  void OpenFolder();
  void PlayNextFile();
  void PlayPreviousFile();
  void OpenMediaFile(const std::string &path);
  void ShowOpenFileDialog();
  void OpenCommandLineFiles();
  void TimerInitTimer();

  // The file list overlay.
  void ShowFileList(const std::string &name);
  // Moves a shown overlay to where the main window now stands, on top of it.
  void PlaceFileList();
  // The main window's frame, as the overlay is placed by it (VisibleFrame).
  QRect FileListOwnerFrame();
  void TimerHyoujiTimer();
  bool CheckLayeredWindows();

  // Key assignments.
  void ShowKeyAssigns();
  void MNOptionKeyAssignsClick();

  // Brings the window forward (asked by a second start of the program).
  void BringForward();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override; // key preview
  void closeEvent(QCloseEvent *event) override; // FormCloseQuery
  void resizeEvent(QResizeEvent *event) override; // FormResize
  void moveEvent(QMoveEvent *event) override;
  void changeEvent(QEvent *event) override; // the overlay follows minimising and activation

private:
  void CreateComponents();
  void CompleteSetupWithDefaults();
  void SetCaption(int index, int count, const std::string &path);
  void PlayPath(const std::string &path);
  // Steps the queue's cursor (next or previous entry) and plays that entry.
  void PlayQueueEntry(void (TOpenFolderDlg::*step)(std::string &));
  // After a file has started: prepares the entry the next-file command
  // would play now.
  void PrepareNextEntry();
  void ApplyStoredBounds();
  // Places the window by its outer bounds: frame position and outer size.
  void ApplyOuterBounds(const QRect &outer);
  void WriteBounds(const QRect &outer);
  // The stored outer size is applied as client size plus the frame Qt knows
  // before the window is shown (none); once a window manager's frame is
  // known, the size is corrected so that the outer size is the stored one.
  void FitOuterSizeOnceFrameKnown();

  struct TPendingKey {
    uint8_t Key;
    TShiftState Shift;
    bool AutoRepeat;
  };
  std::deque<TPendingKey> FPendingKeys;
  int FKeyDispatchDepth = 0;
  int FKeyDispatchDepthPeak = 0;
  int FKeyDispatchCount = 0;

  std::vector<std::string> FCommandLine;
  std::string FSettingsPath;
  bool FCreationFinished = false;
  bool FLayeredWindowsChecked = false;
  bool FLayeredWindowsMissing = false;
  bool FDestroyed = false;
  // The window has closed (its close was accepted): presses still on their
  // way are dropped.
  bool FClosed = false;
  QSize FPendingOuterSize;
  // The window's outer bounds as last moved or resized.
  QRect FLastOuterBounds;
};
