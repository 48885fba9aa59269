#include "support/PrivatePulseServer.h"

#include "support/Wait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The server's own folders, below the test's temporary folder.
constexpr const char *Folders[] = {"home", "runtime", "state"};

} // namespace

bool TPrivatePulseServer::Installed() {
  for (const char *program : {"pulseaudio", "pactl", "pacmd"})
    if (QStandardPaths::findExecutable(program).isEmpty())
      return false;
  return true;
}

TPrivatePulseServer::TPrivatePulseServer() {
  if (!FDir.isValid() || !Installed())
    return;
  for (const char *folder : Folders)
    QDir(FDir.path()).mkpath(folder);
  // The runtime folder must be private, or the server refuses it.
  QFile::setPermissions(FDir.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
  FStarted = Start();
}

TPrivatePulseServer::~TPrivatePulseServer() { Kill(); }

QString TPrivatePulseServer::Address() const { return "unix:" + FDir.filePath("native"); }

void TPrivatePulseServer::AddTo(QProcessEnvironment &environment) const {
  environment.insert("PULSE_SERVER", Address());
}

QProcessEnvironment TPrivatePulseServer::ToolEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", FDir.filePath("home"));
  environment.insert("XDG_CONFIG_HOME", FDir.filePath("home/.config"));
  environment.insert("XDG_RUNTIME_DIR", FDir.filePath("runtime"));
  environment.insert("PULSE_RUNTIME_PATH", FDir.filePath("runtime")); // pid file and pacmd's socket
  environment.insert("PULSE_STATE_PATH", FDir.filePath("state"));
  AddTo(environment);
  // No D-Bus: without a bus the server would have one launched for it
  // (through the X display), a process nobody ends.
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  environment.remove("DISPLAY");
  return environment;
}

bool TPrivatePulseServer::Start() {
  FServer.setProcessEnvironment(ToolEnvironment());
  FServer.setStandardOutputFile(FDir.filePath("server.log"), QIODevice::Append);
  FServer.setStandardErrorFile(FDir.filePath("server.log"), QIODevice::Append);
  // Not a system-wide server (tests run as root in CI: --system=no says so);
  // -n: no default configuration, only these modules. Clients of the same
  // user are let in without the cookie, which lives in the server's home.
  FServer.start("pulseaudio", {"-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "-L", "module-null-sink",
                               "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + FDir.filePath("native"),
                               "-L", "module-cli-protocol-unix"});
  if (!FServer.waitForStarted(10000))
    return false;
  return WaitUntil([&] { return FServer.state() != QProcess::Running || Tool("pactl", {"info"}).has_value(); }, 20s) &&
         FServer.state() == QProcess::Running;
}

void TPrivatePulseServer::Kill() {
  if (FServer.state() == QProcess::NotRunning)
    return;
  FServer.kill(); // SIGKILL to the server's pid
  FServer.waitForFinished(10000);
  FStarted = false;
}

bool TPrivatePulseServer::Restart() {
  Kill();
  FStarted = Start();
  return FStarted;
}

std::optional<QByteArray> TPrivatePulseServer::Tool(const QString &program, const QStringList &arguments) const {
  QProcess tool;
  tool.setProcessEnvironment(ToolEnvironment());
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForFinished(10000)) {
    tool.kill();
    tool.waitForFinished(5000);
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return std::nullopt;
  return tool.readAllStandardOutput();
}

std::vector<TPrivatePulseServer::TSinkInput> TPrivatePulseServer::SinkInputs() const {
  std::vector<TSinkInput> inputs;
  const std::optional<QByteArray> listing = Tool("pactl", {"--format=json", "list", "sink-inputs"});
  if (!listing)
    return inputs;
  for (const QJsonValue &entry : QJsonDocument::fromJson(*listing).array()) {
    const QJsonObject input = entry.toObject();
    TSinkInput found;
    found.Index = input.value("index").toInt(-1);
    found.ProcessId = input.value("properties").toObject().value("application.process.id").toString().toLongLong();
    found.Corked = input.value("corked").toBool();
    // "-30.00 dB", or "-inf dB" for silence, per channel.
    const QJsonObject channels = input.value("volume").toObject();
    if (!channels.isEmpty()) {
      const QString decibels = channels.begin().value().toObject().value("db").toString();
      bool number = false;
      const double value = decibels.section(' ', 0, 0).toDouble(&number);
      if (number && std::isfinite(value)) // Qt reads "-inf" as a number
        found.Decibels = value;
    }
    inputs.push_back(found);
  }
  return inputs;
}

std::vector<TPrivatePulseServer::TSinkInput> TPrivatePulseServer::SinkInputsOf(qint64 processId) const {
  std::vector<TSinkInput> inputs;
  for (const TSinkInput &input : SinkInputs())
    if (input.ProcessId == processId)
      inputs.push_back(input);
  return inputs;
}

bool TPrivatePulseServer::KillSinkInput(int index) const {
  // pactl has no such command; pacmd finds the server by the pid file and
  // the command-line socket in the runtime folder.
  // It says nothing when it did it (and exits with 0 either way).
  const std::optional<QByteArray> said = Tool("pacmd", {"kill-sink-input", QString::number(index)});
  return said && said->trimmed().isEmpty();
}
