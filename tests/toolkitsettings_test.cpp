// Qt's own user settings, where its file dialog keeps its view, side bar and
// history, are kept in memory for the run: the folder browser, a new dialog
// every time it opens, comes back as the one before it was left. (That
// nothing reaches the disk is seen from outside, in homefiles_serial_test.)
#include "app/uToolkitSettings.h"
#include "lists/uOpenFolder.h"
#include "support/ModalAnswer.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Opens the real folder browser, hands it to `use` once it is up (inside its
// own event loop) and cancels it.
void WithFolderBrowser(const std::function<void(QFileDialog &)> &use) {
  AnswerNextModal([&use](QWidget *modal) {
    if (auto *dialog = qobject_cast<QFileDialog *>(modal))
      use(*dialog);
    else
      ADD_FAILURE() << "the modal window is no file dialog";
    if (auto *dialog = qobject_cast<QDialog *>(modal))
      dialog->reject();
  });
  QString folder;
  EXPECT_FALSE(TOpenFolderDlg::RunFolderDialog(nullptr, folder));
}

TEST(ToolkitSettings, TheFolderBrowserComesBackAsItWasLeftInTheSameRun) {
  const TToolkitSettingsInMemory inMemory;
  QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  const QUrl placeUrl = QUrl::fromLocalFile(place.path());

  WithFolderBrowser([&](QFileDialog &dialog) {
    ASSERT_EQ(dialog.viewMode(), QFileDialog::Detail) << "the first browser of a run has Qt's defaults";
    ASSERT_FALSE(dialog.sidebarUrls().contains(placeUrl));
    dialog.setViewMode(QFileDialog::List);
    dialog.setSidebarUrls(dialog.sidebarUrls() << placeUrl); // a place added to the side bar
  });
  WithFolderBrowser([&](QFileDialog &dialog) {
    EXPECT_EQ(dialog.viewMode(), QFileDialog::List);
    EXPECT_TRUE(dialog.sidebarUrls().contains(placeUrl));
  });
}

} // namespace
