// The overlay of the real program, maximised on a 1920x1200 screen at the
// screen scales Qt can be told to use, filled through the folder dialog with
// names as long as a file system allows: the shape that cuts out its black
// pixels is as finely broken up as the text, and the cut must still reach the
// X server whole, leave nothing dark, and leave the program answering keys,
// closing cleanly and writing its settings.
#include "settings/IniSetting.h"
#include "support/ProgramRun.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/OverlayPixels.h"
#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

const QRect Screen(0, 0, 1920, 1200);

// `count` names of `length` characters taken in turn from `alphabet` (each
// name starting one character further on), each with ".mpg" after them.
std::vector<std::string> Names(const std::vector<std::string> &alphabet, int count, int length) {
  std::vector<std::string> names;
  for (int n = 0; n < count; ++n) {
    std::string name;
    for (int i = 0; i < length; ++i)
      name += alphabet[static_cast<size_t>(n + i) % alphabet.size()];
    names.push_back(name + ".mpg");
  }
  return names;
}

std::vector<std::string> Characters(const std::string &utf8) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(utf8.substr(i, length));
    i += length;
  }
  return characters;
}

// Fourteen names of 80 Japanese characters (240 bytes, with ".mpg" 244: a
// file name may have 255).
std::vector<std::string> JapaneseNames() {
  return Names(Characters("録画放送番組特集夜明けの海と山を越えて旅する人々の物語第一回再放送字幕付き高画質"), 14, 80);
}
// 2000 ASCII characters: eight names of 246 characters and ".mpg".
std::vector<std::string> AsciiNames() {
  return Names(Characters("Recorded_broadcast-Evening_news_special_edition_with_subtitles_"), 8, 246);
}

struct TCutCase {
  const char *Scale;
  const char *What;
  std::vector<std::string> (*MakeNames)();
};
void PrintTo(const TCutCase &c, std::ostream *out) { *out << c.What << " names at scale " << c.Scale; }

class OverlayCut : public ::testing::TestWithParam<TCutCase> {
protected:
  // The top-level window with a title that starts with `prefix`; 0 when none
  // came in time.
  Window WaitForTitle(const std::string &prefix, std::chrono::milliseconds timeout) {
    return Probe.WaitFor([&](const std::string &title) { return title.starts_with(prefix); }, timeout);
  }
  bool FocusOn(Window window) { return Probe.GiveFocus(window, 30s); }

  TXWindowProbe Probe;
  TXKeyboard Keyboard;
};

TEST_P(OverlayCut, LongNamesOverAMaximisedWindowAreCutWholeAndTheProgramGoesOn) {
  const TCutCase &c = GetParam();
  const double scale = std::stod(c.Scale);
  ASSERT_TRUE(Keyboard.Usable()) << "the X server has no XTEST";
  ASSERT_EQ(Probe.Geometry(DefaultRootWindow(Probe.display())), Screen) << "the test needs a 1920x1200 screen";

  TProgramRun run;
  // The folder's own path is typed into the dialog; the names are real files.
  const std::filesystem::path folder = run.FolderPath().toStdString() + "/recordings";
  std::filesystem::create_directory(folder);
  const std::vector<std::string> names = c.MakeNames();
  std::filesystem::copy_file(std::string(PRAVON_TEST_MEDIA_DIR) + "/white.mpg", folder / names.front());
  for (size_t i = 1; i < names.size(); ++i)
    std::filesystem::create_hard_link(folder / names.front(), folder / names[i]);
  const std::string count = std::to_string(names.size());

  // Stored bounds that fill the screen, in Qt's scaled units.
  {
    TIniSet stored(run.SettingsPath().toStdString());
    stored.SetLeft(0);
    stored.SetTop(0);
    stored.SetWidth(static_cast<int>(Screen.width() / scale));
    stored.SetHeight(static_cast<int>(Screen.height() / scale));
    stored.Save();
  }
  const auto storedAt = std::filesystem::last_write_time(run.SettingsPath().toStdString()) - 1h;
  std::filesystem::last_write_time(run.SettingsPath().toStdString(), storedAt);

  run.Environment().insert("QT_SCALE_FACTOR", c.Scale);
  QProcess &program = run.Start();
  // (Deadlines for a sanitizer build on a busy machine, where each step of
  // the maximised window at scale 2 can take seconds.)
  const Window main = WaitForTitle("Pravon2", 60s);
  ASSERT_NE(main, 0u) << "the main window never came";
  ASSERT_TRUE(WaitUntil([&] { return Probe.Geometry(main) == Screen; }, 60s))
      << "the window does not fill the screen";
  ASSERT_TRUE(FocusOn(main));

  // F2 and the folder's path, typed as a user types it.
  Keyboard.Tap(XK_F2);
  const Window dialog = WaitForTitle("フォルダの選択", 60s);
  ASSERT_NE(dialog, 0u) << "the folder dialog never came";
  ASSERT_TRUE(FocusOn(dialog));
  Keyboard.Type(folder.string());
  const std::string first = "(1/" + count + ")";
  // (A completion list that is open takes the first Return.)
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!Probe.Find([](const std::string &title) { return title == "フォルダの選択"; }).empty())
          Keyboard.Tap(XK_Return);
        return WaitForTitle(first, 2s) != 0;
      },
      120s))
      << "the folder was not opened";

  const auto overlays = Probe.Find([](const std::string &title) { return title == "fmFileList"; }, false);
  ASSERT_EQ(overlays.size(), 1u) << "the overlay window is gone: the program lost its X connection";
  const int enoughLime = static_cast<int>(5000 * scale * scale);
  const TOverlayPixels pixels = WaitForOverlayPixels(
      Probe, main, overlays.front(),
      [&](const TOverlayPixels &seen) { return seen.black == 0 && seen.lime >= enoughLime; }, 180s);
  EXPECT_EQ(pixels.black, 0) << "black or dark green pixels left in the cut-out at scale " << scale;
  EXPECT_GE(pixels.lime, enoughLime) << "too few lime letter pixels at scale " << scale;

  // Still answering keys: F steps to the second file.
  ASSERT_TRUE(FocusOn(main));
  Keyboard.Tap(XK_f);
  EXPECT_NE(WaitForTitle("(2/" + count + ")", 60s), 0u) << "F did not step to the next file";

  Probe.RequestClose(main);
  // (Closing stops GStreamer's threads, slow on a busy machine.)
  ASSERT_EQ(TProgramRun::WaitForExit(program, 120000), 0);
  EXPECT_GT(std::filesystem::last_write_time(run.SettingsPath().toStdString()), storedAt)
      << "the settings were not written at close";
  EXPECT_EQ(TIniSet(run.SettingsPath().toStdString()).Width(), static_cast<int>(Screen.width() / scale));
}

INSTANTIATE_TEST_SUITE_P(
    ScalesAndNames, OverlayCut,
    ::testing::Values(TCutCase{"1", "Japanese", JapaneseNames}, TCutCase{"1.5", "Japanese", JapaneseNames},
                      TCutCase{"2", "Japanese", JapaneseNames}, TCutCase{"1", "Ascii", AsciiNames},
                      TCutCase{"1.5", "Ascii", AsciiNames}, TCutCase{"2", "Ascii", AsciiNames}),
    [](const auto &info) {
      std::string name = std::string(info.param.What) + "AtScale" + info.param.Scale;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

} // namespace
