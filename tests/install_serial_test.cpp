// An installed copy, as a user would have it: `cmake --install` into a
// private prefix, the desktop entry and metadata checked by the desktop's own
// validators, the executable run by a user who cannot write its folder (so
// its settings go to the configuration folder and stay there across starts),
// and a file opened through the desktop entry. Run as root, the program runs
// as another user; run as an ordinary user, the installed bin/ is made
// read-only instead: either way the program cannot write beside itself.
#include "settings/IniSetting.h"
#include "support/Command.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/XWindowProbe.h"
#include <X11/Xatom.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const QString AppId = QStringLiteral("org.pravon.Pravon");

// The sizes of the icons a window offers the desktop (_NET_WM_ICON: width,
// height and the pixels, one after the other).
std::vector<QSize> WindowIconSizes(Display *display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char *data = nullptr;
  std::vector<QSize> sizes;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 24, False,
                         XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success ||
      !data)
    return sizes;
  const auto *values = reinterpret_cast<const unsigned long *>(data); // format 32 comes as longs
  for (unsigned long at = 0; at + 2 <= count;) {
    const unsigned long width = values[at], height = values[at + 1];
    sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
    at += 2 + width * height;
  }
  XFree(data);
  return sizes;
}

// The process id a window's owner gives (_NET_WM_PID); 0 when none.
pid_t WindowProcess(Display *display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char *data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &remaining, &data) == Success &&
      data && count == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long *>(data));
  if (data)
    XFree(data);
  return pid;
}

// The prefix the build is installed into once for all cases.
class InstalledCopy : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Prefix = new QTemporaryDir;
    // Reachable by the unprivileged user, writable by the installer only.
    fs::permissions(Prefix->path().toStdString(), fs::perms(0755));
    InstallOutcome = new TOutcome(RunCommand(PRAVON_CMAKE, {"--install", PRAVON_BUILD_DIR, "--prefix", Prefix->path()}));
    // Root writes into any folder: it runs the program as another user.
    if (geteuid() != 0)
      fs::permissions(Installed("bin").toStdString(), fs::perms(0555));
  }
  static void TearDownTestSuite() {
    std::error_code ignored; // for the folder to be removed
    fs::permissions(Installed("bin").toStdString(), fs::perms(0755), ignored);
    delete InstallOutcome;
    delete Prefix;
  }
  void SetUp() override {
    ASSERT_EQ(InstallOutcome->exitCode, 0) << InstallOutcome->output.toStdString();
    if (geteuid() != 0) {
      ASSERT_NE(access(Installed("bin").toStdString().c_str(), W_OK), 0)
          << "the installed program's folder is writable for the user who runs it";
    }
    ASSERT_TRUE(Home.isValid());
    fs::permissions(Home.path().toStdString(), fs::perms(0777));
  }
  static QString Installed(const QString &relative) { return Prefix->filePath(relative); }
  QString ConfigSettings() const { return Home.filePath("config/pravon/pravon2.xml"); }

  // Starts a program as a user who is not root (when the test runs as root;
  // otherwise as the test's own user), with a home and XDG folders of its own
  // and no session bus.
  // forwardOutput false: for a launcher whose program outlives it, which must
  // not hold the test's output open.
  QProcess &StartUnprivileged(const QString &program, const QStringList &arguments, bool forwardOutput = true) {
    for (const char *folder : {"home", "config", "data", "cache", "runtime"}) {
      QDir().mkpath(Home.filePath(folder));
      fs::permissions(Home.filePath(folder).toStdString(), fs::perms(0777));
    }
    // The runtime folder must be the user's own and private, or its users complain.
    const std::string runtime = Home.filePath("runtime").toStdString();
    if (geteuid() == 0 && chown(runtime.c_str(), UnprivilegedId, UnprivilegedId) != 0)
      ADD_FAILURE() << "cannot hand over " << runtime;
    fs::permissions(runtime, fs::perms(0700));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", Home.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", Home.filePath("config"));
    environment.insert("XDG_DATA_HOME", Home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", Home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", Home.filePath("runtime"));
    environment.insert("GST_REGISTRY", Home.filePath("gst-registry.bin"));
    environment.insert("PATH", Installed("bin") + ":" + environment.value("PATH"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    // An X server with access control: the user needs a cookie it can read.
    const QString cookie = environment.value("XAUTHORITY");
    if (!cookie.isEmpty() && QFile::exists(cookie)) {
      QFile::remove(Home.filePath("Xauthority"));
      QFile::copy(cookie, Home.filePath("Xauthority"));
      fs::permissions(Home.filePath("Xauthority").toStdString(), fs::perms(0644));
      environment.insert("XAUTHORITY", Home.filePath("Xauthority"));
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    if (forwardOutput) {
      process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
      process->setStandardOutputFile(QProcess::nullDevice());
      process->setStandardErrorFile(QProcess::nullDevice());
    }
    process->setWorkingDirectory(Home.filePath("home"));
    process->setChildProcessModifier([] {
      if (!BecomeUnprivileged())
        _exit(126);
    });
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(10000)) << program.toStdString();
    Processes.push_back(std::move(process));
    return *Processes.back();
  }
  // The top-level window whose title is exactly `title`; 0 when none came.
  Window WaitForWindow(const std::string &title) {
    return Probe.WaitForTitled(title, 60s);
  }
  // Closes the window as a window manager's close button would; the exit code.
  int CloseAndWait(Window window, QProcess &process) {
    Probe.RequestClose(window);
    if (!process.waitForFinished(30000))
      return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  static QTemporaryDir *Prefix;
  static TOutcome *InstallOutcome;
  QTemporaryDir Home;
  TXWindowProbe Probe;
  std::vector<std::unique_ptr<QProcess>> Processes;
};

QTemporaryDir *InstalledCopy::Prefix = nullptr;
TOutcome *InstalledCopy::InstallOutcome = nullptr;

TEST_F(InstalledCopy, FilesAreWhereTheDesktopLooksAndPassItsValidators) {
  EXPECT_TRUE(QFileInfo(Installed("bin/pravon2")).isExecutable());
  const QString desktop = Installed("share/applications/" + AppId + ".desktop");
  const QString metainfo = Installed("share/metainfo/" + AppId + ".metainfo.xml");
  EXPECT_TRUE(QFile::exists(Installed("share/icons/hicolor/scalable/apps/" + AppId + ".svg")));
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString png = Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + AppId + ".png");
    EXPECT_EQ(QImage(png).size(), QSize(size, size)) << png.toStdString();
  }

  const std::string entry = ReadFileBytes(desktop.toStdString());
  for (const char *line : {"Name=Pravon\n", "Exec=pravon2 %F\n", "Icon=org.pravon.Pravon\n",
                           "Categories=AudioVideo;Video;Player;\n",
                           "MimeType=video/mpeg;video/x-msvideo;video/x-ms-wmv;video/x-ms-asf;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  const TOutcome entryCheck = RunCommand("desktop-file-validate", {desktop});
  EXPECT_EQ(entryCheck.exitCode, 0) << entryCheck.output.toStdString();
  EXPECT_TRUE(entryCheck.output.isEmpty()) << "warnings: " << entryCheck.output.toStdString();
  const TOutcome metadataCheck = RunCommand("appstreamcli", {"validate", "--no-net", "--explain", metainfo});
  EXPECT_EQ(metadataCheck.exitCode, 0) << metadataCheck.output.toStdString();
  EXPECT_NE(ReadFileBytes(metainfo.toStdString()).find("<li>S: pause or resume (movable)</li>"), std::string::npos)
      << "the key table";
}

TEST_F(InstalledCopy, SettingsGoToTheConfigurationFolderAndStayAcrossStarts) {
  const QString exe = Installed("bin/pravon2");
  QProcess &first = StartUnprivileged(exe, {});
  const Window firstWindow = WaitForWindow("Pravon2");
  ASSERT_NE(firstWindow, 0u) << "the installed program showed no window";
  const std::vector<QSize> icons = WindowIconSizes(Probe.display(), firstWindow);
  for (const QSize size : {QSize(16, 16), QSize(48, 48)})
    EXPECT_NE(std::find(icons.begin(), icons.end(), size), icons.end())
        << "no " << size.width() << " px window icon of our own";
  ASSERT_EQ(CloseAndWait(firstWindow, first), 0);
  ASSERT_TRUE(QFile::exists(ConfigSettings())) << "no settings file in the configuration folder";
  EXPECT_FALSE(QFile::exists(Installed("bin/pravon2.xml")));

  // A volume and bounds of the user's, as a session before would leave them.
  {
    TIniSet settings(ConfigSettings().toStdString());
    settings.SetTop(130);
    settings.SetLeft(90);
    settings.SetWidth(520);
    settings.SetHeight(410);
    settings.SetSound(-1234);
    settings.Save();
  }
  QProcess &second = StartUnprivileged(exe, {});
  const Window secondWindow = WaitForWindow("Pravon2");
  ASSERT_NE(secondWindow, 0u);
  EXPECT_EQ(Probe.Geometry(secondWindow), QRect(90, 130, 520, 410)) << "the stored bounds were not read";
  ASSERT_EQ(CloseAndWait(secondWindow, second), 0);
  TIniSet after(ConfigSettings().toStdString());
  EXPECT_EQ(after.Sound(), -1234) << "the volume was lost";
  EXPECT_EQ(after.Width(), 520);
}

TEST_F(InstalledCopy, DesktopEntryOpensAFile) {
  const QString gio = QStandardPaths::findExecutable("gio");
  ASSERT_FALSE(gio.isEmpty()) << "gio is not installed";
  const QString clip = Home.filePath("clip.mpg");
  ASSERT_TRUE(QFile::copy(QString(PRAVON_TEST_MEDIA_DIR) + "/clip.mpg", clip));
  fs::permissions(clip.toStdString(), fs::perms(0644));
  QProcess &launcher =
      StartUnprivileged(gio, {"launch", Installed("share/applications/" + AppId + ".desktop"), clip}, false);
  EXPECT_TRUE(launcher.waitForFinished(30000));
  const Window window = WaitForWindow("(1/1)" + clip.toStdString());
  ASSERT_NE(window, 0u) << "the file did not open through the desktop entry";
  // The program is no child of the test: it is followed through its window.
  const pid_t program = WindowProcess(Probe.display(), window);
  ASSERT_GT(program, 0);
  const std::string procEntry = "/proc/" + std::to_string(program);
  Probe.RequestClose(window);
  const bool ended = WaitUntil([&] { return !fs::exists(procEntry); }, 60s);
  if (!ended)
    kill(program, SIGKILL); // a box left open would outlive the test
  EXPECT_TRUE(ended) << "the program did not end after its window was closed";
  EXPECT_TRUE(QFile::exists(ConfigSettings())) << "and wrote its settings before it ended";
}

} // namespace
