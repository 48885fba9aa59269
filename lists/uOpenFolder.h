#pragma once
// The play queue: media paths with a 1-based cursor on the current one, which
// can refill itself from a folder the user picks.

#include "lists/uStringList.h"

#include <QString>
#include <functional>
#include <string>

class QWidget;

class TOpenFolderDlg : public TStringList {
public:
  // Asks for a folder; true with `folder` set when one was chosen.
  using TFolderDialog = std::function<bool(QWidget *owner, QString &folder)>;

  // 1-based position of the current entry; 0 before the first step. The list
  // never adjusts it, so it can stand above the count after a shorter refill.
  int CurrentIndex = 0;
  // The folder last chosen in the folder browser.
  std::string FolderPath;
  // The folder browser; Qt's directory dialog unless replaced (tests do).
  TFolderDialog FolderDialog = RunFolderDialog;

  // Steps forwards (wrapping to the first entry) and gives that entry. An
  // empty queue changes nothing and leaves fileName alone.
  void NextFile(std::string &fileName);
  // Steps backwards (wrapping to the last entry) and gives that entry. A
  // cursor above the count also goes to the last entry.
  void PrevFile(std::string &fileName);
  // Runs the folder browser; on a choice writes the folder's path (file-system
  // bytes, no trailing "/" unless it is the root) and returns true.
  bool SelectFolder(std::string &path, QWidget *owner);
  // Appends folder part + name for every entry of the pattern's folder whose
  // name matches its wildcard (letter case ignored), in natural name order.
  void AddFiles(const std::string &pattern);
  // Lets the user pick a folder and refills the queue with its *.mpg, *.mpeg
  // and *.avi entries, in that order. Cancelling changes nothing.
  void BrowseFolder(QWidget *owner);

  static bool RunFolderDialog(QWidget *owner, QString &folder);
};
