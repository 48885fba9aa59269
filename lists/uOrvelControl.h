#pragma once
// Opening a play list: the user picks a text file of paths, one per line; the
// entries that name existing files become the new queue and their names the
// overlay's lines.

#include <memory>
#include <string>

class QFileDialog;
class TStringList;
class TfmFileList;

class TPVDialogs {
public:
  // Starts from Text (the queue's text form); a successful load replaces it.
  explicit TPVDialogs(const std::string &Text);
  ~TPVDialogs();
  TPVDialogs(const TPVDialogs &) = delete;
  TPVDialogs &operator=(const TPVDialogs &) = delete;

  // Asks for a play list in Dialog and loads it: true when a file was loaded
  // (FileList then holds the kept entries' names). False, changing nothing,
  // when the dialog is cancelled or the chosen name is no existing file.
  // Throws EFileOpenError when the file exists but cannot be read.
  bool LoadPlayList(QFileDialog &Dialog, TfmFileList &FileList);
  // The list in its text form: every entry followed by CR LF.
  std::string GetPlayList() const;

private:
  std::unique_ptr<TStringList> FPlayList;
};
