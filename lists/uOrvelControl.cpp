#include "lists/uOrvelControl.h"

#include "lists/uPlayListCreate.h"
#include "lists/uStringList.h"
#include "overlay/uFileList.h"
#include "platform/uFileSystem.h"

#include <QFile>
#include <QFileDialog>

TPVDialogs::TPVDialogs(const std::string &Text) : FPlayList(std::make_unique<TStringList>()) {
  FPlayList->SetText(Text);
}

TPVDialogs::~TPVDialogs() = default;

bool TPVDialogs::LoadPlayList(QFileDialog &Dialog, TfmFileList &FileList) {
  // Both stay set: the open-file command sets its own before each use.
  Dialog.setNameFilter(QString::fromUtf8("再生リスト (*.txt)"));
  Dialog.setWindowTitle(QString::fromUtf8("再生リストを開く"));
  if (Dialog.exec() != QDialog::Accepted)
    return false;
  const QStringList chosen = Dialog.selectedFiles();
  if (chosen.isEmpty())
    return false;
  Dialog.selectFile(chosen.first()); // offered again next time
  const std::string path = QFile::encodeName(chosen.first()).toStdString();
  if (!FileExists(path))
    return false;

  // Bytes as they are: no encoding is guessed, a byte-order mark stays part
  // of the first line and a NUL ends the text.
  FPlayList->SetText(ReadWholeFile(path));
  // Unlike the dialog of the system this player comes from, Qt's dialog does
  // not move the current directory to the chosen file's folder. Moving it
  // here lets relative entries name files beside the play list, now and
  // whenever they are played; the queue keeps them as written.
  SetCurrentFolder(FolderPart(path));

  FileList.Clear();
  TStringList names;
  names.SetText(TPlayListCreate().GetFileNames(*FPlayList));
  for (int i = 0; i < names.Count(); ++i)
    FileList.AddName(names.Strings(i));
  return true;
}

std::string TPVDialogs::GetPlayList() const { return FPlayList->Text(); }
