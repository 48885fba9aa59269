// The program under a real window manager (openbox), which frames its window:
// the stored bounds are the outer bounds, and they come back unchanged.
#include "settings/IniSetting.h"
#include "support/PrivateXServer.h"
#include "support/ProgramRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

std::string SettingsWithBounds(int top, int left, int width, int height) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("settings.xml").toStdString();
  TIniSet store(path);
  store.SetTop(top);
  store.SetLeft(left);
  store.SetWidth(width);
  store.SetHeight(height);
  store.Save();
  return ReadFileBytes(QString::fromStdString(path));
}

int ReadBound(const std::string &file, const std::string &name) {
  const std::string open = "<" + name + ">";
  const size_t at = file.find(open);
  return at == std::string::npos ? -1 : std::stoi(file.substr(at + open.size()));
}

TEST(WindowManager, StoredOuterBoundsSurviveAFramedRun) {
  TPrivateXServer server;
  if (!server.Started())
    GTEST_SKIP() << "no private X server";
  if (!server.StartWindowManager("openbox"))
    GTEST_SKIP() << "openbox is not installed";

  TProgramRun run;
  WriteFileBytes(run.SettingsPath(), SettingsWithBounds(120, 80, 640, 520));
  run.Environment().insert("DISPLAY", QString::fromStdString(server.Name()));
  QProcess &program = run.Start();

  TXWindowProbe probe(server.Name().c_str());
  Window main = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto windows = probe.FindTitled("Pravon2");
        main = windows.empty() ? 0 : windows.front();
        return main != 0;
      },
      20s));
  // The frame settles once the manager has framed the window.
  EXPECT_TRUE(WaitUntil([&] { return probe.FrameGeometry(main) == QRect(80, 120, 640, 520); }, 10s))
      << "frame at " << probe.FrameGeometry(main).x() << "," << probe.FrameGeometry(main).y() << " size "
      << probe.FrameGeometry(main).width() << "x" << probe.FrameGeometry(main).height();
  EXPECT_LT(probe.Geometry(main).height(), 520) << "the client is smaller than the outer bounds";

  probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  const std::string written = ReadFileBytes(run.SettingsPath());
  EXPECT_EQ(ReadBound(written, "TOP"), 120);
  EXPECT_EQ(ReadBound(written, "LEFT"), 80);
  EXPECT_EQ(ReadBound(written, "WIDTH"), 640) << "a framed window must not grow from run to run";
  EXPECT_EQ(ReadBound(written, "HEIGHT"), 520);
}

} // namespace
