#include "app/uMain.h"

#include "lists/uDisplayName.h"
#include "lists/uOpenFolder.h"
#include "lists/uOrvelControl.h"
#include "media/uFilterGraph.h"
#include "media/uPreparedPicture.h"
#include "overlay/uFileList.h"
#include "playback/uMpegControl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace {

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

// The entry the queue's NextFile would hand out now, without stepping.
std::string EntryAfterCursor(const TOpenFolderDlg &queue) {
  const int count = queue.Count();
  const int next = queue.CurrentIndex + 1 > count ? 1 : queue.CurrentIndex + 1;
  return count < 1 || next < 1 ? std::string() : queue.Strings(next - 1);
}

} // namespace

void TfmMain::SetCaption(int index, int count, const std::string &path) {
  setWindowTitle(QStringLiteral("(%1/%2)").arg(index).arg(count) + DisplayName(path));
}

void TfmMain::PlayPath(const std::string &path) {
  FMpCon->SetFileName(path);
  FMpCon->PlayMovie(*FilterGraphMain);
}

void TfmMain::PrepareNextEntry() { FPreparedPicture->PrepareSoon(EntryAfterCursor(*FFolderList)); }

void TfmMain::OpenFolder() {
  FPreparedPicture->Forget(); // the queue changes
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
  PrepareNextEntry();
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
  // Its first picture at once, if it is prepared; the pipeline then builds
  // behind it and shows the same picture.
  FPreparedPicture->ShowIfPrepared(fileName);
  FPreparedPicture->Forget(); // the cursor moved
  FMpCon->PlayMovie(*FilterGraphMain);
  ShowFileList(FileNamePart(FMpCon->FileName()));
  PrepareNextEntry();
}

void TfmMain::PlayFromStart() {
  // Its first picture at once, kept from when it started; the pipeline then
  // builds behind it and shows the same picture.
  FilterGraphMain->ShowFirstPicture(FMpCon->FileName());
  FMpCon->PlayMovie(*FilterGraphMain);
}

void TfmMain::OpenMediaFile(const std::string &path) {
  FPreparedPicture->Forget(); // the queue changes
  PlayPath(path);
  FFolderList->Add(path);
  const int count = FFolderList->Count();
  const std::string &last = FFolderList->Strings(count - 1);
  SetCaption(count, count, last);
  ShowFileList(FileNamePart(last));
  PrepareNextEntry();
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
  // An empty argument is what a quoted empty string ("") becomes; it names
  // nothing and ends nothing: the arguments end with their count.
  for (const std::string &argument : FCommandLine) {
    if (argument.empty() || !IsMediaExtension(Extension(argument)))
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

void TfmMain::OpenPlayList() {
  TPVDialogs dialogs(FFolderList->Text());
  if (!dialogs.LoadPlayList(*OpenDialogMain, *FFileList)) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("ファイルエラー"),
                    QString::fromUtf8("ファイルが存在しません。"), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  // The cursor stays where it was: the next entry after it plays.
  FPreparedPicture->Forget(); // the queue changes
  FFolderList->SetText(dialogs.GetPlayList());
  PlayNextFile();
}
