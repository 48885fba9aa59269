#include "support/MainWindowFixture.h"

#include "lists/uOpenFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QWindow>
#include <filesystem>

#include "support/XWindowProbe.h"

void MainWindowFixture::SetUp() { ASSERT_TRUE(Dir.isValid()); }

void MainWindowFixture::TearDown() {
  Form.reset();
  Pump(10);
}

TfmMain &MainWindowFixture::Open(std::vector<std::string> commandLine) {
  Form = std::make_unique<TfmMain>(std::move(commandLine), Path("pravon2.xml"));
  // On a slow run (the sanitizers, a busy machine) the window takes more than
  // the start-up timer's second to show, and the timer would open the command
  // line meanwhile: it starts over once the window is there, so that each
  // test decides when the files open.
  Form->TimerInit.stop();
  Form->show();
  EXPECT_TRUE(WaitUntil(
      [&] { return Form->isVisible() && Form->windowHandle() && Form->windowHandle()->isExposed(); },
      std::chrono::seconds(10), true))
      << "the main window was never shown";
  Form->TimerInit.start();
  return *Form;
}

std::string MainWindowFixture::Media(const std::string &relativePath, const std::string &generated) {
  const std::string target = Path(relativePath);
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::filesystem::copy_file(std::string(PRAVON_TEST_MEDIA_DIR) + "/" + generated, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::string MainWindowFixture::Path(const std::string &relativePath) const {
  return Dir.filePath(QString::fromStdString(relativePath)).toStdString();
}

std::string MainWindowFixture::Caption() const { return Form->windowTitle().toStdString(); }

std::vector<std::string> MainWindowFixture::Queue() const {
  std::vector<std::string> entries;
  for (int i = 0; i < Form->FFolderList->Count(); ++i)
    entries.push_back(Form->FFolderList->Strings(i));
  return entries;
}

void MainWindowFixture::Pump(int milliseconds) { RunEventsFor(std::chrono::milliseconds(milliseconds)); }

void MainWindowFixture::TypeFileName(QWidget *fileDialog, const std::string &path) {
  auto *dialog = qobject_cast<QFileDialog *>(fileDialog);
  ASSERT_NE(dialog, nullptr) << "the modal window is no file dialog";
  auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(path));
  static_cast<QDialog *>(dialog)->accept();
}
