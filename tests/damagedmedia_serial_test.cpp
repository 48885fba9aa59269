// Damaged media, made afresh from the generated test media on every run:
// flipped bytes, cut-off files, one format's header on another's body. Each
// either plays or is reported in one error box; the program stays
// responsive and closes on request.
#include "support/ProgramRun.h"

#include <QDir>
#include <cctype>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

std::string Generated(const std::string &name) {
  return ReadFileBytes(QString(PRAVON_TEST_MEDIA_DIR) + "/" + QString::fromStdString(name));
}

// Every byte flipped with a chance of one in `every`, by a fixed generator,
// so that each run makes the same file.
std::string Flipped(std::string bytes, uint32_t seed, uint32_t every) {
  uint32_t state = seed;
  for (char &byte : bytes) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 8) % every == 0)
      byte = static_cast<char>(byte ^ static_cast<char>(1u << ((state >> 4) & 7)));
  }
  return bytes;
}

std::string Cut(const std::string &bytes, size_t length) { return bytes.substr(0, std::min(length, bytes.size())); }

// The first `headerLength` bytes of one file followed by the rest of another.
std::string Spliced(const std::string &header, const std::string &body, size_t headerLength) {
  return Cut(header, headerLength) + body.substr(std::min(headerLength, body.size()));
}

// A damaged file: its name, and how its bytes are made (when its case runs).
struct Mutant {
  std::string name;
  std::function<std::string()> bytes;
};

const std::vector<Mutant> &Mutants() {
  static const std::vector<Mutant> all = {
      {"flipped.mpg", [] { return Flipped(Generated("clip.mpg"), 1, 500); }},
      {"flipped.avi", [] { return Flipped(Generated("clip.avi"), 2, 500); }},
      {"flipped.wmv", [] { return Flipped(Generated("clip.wmv"), 3, 500); }},
      {"half.avi", [] { const std::string avi = Generated("clip.avi"); return Cut(avi, avi.size() / 2); }},
      {"start.mpg", [] { return Cut(Generated("clip.mpg"), 10000); }},
      {"header-only.wmv", [] { return Cut(Generated("clip.wmv"), 1000); }},
      {"avi-header-mpg-body.avi", [] { return Spliced(Generated("clip.avi"), Generated("clip.mpg"), 8192); }},
      {"mpg-header-wmv-body.mpg", [] { return Spliced(Generated("clip.mpg"), Generated("clip.wmv"), 2048); }},
  };
  return all;
}

// One case per damaged file, so that a failure names its file.
class DamagedMedia : public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedMedia, PlaysOrIsReportedOnceAndTheProgramStillCloses) {
  const Mutant &mutant = Mutants().at(GetParam());
  TProgramRun run;
  TXWindowProbe probe;
  const QString path = QDir(run.FolderPath()).filePath(QString::fromStdString(mutant.name));
  WriteFileBytes(path, mutant.bytes());
  const std::string playingCaption = "(1/1)" + path.toStdString();
  QProcess &program = run.Start({path});

  Window main = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto windows = probe.Find([&](const std::string &t) { return t == "Pravon2" || t == playingCaption; });
        main = windows.empty() ? 0 : windows.front();
        return main != 0;
      },
      20s))
      << "no main window";
  // The command line opens about a second after start. The first outcome
  // is a playing caption or a box, however slow the machine; errors of the
  // stream may still come while it plays, so a while longer every box is
  // counted and closed.
  int boxes = 0;
  const auto closeBoxes = [&] {
    const auto shown = probe.FindTitled("Pravon");
    if (shown.empty())
      return false;
    ++boxes;
    probe.RequestClose(shown.front());
    EXPECT_TRUE(WaitUntil([&] { return probe.FindTitled("Pravon").empty(); }, 10s)) << "the box does not close";
    return true;
  };
  EXPECT_TRUE(WaitUntil([&] { return closeBoxes() || probe.Title(main) == playingCaption; }, 60s))
      << "neither reported nor playing";
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    closeBoxes();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_LE(boxes, 1);
  ::testing::Test::RecordProperty(mutant.name, boxes == 0 ? "plays" : "reported");
  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program, 30000), 0) << "does not close on request";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedMedia, ::testing::Range(size_t{0}, Mutants().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           std::string name = Mutants().at(info.param).name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
