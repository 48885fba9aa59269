#include "app/uMain.h"

#include "app/uApplication.h"
#include "app/uApplicationEvents.h"
#include "lists/uOpenFolder.h"
#include "media/uGstFilterGraph.h"
#include "media/uVideoWindow.h"
#include "overlay/uFileList.h"
#include "platform/uFileSystem.h"
#include "platform/uKeyInjector.h"
#include "platform/uRecentDocuments.h"
#include "playback/uMpegControl.h"
#include "playback/uVTRDisplayReSize.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

namespace {

const char *const MainCaption = "Pravon2";
// The platform's application-workspace colour, shown wherever the video area
// does not cover the client area.
const QColor AppWorkSpaceColour(0xAB, 0xAB, 0xAB);
constexpr int StatusBarHeight = 19;
constexpr int StatusPanel0Width = 200;
constexpr int StatusPanel1Width = 100;
// The defaults the settings store gives for a value it cannot read.
constexpr int DefaultVolume = 400;

QString DisplayPath(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The extension of an argument: from the last full stop of its file name on.
std::string Extension(const std::string &path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool IsMediaExtension(const std::string &extension) {
  for (const char *media : {".mpeg", ".mpg", ".wmv", ".avi"})
    if (extension == media)
      return true;
  return false;
}

} // namespace

TfmMain::TfmMain(std::vector<std::string> commandLine, std::string settingsPath)
    : FCommandLine(std::move(commandLine)), FSettingsPath(std::move(settingsPath)) {
  if (FSettingsPath.empty())
    FSettingsPath = ChangeFileExt(ExecutablePath(), ".xml");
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
  setGeometry(361, 140, 460, 363);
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
  TimerKeyEvent.setInterval(20000);
  connect(&TimerKeyEvent, &QTimer::timeout, this, Guarded([this] { TimerKeyEventTimer(); }));
  TimerKeyEvent.start();
  KeyInjector = std::make_unique<TKeyInjector>();
  ApplicationEvents1 = new TApplicationEvents([this] { ApplicationEvents1Idle(); }, this);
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
    WriteBounds();
    FIniSet->Save();
  } catch (...) {
    HandleCurrentException();
  }
  FIniSet.reset();
}

void TfmMain::ApplyStoredBounds() {
  // Each value takes effect right after it is read. The stored values are
  // outer bounds; Qt positions a window by its frame but sizes its contents.
  const int top = FIniSet->Top();
  move(pos().x(), top);
  const int left = FIniSet->Left();
  move(left, pos().y());
  const int width = FIniSet->Width();
  resize(width - (frameGeometry().width() - geometry().width()), geometry().height());
  const int height = FIniSet->Height();
  resize(geometry().width(), height - (frameGeometry().height() - geometry().height()));
  // A window manager's frame is known only once the window is shown.
  FPendingOuterSize = QSize(width, height);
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

void TfmMain::WriteBounds() {
  const QRect outer = frameGeometry();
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

void TfmMain::closeEvent(QCloseEvent *event) {
  // The close is never refused, but a media error while the graph is
  // released abandons it and the program keeps running.
  try {
    ClearRecentDocuments();
    if (FMpCon)
      FMpCon->CloseMovie(*FilterGraphMain);
    event->accept();
  } catch (...) {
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

// ---- Status display and keep-awake ------------------------------------------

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
  if (FMpCon->Position() != FLastPosition)
    KeyInjector->InjectShiftPress();
  FLastPosition = FMpCon->Position();
  TimerKeyEvent.start(); // the next tick comes a whole interval after this one
}

// ---- Video area sizing -------------------------------------------------------

QSize TfmMain::ClientSize() const {
  // Below the menu bar, the status bar's strip included. Before the window is
  // first shown the menu bar is not laid out yet; its size hint is its height.
  const QMenuBar *menu = menuBar();
  const int menuHeight = menu->isVisible() ? menu->height() : menu->sizeHint().height();
  return QSize(width(), height() - menuHeight);
}

void TfmMain::ApplyDisplayMode(uint8_t mode) {
  if (!FDisplayReSize)
    return;
  const QSize client = ClientSize();
  const QSize area = VideoAreaSize(*FDisplayReSize, mode, client.width(), client.height());
  // Only width and height: the area stays at the client's top-left corner. A
  // negative height shows an area of no height.
  VideoWindowMain->resize(area.width(), std::max(area.height(), 0));
}

void TfmMain::CycleDisplayMode() {
  FDisplayMode = FDisplayMode == 0 ? 1 : FDisplayMode == 1 ? 2 : 0;
  ApplyDisplayMode(FDisplayMode);
}

void TfmMain::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  FitOuterSizeOnceFrameKnown();
}

void TfmMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FitOuterSizeOnceFrameKnown();
  // Resizes made while the stored bounds are applied during creation size
  // nothing; the end of creation covers them.
  if (!FFileList)
    return;
  ShowFileList({});
  ApplyDisplayMode(FDisplayMode);
}

// ---- Opening and navigating media ------------------------------------------

void TfmMain::SetCaption(int index, int count, const std::string &path) {
  setWindowTitle(QStringLiteral("(%1/%2)").arg(index).arg(count) + DisplayPath(path));
}

void TfmMain::PlayPath(const std::string &path) {
  FMpCon->SetFileName(path);
  FMpCon->PlayMovie(*FilterGraphMain);
}

void TfmMain::OpenFolder() {
  FFolderList->BrowseFolder(nullptr);
  FFileList->Clear();
  const int count = FFolderList->Count();
  if (count == 0)
    return;
  const std::string first = FFolderList->Strings(0);
  SetCaption(1, count, first);
  PlayPath(first);
  FFolderList->CurrentIndex = 1;
  for (int i = 0; i < count; ++i)
    FFileList->AddName(FileNamePart(FFolderList->Strings(i)));
  ShowFileList(FileNamePart(first));
}

void TfmMain::PlayNextFile() { PlayQueueEntry(&TOpenFolderDlg::NextFile); }

void TfmMain::PlayPreviousFile() { PlayQueueEntry(&TOpenFolderDlg::PrevFile); }

void TfmMain::PlayQueueEntry(void (TOpenFolderDlg::*step)(std::string &)) {
  if (FFolderList->Count() < 1)
    return;
  std::string fileName;
  (FFolderList.get()->*step)(fileName);
  FMpCon->SetFileName(fileName);
  SetCaption(FFolderList->CurrentIndex, FFolderList->Count(), FMpCon->FileName());
  FMpCon->PlayMovie(*FilterGraphMain);
  ShowFileList(FileNamePart(FMpCon->FileName()));
}

void TfmMain::OpenMediaFile(const std::string &path) {
  PlayPath(path);
  FFolderList->Add(path);
  const int count = FFolderList->Count();
  const std::string &last = FFolderList->Strings(count - 1);
  SetCaption(count, count, last);
  ShowFileList(FileNamePart(last));
}

void TfmMain::ShowOpenFileDialog() {
  // Title and filter are set before every use: the play list command sets
  // its own on the same dialog.
  OpenDialogMain->setWindowTitle(QString::fromUtf8("動画ファイルを開く"));
  OpenDialogMain->setNameFilter(QString::fromUtf8("動画ファイル (*.mpg *.mpeg *.avi *.wmv)"));
  if (OpenDialogMain->exec() != QDialog::Accepted)
    return;
  const QStringList chosen = OpenDialogMain->selectedFiles();
  if (chosen.isEmpty())
    return;
  OpenDialogMain->selectFile(chosen.first()); // pre-filled next time
  OpenMediaFile(QFile::encodeName(chosen.first()).toStdString());
}

void TfmMain::OpenCommandLineFiles() {
  for (const std::string &argument : FCommandLine) {
    if (argument.empty())
      break;
    if (!IsMediaExtension(Extension(argument)))
      continue;
    QCoreApplication::processEvents();
    OpenMediaFile(argument);
  }
}

void TfmMain::TimerInitTimer() {
  if (!FCreationFinished)
    return;
  TimerInit.stop();
  // After a failed layered-window check the program is ending: nothing opens.
  if (FLayeredWindowsMissing)
    return;
  OpenCommandLineFiles();
}

// ---- The file list overlay --------------------------------------------------

void TfmMain::ShowFileList(const std::string &name) {
  const QRect outer = frameGeometry();
  FFileList->setGeometry(FileListBounds(outer));
  FFileList->SelectFile(name);
  if (FileListTallEnough(outer.height())) {
    FFileList->show();
    FFileList->raise();
  }
  activateWindow(); // command keys keep reaching the main window
  if (!TimerHyouji.isActive())
    TimerHyouji.start(); // a running timer is not restarted
}

void TfmMain::TimerHyoujiTimer() {
  TimerHyouji.stop();
  FFileList->hide();
}

bool TfmMain::CheckLayeredWindows() {
  FLayeredWindowsChecked = true;
  const bool usable = TOSCheck().CanUseLayeredWindows();
  if (usable)
    return true;
  FLayeredWindowsMissing = true;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8("OS(WindowAttributes)チェックエラー"),
                  QString::fromUtf8("このアプリケーションはWINDOWS2000以降の透明化機能を\r\n"
                                    "使用できないOSは対応していません。"),
                  QMessageBox::Ok);
  box.exec();
  // The rest of the creation runs; the program ends at the loop's first turn.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  return false;
}

// ---- Key assignments --------------------------------------------------------

void TfmMain::ShowKeyAssigns() {
  if (FKeyAssigns->exec() == QDialog::Accepted)
    FIniSet->SetKeys(FKeyAssigns->GetKeys());
}

void TfmMain::MNOptionKeyAssignsClick() { ShowKeyAssigns(); }
