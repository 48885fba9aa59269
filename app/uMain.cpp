#include "app/uMain.h"

#include "app/uApplication.h"
#include "app/uApplicationEvents.h"
#include "app/uWindowPlacement.h"
#include "app/uProgramIcon.h"
#include "lists/uOpenFolder.h"
#include "media/gst/uGstFilterGraph.h"
#include "media/uPreparedPicture.h"
#include "media/uVideoWindow.h"
#include "overlay/uFileList.h"
#include "platform/uFileSystem.h"
#include "platform/uKeyInjector.h"
#include "platform/uRecentDocuments.h"
#include "platform/uScreenSaverInhibitor.h"
#include "platform/uWindowFrame.h"
#include "playback/uMpegControl.h"
#include "playback/uVTRDisplayReSize.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"
#include "settings/uSettingsLocation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>

namespace {

const char *const MainCaption = "Pravon2";
// The window's designed outer bounds, kept when no stored ones can be read.
const QRect DesignedBounds(361, 140, 460, 363);
// The platform's application-workspace colour, shown wherever the video area
// does not cover the client area.
const QColor AppWorkSpaceColour(0xAB, 0xAB, 0xAB);
constexpr int StatusBarHeight = 19;
constexpr int StatusPanel0Width = 200;
constexpr int StatusPanel1Width = 100;
// The defaults the settings store gives for a value it cannot read.
constexpr int DefaultVolume = 400;

// The keep-awake period, 20 s. The tests of the whole program may shorten it
// (PRAVON_TEST_KEEP_AWAKE_MS, 1..20000) so as not to wait for such ticks; the
// ticks behave alike at any period.
int KeepAwakeIntervalMs() {
  constexpr int Interval = 20000;
  bool ok = false;
  const int shortened = qEnvironmentVariableIntValue("PRAVON_TEST_KEEP_AWAKE_MS", &ok);
  return ok && shortened > 0 && shortened < Interval ? shortened : Interval;
}

} // namespace

TfmMain::TfmMain(std::vector<std::string> commandLine, std::string settingsPath)
    : FCommandLine(std::move(commandLine)), FSettingsPath(std::move(settingsPath)) {
  if (FSettingsPath.empty())
    FSettingsPath = SettingsPathOfThisProgram();
  CreateComponents();
  FormCreate();
}

TfmMain::~TfmMain() {
  FormDestroy();
  if (VideoWindowMain)
    VideoWindowMain->SetFilterGraph(nullptr);
}

void TfmMain::CreateComponents() {
  setWindowTitle(QString::fromUtf8(MainCaption));
  setWindowIcon(ProgramIcon());
  ApplyOuterBounds(DesignedBounds);
  QFont font(QString::fromUtf8(FormFontFace));
  font.setPixelSize(12);
  setFont(font);

  auto *client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, AppWorkSpaceColour);
  client->setPalette(palette);
  setCentralWidget(client);

  FilterGraphMain = std::make_unique<TGstFilterGraph>();
  VideoWindowMain = new TVideoWindow(client);
  VideoWindowMain->setGeometry(0, 0, 452, 290);
  VideoWindowMain->SetFilterGraph(FilterGraphMain.get());
  FPreparedPicture = std::make_unique<TPreparedPicture>(*VideoWindowMain, [this] { return FKeyDispatchDepth > 0; });

  StatusBarMain = new QStatusBar(this);
  StatusBarMain->setFixedHeight(StatusBarHeight);
  StatusBarMain->setSizeGripEnabled(true);
  auto *panel0 = new QWidget(StatusBarMain);
  panel0->setFixedWidth(StatusPanel0Width);
  StatusPanel1 = new QLabel(StatusBarMain);
  StatusPanel1->setFixedWidth(StatusPanel1Width);
  StatusPanel2 = new QLabel(StatusBarMain);
  StatusBarMain->addWidget(panel0);
  StatusBarMain->addWidget(StatusPanel1);
  StatusBarMain->addWidget(StatusPanel2, 1);
  setStatusBar(StatusBarMain);

  auto *menu = menuBar();
  menu->setNativeMenuBar(false);
  MN0 = menu->addMenu(QStringLiteral("File"));
  MN1 = MN0->addAction(QString::fromUtf8("閉じる(&C)"));
  connect(MN1, &QAction::triggered, this, Guarded([this] { MN1Click(); }));
  MNOption = menu->addMenu(QStringLiteral("Option"));
  MNOptionKeyAssigns = MNOption->addAction(QString::fromUtf8("操作キー変更(&K)"));
  connect(MNOptionKeyAssigns, &QAction::triggered, this, Guarded([this] { MNOptionKeyAssignsClick(); }));

  OpenDialogMain = new QFileDialog(this);
  OpenDialogMain->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialogMain->setFileMode(QFileDialog::AnyFile); // a typed missing name is accepted
  OpenDialogMain->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialogMain->setOption(QFileDialog::HideNameFilterDetails);

  // Enabled timers count from the moment the window is loaded, before its
  // creation sequence runs.
  TimerHyouji.setInterval(5000);
  connect(&TimerHyouji, &QTimer::timeout, this, Guarded([this] { TimerHyoujiTimer(); }));
  TimerInit.setInterval(1000);
  connect(&TimerInit, &QTimer::timeout, this, Guarded([this] { TimerInitTimer(); }));
  TimerInit.start();
  TimerKeyEvent.setInterval(KeepAwakeIntervalMs());
  connect(&TimerKeyEvent, &QTimer::timeout, this, Guarded([this] { TimerKeyEventTimer(); }));
  TimerKeyEvent.start();
  KeyInjector = std::make_unique<TKeyInjector>();
  ScreenSaverInhibitor = std::make_unique<TScreenSaverInhibitor>();
  ApplicationEvents1 = new TApplicationEvents([this] { ApplicationEvents1Idle(); }, this);
  // Key preview: presses are seen where they reach the window, before the
  // focused control (see eventFilter).
  QCoreApplication::instance()->installEventFilter(this);
}

// ---- Creation and teardown --------------------------------------------------

void TfmMain::FormCreate() {
  FDisplayMode = 0;
  SetupProgressBar(true);
  try {
    SetupObjects(true);
    FMpCon = std::make_unique<TMpCon>();
    FMpCon->SetFilterGraph(FilterGraphMain.get());
    FMpCon->SetStartVolume(FIniSet->Sound());
    FLastPosition = 0;
    FDisplayReSize = std::make_unique<TVTRDisplayReSize>();
    ApplyDisplayMode(FDisplayMode);
  } catch (...) {
    // Reported here; the set-up is then finished with defaults, so that no
    // handler meets a missing object.
    HandleCurrentException();
    CompleteSetupWithDefaults();
  }
  FCreationFinished = true;
}

void TfmMain::CompleteSetupWithDefaults() {
  if (!FIniSet)
    FIniSet = TIniSet::CreateUnsaved(FSettingsPath); // never saved over the unreadable file
  if (!FFileList)
    FFileList = std::make_unique<TfmFileList>(this);
  if (!FFolderList)
    FFolderList = std::make_unique<TOpenFolderDlg>();
  if (!FLayeredWindowsChecked)
    CheckLayeredWindows();
  if (!FKeyAssigns) {
    FKeyAssigns = std::make_unique<TfmKeyAssigns>(this);
    FKeyAssigns->SetKeys({});
  }
  if (!FMpCon) {
    FMpCon = std::make_unique<TMpCon>();
    FMpCon->SetFilterGraph(FilterGraphMain.get());
    FMpCon->SetStartVolume(DefaultVolume);
  }
  if (!FDisplayReSize)
    FDisplayReSize = std::make_unique<TVTRDisplayReSize>();
  ApplyDisplayMode(FDisplayMode);
}

void TfmMain::SetupObjects(bool setUp) {
  if (setUp) {
    FIniSet = std::make_unique<TIniSet>(FSettingsPath);
    ApplyStoredBounds();
    FFileList = std::make_unique<TfmFileList>(this);
    FFolderList = std::make_unique<TOpenFolderDlg>();
    CheckLayeredWindows();
    FKeyAssigns = std::make_unique<TfmKeyAssigns>(this);
    FKeyAssigns->SetKeys(FIniSet->Keys());
    return;
  }
  FKeyAssigns.reset();
  FFolderList.reset();
  FFileList.reset();
  if (!FIniSet)
    return;
  try {
    WriteBounds(frameGeometry());
    FIniSet->Save();
  } catch (...) {
    HandleCurrentException();
  }
  FIniSet.reset();
}

void TfmMain::ApplyStoredBounds() {
  // Read in this order (a new file gets its elements in it), then applied
  // together, fitted to the screens as a whole; when one cannot be read, none
  // is, and the designed bounds stay.
  const int top = FIniSet->Top();
  const int left = FIniSet->Left();
  const int width = FIniSet->Width();
  const int height = FIniSet->Height();
  QList<QRect> screens;
  for (const QScreen *screen : QGuiApplication::screens())
    screens.append(screen->geometry());
  const QScreen *primary = QGuiApplication::primaryScreen();
  ApplyOuterBounds(StoredBoundsOnScreen(left, top, width, height, DesignedBounds.size(), screens,
                                        primary ? primary->geometry() : QRect()));
}

void TfmMain::ApplyOuterBounds(const QRect &outer) {
  // Qt positions a window by its frame but sizes its contents.
  move(outer.topLeft());
  resize(outer.width() - (frameGeometry().width() - geometry().width()),
         outer.height() - (frameGeometry().height() - geometry().height()));
  FLastOuterBounds = outer;
  // A window manager's frame is known only once the window is shown.
  FPendingOuterSize = outer.size();
}

void TfmMain::FitOuterSizeOnceFrameKnown() {
  if (!FPendingOuterSize.isValid() || !isVisible())
    return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull())
    return; // no frame yet (or no window manager, and nothing to correct)
  const QSize client = FPendingOuterSize - frame;
  FPendingOuterSize = QSize();
  if (client != geometry().size())
    resize(client);
}

void TfmMain::WriteBounds(const QRect &outer) {
  FIniSet->SetTop(outer.top());
  FIniSet->SetLeft(outer.left());
  FIniSet->SetWidth(outer.width());
  FIniSet->SetHeight(outer.height());
}

void TfmMain::SetupProgressBar(bool setUp) {
  if (!setUp) {
    delete FProgressBar;
    FProgressBar = nullptr;
    return;
  }
  FProgressBar = new QProgressBar(StatusBarMain);
  FProgressBar->setTextVisible(false);
  // It covers status panel 0 and is not moved or resized afterwards.
  FProgressBar->move(1, 2);
  FProgressBar->resize(StatusPanel0Width - 2, StatusBarMain->height() - 2);
  FProgressBar->setVisible(true);
}

void TfmMain::FormDestroy() {
  if (FDestroyed)
    return;
  FDestroyed = true;
  FCreationFinished = false;
  TimerHyouji.stop();
  TimerInit.stop();
  TimerKeyEvent.stop();
  FDisplayReSize.reset();
  FMpCon.reset();
  SetupObjects(false);
  SetupProgressBar(false);
}

void TfmMain::SaveSettingsWithoutDisplay() {
  if (!FIniSet)
    return;
  WriteBounds(FLastOuterBounds);
  FIniSet->Save();
}

void TfmMain::closeEvent(QCloseEvent *event) {
  // Presses still on their way (held back behind a dispatch in progress, or
  // queued behind this close) must not start a file in the hidden window or
  // open a dialog over a closed program.
  FClosed = true;
  FPendingKeys.clear();
  // The close is never refused, but a media error while the graph is
  // released abandons it and the program keeps running.
  try {
    ClearRecentDocuments();
    if (FMpCon)
      FMpCon->CloseMovie(*FilterGraphMain);
    event->accept();
  } catch (...) {
    FClosed = false;
    event->ignore();
    HandleCurrentException();
  }
}

void TfmMain::MN1Click() { close(); }

void TfmMain::BringForward() {
  if (isMinimized())
    showNormal();
  show();
  raise();
  activateWindow();
}
