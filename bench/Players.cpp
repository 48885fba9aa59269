#include "bench/Players.h"

#include "bench/UnixSocket.h"

#include <QFile>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// The settings file of ours with the window bounds and the volume: the
// other values take their defaults and are added by the program. The volume
// is full, as mpv's is (ours starts at 400 of 10000, -96 dB, where a user
// turns it up): the sound rows hear it. The element names are Shift_JIS
// bytes ("values", "sound").
QByteArray OursSettings(const TArea &bounds) {
  const QByteArray values = "\x93\xE0\x97\x65\x95\xDB\x91\xB6", sound = "\x83\x54\x83\x45\x83\x93\x83\x68";
  return "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<Pravon2>\r\n  <" + values + ">\r\n" +
         QString("    <TOP>%1</TOP>\r\n    <LEFT>%2</LEFT>\r\n    <WIDTH>%3</WIDTH>\r\n    <HEIGHT>%4</HEIGHT>\r\n")
             .arg(bounds.Y)
             .arg(bounds.X)
             .arg(bounds.Width)
             .arg(bounds.Height)
             .toLatin1() +
         "    <" + sound + ">10000</" + sound + ">\r\n  </" + values + ">\r\n</Pravon2>\r\n";
}

// The same keys as ours' commands; F12 is the bench's own key to frame 60.
const char MpvInputConf[] = "f playlist-next\n"
                            "a playlist-prev\n"
                            "d seek 0 absolute\n"
                            "s cycle pause\n"
                            "c seek 1 exact\n"
                            "v seek 10 exact\n"
                            "C seek 60 exact\n"
                            "x seek -5 exact\n"
                            "z seek -20 exact\n"
                            "X seek -120 exact\n"
                            "F12 seek 2 absolute+exact\n";

QString MpvInputConfPath;

} // namespace

QString TPlayer::WriteMpvInputConf(const QString &folder) {
  MpvInputConfPath = folder + "/mpv-input.conf";
  QFile file(MpvInputConfPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(MpvInputConf) < 0)
    throw std::runtime_error("cannot write mpv's key bindings");
  return MpvInputConfPath;
}

TPlayer::TPlayer(TPlayerKind kind, const TPlayerSetup &setup, const QStringList &files, bool loopList,
                 const QString &soundServer)
    : FKind(kind) {
  // Their messages (no sound device, and the like) would break up the table.
  FProcess.setStandardOutputFile(QProcess::nullDevice());
  FProcess.setStandardErrorFile(FFolder.filePath("player.log"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (soundServer.isEmpty())
    environment.remove("PULSE_SERVER");
  else
    environment.insert("PULSE_SERVER", soundServer);
  FProcess.setProcessEnvironment(environment);
  if (kind == TPlayerKind::Ours)
    StartOurs(setup, files);
  else
    StartMpv(setup, files, loopList, soundServer);
  if (!FProcess.waitForStarted(10000))
    throw std::runtime_error(std::string(Name()) + " did not start");
}

void TPlayer::StartOurs(const TPlayerSetup &setup, const QStringList &files) {
  // A private copy of the program (a hard link when possible; a symbolic
  // link would not do, the program finds its settings next to the file it
  // really runs from), so that its settings file is the bench's and the
  // user's is left alone.
  const QString exe = FFolder.filePath("pravon2");
  std::error_code error;
  std::filesystem::create_hard_link(setup.OursExe.toStdString(), exe.toStdString(), error);
  if (error && !QFile::copy(setup.OursExe, exe))
    throw std::runtime_error("cannot copy the program into " + FFolder.path().toStdString());
  QFile settings(FFolder.filePath("pravon2.xml"));
  if (!settings.open(QIODevice::WriteOnly) || settings.write(OursSettings(setup.OursWindow)) < 0)
    throw std::runtime_error("cannot write the program's settings");
  settings.close();
  FProcess.setWorkingDirectory(FFolder.path());
  FProcess.start(exe, files);
}

void TPlayer::StartMpv(const TPlayerSetup &setup, const QStringList &files, bool loopList,
                       const QString &soundServer) {
  QStringList arguments = {"--no-config", "--load-scripts=no", "--osc=no", "--vo=x11",
                           soundServer.isEmpty() ? "--ao=null" : "--ao=pulse",
                           "--input-ipc-server=" + FFolder.filePath("mpv.socket"),
                           "--hr-seek=yes", "--keepaspect=no", "--keep-open=yes", "--osd-level=0",
                           "--osd-bar=no", "--no-input-default-bindings", "--input-terminal=no",
                           "--really-quiet", "--input-conf=" + MpvInputConfPath,
                           QString("--geometry=%1x%2+%3+%4")
                               .arg(setup.MpvVideo.Width)
                               .arg(setup.MpvVideo.Height)
                               .arg(setup.MpvVideo.X)
                               .arg(setup.MpvVideo.Y)};
  if (files.isEmpty())
    arguments << "--idle=yes" << "--force-window=yes";
  // A program stream has no index: the demuxer lands after the key frame
  // before the target and the exact seek then rests on the next key frame.
  // mpv's remedy is to seek the demuxer earlier; without it mpv misses.
  // Only there: on an indexed file it would only cost mpv time.
  if (std::any_of(files.begin(), files.end(), [](const QString &file) { return file.endsWith(".mpg"); }))
    arguments << "--hr-seek-demuxer-offset=1";
  if (loopList)
    arguments << "--loop-playlist=inf";
  FProcess.start("mpv", arguments + files);
}

TPlayer::~TPlayer() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();
  if (!FProcess.waitForFinished(5000)) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

std::string TPlayer::Diagnosis() {
  std::string text = "window " + std::to_string(FMain) + " with a video area of " + std::to_string(FVideo.Width) +
                     "x" + std::to_string(FVideo.Height) + ", ";
  if (Running())
    text += "still running";
  else if (FProcess.exitStatus() == QProcess::CrashExit)
    text += "crashed";
  else
    text += "ended with exit code " + std::to_string(FProcess.exitCode());
  QFile log(FFolder.filePath("player.log"));
  if (log.open(QIODevice::ReadOnly)) {
    const QByteArray all = log.readAll();
    const QList<QByteArray> lines = all.trimmed().split('\n');
    const qsizetype from = std::max<qsizetype>(0, lines.size() - 5);
    for (qsizetype i = from; i < lines.size(); ++i)
      if (!lines[i].isEmpty())
        text += "; " + lines[i].toStdString();
  }
  return text;
}

bool TPlayer::WaitForWindow(TBenchX &x, int timeoutMs) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  while (steady_clock::now() < deadline && Running()) {
    if (x.MainWindowOf(Pid())) {
      // Let the windows take their final sizes and lay out their children,
      // then take the largest again: ours' list overlay, a window of its own,
      // can be mapped a moment before the main window.
      std::this_thread::sleep_for(milliseconds(500));
      const auto window = x.MainWindowOf(Pid());
      if (!window)
        continue;
      FMain = *window;
      FVideo = x.VideoArea(FMain);
      x.Focus(FMain);
      return true;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

std::vector<TKeyPress> TPlayer::KeysToTwoSeconds() const {
  if (FKind == TPlayerKind::Ours)
    return OursKeysTo(2);
  return {{XK_F12}};
}

std::vector<TKeyPress> TPlayer::OursKeysTo(int seconds) {
  std::vector<TKeyPress> keys = {{XK_z, true}}; // back 600 s: to the start from anywhere
  // The forward steps, largest first: Shift+C 60 s, V 10 s, C 1 s.
  const struct {
    TKeyPress Key;
    int Seconds;
  } steps[] = {{{XK_c, true}, 60}, {{XK_v}, 10}, {{XK_c}, 1}};
  for (const auto &step : steps)
    for (; seconds >= step.Seconds; seconds -= step.Seconds)
      keys.push_back(step.Key);
  return keys;
}

bool TPlayer::MpvCommand(const std::vector<std::string> &arguments) {
  if (FKind != TPlayerKind::Mpv)
    return false;
  std::string request = "{\"command\": [";
  for (std::size_t i = 0; i < arguments.size(); ++i)
    request += (i ? ", \"" : "\"") + arguments[i] + "\"";
  request += "]}\n";
  return SendLineAndAwaitAnswer(FFolder.filePath("mpv.socket").toStdString(), request);
}
