#include "lists/uOpenFolder.h"

#include "lists/uNaturalOrder.h"
#include "platform/uDirectory.h"

#include <QFile>
#include <QFileDialog>
#include <algorithm>

void TOpenFolderDlg::NextFile(std::string &fileName) {
  if (Count() < 1)
    return;
  // Past the last entry, or from any cursor outside the list, wrap to the first.
  CurrentIndex = CurrentIndex >= 1 && CurrentIndex < Count() ? CurrentIndex + 1 : 1;
  fileName = Strings(CurrentIndex - 1);
}

void TOpenFolderDlg::PrevFile(std::string &fileName) {
  if (Count() < 1)
    return;
  // Before the first entry wraps to the last. So does a cursor above the count
  // (the list was refilled with fewer entries): stepping down one by one from
  // there would read past the end on every press until it is back in the list.
  CurrentIndex = CurrentIndex > 1 && CurrentIndex <= Count() ? CurrentIndex - 1 : Count();
  fileName = Strings(CurrentIndex - 1);
}

bool TOpenFolderDlg::SelectFolder(std::string &path, QWidget *owner) {
  QString folder;
  if (!FolderDialog || !FolderDialog(owner, folder) || folder.isEmpty())
    return false;
  std::string chosen = QFile::encodeName(folder).toStdString();
  while (chosen.size() > 1 && chosen.back() == '/')
    chosen.pop_back();
  path = chosen;
  return true;
}

void TOpenFolderDlg::AddFiles(const std::string &pattern) {
  const std::size_t cut = pattern.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::vector<std::string> names = MatchDirectoryEntries(folder, pattern.substr(folder.size()));
  // The file system delivers names in no stable order; people expect numbered
  // files to play in sequence.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return NaturalLess(a, b);
  });
  for (const std::string &name : names)
    Add(folder + name);
}

void TOpenFolderDlg::BrowseFolder(QWidget *owner) {
  if (!SelectFolder(FolderPath, owner))
    return;
  Clear();
  for (const char *wildcard : {"/*.mpg", "/*.mpeg", "/*.avi"})
    AddFiles(FolderPath + wildcard);
}

bool TOpenFolderDlg::RunFolderDialog(QWidget *owner, QString &folder) {
  folder = QFileDialog::getExistingDirectory(owner, QStringLiteral("フォルダの選択"), QString(),
                                             QFileDialog::ShowDirsOnly);
  return !folder.isEmpty();
}
