// The playback controller against the scripted graph.
#include "playback/uMpegControl.h"
#include "support/FakeFilterGraph.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr int64_t Second = 10'000'000; // 100-ns units

// A test drives Con through a file name, PlayMovie and a timer tick, then reads Con's numbers and
// the calls and seeks that Graph recorded. A failed ASSERT in SetUp keeps the test body from
// running.
class MpConTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    FileA = MakeFile("a.mpg");
    FileB = MakeFile("b.mpg");
    Con.SetFilterGraph(&Graph);
    Con.SetStartVolume(400);
  }
  // The temporary stream closes at the end of its statement, so the file exists before its path is
  // returned. One byte is enough, since the scripted graph supplies length and position.
  std::string MakeFile(const char *name) {
    const std::string path = Dir.filePath(name).toStdString();
    std::ofstream(path) << "x";
    return path;
  }
  // Plays path and lets one tick read the media's length and position.
  void PlayAndTick(const std::string &path, int64_t duration, int64_t position) {
    Con.SetFileName(path);
    Con.PlayMovie(Graph);
    // These are set after PlayMovie, so they reach Con through the tick and not through the start
    // of play.
    Graph.Duration = duration;
    Graph.Position = position;
    Con.TimerTick();
  }

  QTemporaryDir Dir;
  std::string FileA, FileB;
  // Con keeps working with the address given in SetUp, so Graph is declared first and destroyed
  // after it.
  TFakeFilterGraph Graph;
  TMpCon Con;
};

TEST_F(MpConTest, BeforeAnyFileSeeksMoveOnlyPositionAndPauseDoesNothing) {
  // Without media the bar runs from 0 to 10: 0 + 60 is cut to 10, and 10 - 3 gives 7.
  EXPECT_EQ(Con.Max(), 10);
  EXPECT_EQ(Con.Position(), 0);
  Con.SeekBy('F', 60);
  EXPECT_EQ(Con.Position(), 10);
  Con.SeekBy('B', 3);
  EXPECT_EQ(Con.Position(), 7);
  Con.PauseMovie(Graph);
  EXPECT_FALSE(Con.Paused());
  Con.PlayMovie(Graph); // empty FileName
  Con.SetFileName(Dir.filePath("missing.mpg").toStdString());
  Con.PlayMovie(Graph);
  Con.SetFileName(Dir.path().toStdString()); // a folder is no file
  Con.PlayMovie(Graph);
  const std::string pipe = Dir.filePath("pipe.mpg").toStdString();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Con.SetFileName(pipe); // nor is a pipe, which would block the render
  Con.PlayMovie(Graph);
  // Checked once for all four refused names: a single one that got through would have left at
  // least an Activate here.
  EXPECT_TRUE(Graph.Calls.empty());
  EXPECT_TRUE(Graph.Seeks.empty());
  EXPECT_FALSE(Graph.Active());
}

TEST_F(MpConTest, PlayMovieActivatesOnceClearsRendersAppliesStartVolumeAndRuns) {
  Con.SetFileName(FileA);
  Con.PlayMovie(Graph);
  // The volume is set between Render and Play, so the first sound already has the start level of
  // 400 from SetUp.
  EXPECT_EQ(Graph.Calls, (std::vector<std::string>{"Activate", "Stop", "Clear", "Render " + FileA,
                                                   "Volume 400", "Play"}));
  EXPECT_TRUE(Con.TimerEnabled());
  Graph.Calls.clear();
  Con.PlayMovie(Graph); // the same file starts again from its beginning
  // The graph is still active from the first play, so no second Activate is expected.
  EXPECT_EQ(Graph.Calls,
            (std::vector<std::string>{"Stop", "Clear", "Render " + FileA, "Volume 400", "Play"}));
  EXPECT_FALSE(Con.Paused());
}

TEST_F(MpConTest, TickCopiesWholeSecondsAndClampsPosition) {
  // Both values are cut, not rounded: 100.5 s gives Max 100, and 42.9999999 s gives Position 42.
  PlayAndTick(FileA, 100 * Second + Second / 2, 42 * Second + 9'999'999);
  EXPECT_EQ(Con.Min(), 0);
  EXPECT_EQ(Con.Max(), 100);
  EXPECT_EQ(Con.Position(), 42);

  Graph.SeekingFails = true; // a failing read changes nothing
  Con.TimerTick();
  EXPECT_EQ(Con.Max(), 100);
  EXPECT_EQ(Con.Position(), 42);
}

TEST_F(MpConTest, SeekByClampsToZeroAndMaxAndAlwaysSeeks) {
  struct Case {
    int32_t from;
    char direction;
    int32_t seconds;
    int32_t expected;
  };
  // An unknown direction such as X moves nothing but still seeks. In the last case the plain sum
  // is 2149631130, above the int32_t limit of 2147483647, and must end at Max instead of wrapping
  // to a negative number.
  const Case cases[] = {
      {50, 'F', 1, 51},   {50, 'F', 50, 100}, {50, 'F', 300, 100}, {100, 'F', 1, 100},
      {50, 'B', 5, 45},   {50, 'B', 50, 0},   {3, 'B', 600, 0},    {0, 'B', 5, 0},
      {50, 'X', 10, 50},  {2147483, 'F', 2147483647, 100},
  };
  PlayAndTick(FileA, 100 * Second, 0);
  for (const Case &c : cases) {
    Con.SetPosition(c.from);
    Graph.Seeks.clear();
    Con.SeekBy(c.direction, c.seconds);
    EXPECT_EQ(Con.Position(), c.expected) << c.from << c.direction << c.seconds;
    ASSERT_EQ(Graph.Seeks.size(), 1u) << "every SeekBy seeks, also without a change";
    // The target is length times Position divided by Max; Position 45 of 100 gives 450000000
    // units, which is 45 s.
    EXPECT_EQ(Graph.Seeks[0], 100 * Second * c.expected / 100);
  }
}

TEST_F(MpConTest, FractionalLengthSeeksProportionallyWithinTheStopPosition) {
  PlayAndTick(FileA, 1'005'000'000, 0); // 100.5 s
  EXPECT_EQ(Con.Max(), 100);
  // The bar has 100 steps for 100.5 s, so each step stands for 1.005 s of media. Scaling by the
  // real length is what lets the last step reach the true end.
  Con.SeekBy('F', 50);
  EXPECT_EQ(Con.Position(), 50);
  EXPECT_EQ(Graph.Seeks.back(), 502'500'000); // 50.25 s
  Con.SeekBy('F', 60);
  EXPECT_EQ(Graph.Seeks.back(), 1'005'000'000); // Position = Max sends it to its end
}

TEST_F(MpConTest, MediaShorterThanOneSecondGivesMaxZeroAndSeeksNothing) {
  // Half a second is cut to Max 0. The proportion Position / Max then has no value, so no seek may
  // be sent.
  PlayAndTick(FileA, Second / 2, Second / 4);
  EXPECT_EQ(Con.Max(), 0);
  EXPECT_EQ(Con.Position(), 0);
  Con.SeekBy('F', 10);
  EXPECT_EQ(Con.Position(), 0);
  EXPECT_TRUE(Graph.Seeks.empty());
}

TEST_F(MpConTest, SeekWithinTheFirstSecondOfANewFileUsesThePreviousLength) {
  PlayAndTick(FileA, 3600 * Second, 1800 * Second);
  Con.SetFileName(FileB);
  Con.PlayMovie(Graph);
  Graph.Duration = 60 * Second;
  // No tick has run since FileB started, so Max is still 3600 and Position still 1800. The step
  // gives 1801, and that share is taken of FileB's 60 s.
  Con.SeekBy('F', 1);
  EXPECT_EQ(Con.Position(), 1801);
  EXPECT_EQ(Graph.Seeks.back(), 60 * Second * 1801 / 3600); // about 30.02 s
}

TEST_F(MpConTest, PauseToggleIsNotTiedToTheGraphAcrossFiles) {
  Con.SetFileName(FileA);
  Con.PlayMovie(Graph);
  // Paused() reports a toggle that PauseMovie flips and PlayMovie leaves alone. The three
  // PauseMovie calls in this test therefore pause, play and pause again, whatever the graph is
  // doing.
  Con.PauseMovie(Graph);
  EXPECT_TRUE(Con.Paused());
  EXPECT_EQ(Graph.State, TFakeFilterGraph::TState::Paused);
  EXPECT_FALSE(Con.TimerEnabled());

  Con.SetFileName(FileB);
  Con.PlayMovie(Graph); // plays while the toggle still says paused
  EXPECT_EQ(Graph.State, TFakeFilterGraph::TState::Running);
  EXPECT_TRUE(Con.Paused());

  Graph.Calls.clear();
  Con.PauseMovie(Graph); // Play on the running graph, toggle cleared
  EXPECT_EQ(Graph.Calls, std::vector<std::string>{"Play"});
  EXPECT_FALSE(Con.Paused());
  Con.PauseMovie(Graph);
  EXPECT_EQ(Graph.State, TFakeFilterGraph::TState::Paused);
}

TEST_F(MpConTest, FailedRenderLeavesAnActiveEmptyStoppedGraphAndTheOldNumbers) {
  PlayAndTick(FileA, 120 * Second, 30 * Second);
  Graph.Calls.clear();
  // From here each render fails with this code, so the graph has already been stopped and cleared
  // for FileB when PlayMovie throws.
  Graph.RenderFailure = 0x80040265u;
  Con.SetFileName(FileB);
  EXPECT_THROW(Con.PlayMovie(Graph), EDirectShowException);
  EXPECT_EQ(Graph.Calls, (std::vector<std::string>{"Stop", "Clear", "Render " + FileB}));
  EXPECT_TRUE(Graph.Active());
  // The first file had the timer running. After the failure it is off, so no tick replaces the 120
  // and 30 left by FileA.
  EXPECT_FALSE(Con.TimerEnabled());
  EXPECT_EQ(Con.FileName(), FileB);
  EXPECT_EQ(Con.Max(), 120);
  EXPECT_EQ(Con.Position(), 30);

  Graph.Calls.clear();
  Con.PauseMovie(Graph); // toggles and pauses the empty graph without effect
  EXPECT_TRUE(Con.Paused());
  EXPECT_EQ(Graph.Calls, std::vector<std::string>{"Pause"});
}

TEST_F(MpConTest, StartVolumeOutsideTheScaleIsNotApplied) {
  struct Case {
    int32_t start;
    int expected;
  };
  // 0 and 10000 are both valid. The value -1 reads back as 10000 and not 0, which shows that it is
  // ignored rather than clamped. Each case builds a new graph and controller, so no level carries
  // over.
  for (const Case c : {Case{0, 0}, Case{10000, 10000}, Case{-1, 10000}, Case{10001, 10000}}) {
    TFakeFilterGraph graph;
    TMpCon con;
    con.SetFilterGraph(&graph);
    con.SetStartVolume(c.start);
    con.SetFileName(FileA);
    con.PlayMovie(graph);
    EXPECT_EQ(graph.Volume(), c.expected) << c.start;
  }
  EXPECT_EQ(TFakeFilterGraph().Volume(), 0) << "no graph reads 0";
}

TEST_F(MpConTest, CloseMovieReleasesTheGraphAndTicksStop) {
  PlayAndTick(FileA, 100 * Second, 10 * Second);
  Graph.Calls.clear();
  Con.CloseMovie(Graph);
  // The first Stop comes ahead of the Stop and Clear pair that also opens PlayMovie on an active
  // graph.
  EXPECT_EQ(Graph.Calls, (std::vector<std::string>{"Stop", "Stop", "Clear", "Deactivate"}));
  EXPECT_FALSE(Graph.Active());
  EXPECT_FALSE(Con.HasSeekingLink());
  EXPECT_FALSE(Con.TimerEnabled());
  // The moved position would show as 50 if the tick could still read the graph.
  Graph.Position = 50 * Second;
  Con.TimerTick();
  EXPECT_EQ(Con.Position(), 10) << "the last values stay";

  Graph.Calls.clear();
  Con.CloseMovie(Graph); // without a graph: nothing harmful
  EXPECT_TRUE(Graph.Calls.empty());
}

TEST_F(MpConTest, AGraphThatFailsToStopIsReportedButReleasedSoTheNextCloseSucceeds) {
  PlayAndTick(FileA, 100 * Second, 10 * Second);
  Graph.StopFailure = 0x80004005u;
  // The error is thrown only once the graph is inactive. StopFailure remains set, but the second
  // close makes no calls and so cannot meet it.
  EXPECT_THROW(Con.CloseMovie(Graph), EDirectShowException);
  EXPECT_FALSE(Graph.Active());
  Graph.Calls.clear();
  EXPECT_NO_THROW(Con.CloseMovie(Graph));
  EXPECT_TRUE(Graph.Calls.empty());
}

TEST_F(MpConTest, HugeMediaSeekWithoutOverflow) {
  PlayAndTick(FileA, 100 * Second, 0);
  Con.SetPosition(100);
  // Max is raised before Position, because the tick left it at 100 and the new position lies far
  // above that.
  Con.SetMax(2'000'000'000);
  Con.SetPosition(1'999'999'999);
  // The product is about 9.2e27, while int64_t ends near 9.2e18. The expected share is 1999999999
  // / 2000000000 = 0.9999999995.
  Graph.StopPosition = int64_t{1} << 62; // stop x Position does not fit 64 bits
  Con.SeekBy('F', 0);
  ASSERT_EQ(Graph.Seeks.size(), 1u);
  // Near 2^62 neighbouring doubles are hundreds of units apart, so the check allows a tolerance
  // instead of asking for equality.
  EXPECT_NEAR(static_cast<double>(Graph.Seeks[0]), static_cast<double>(*Graph.StopPosition) * 0.9999999995, 1e10);
}

TEST(FilterGraphNotices, ComeInTheDocumentedOrder) {
  TFakeFilterGraph graph;
  TNoticeRecorder recorder;
  // Attached before activation, otherwise Activated would be missed.
  graph.Attach(&recorder);
  graph.Play(); // inactive: nothing
  graph.SetActive(true);
  graph.ClearGraph();
  graph.RenderFile("x");
  graph.Play();
  graph.Pause();
  graph.SetActive(false);
  using N = TGraphNotice;
  // ClearGraph accounts for the Stop notice, and one RenderFile gives both Rendering and Rendered.
  // Deactivating a paused graph sends no further Stop.
  EXPECT_EQ(recorder.Notices,
            (std::vector<N>{N::Activated, N::Stop, N::Rendering, N::Rendered, N::Play, N::Pause, N::Deactivating}));
}

TEST(AboutText, CarriesTheBuildVersionReadFromTheExecutable) {
  const QString text = TMpCon::AboutText("Pravon", PRAVON_EXE);
  // The leading line break makes the version a line of its own at the end of the text. The numbers
  // come from the build settings, so they need no edit for a new version.
  const QString expectedVersion = QString::asprintf("\r\nPravon %d.%d.%d Build[%d]", PRAVON_VERSION_MAJOR,
                                                    PRAVON_VERSION_MINOR, PRAVON_VERSION_RELEASE,
                                                    PRAVON_VERSION_BUILD);
  EXPECT_TRUE(text.endsWith(expectedVersion)) << text.toStdString();
  EXPECT_FALSE(text.startsWith("\r\n")) << "a credit line comes first";
  // This test program carries no version record; a text file has none either.
  EXPECT_TRUE(TMpCon::AboutText("Pravon", "/proc/self/exe").isEmpty());
  EXPECT_TRUE(TMpCon::AboutText("Pravon", PRAVON_TEST_MEDIA_DIR "/notes.avi").isEmpty());
  EXPECT_TRUE(TMpCon::AboutText("Pravon", "/nonexistent").isEmpty());
}

// A program stream's length is first the demuxer's figure and later, once
// its tail is read, the full one. Paused meanwhile (the one-second timer
// stands), the seek keys take their proportion of the full length, not of
// the first figure: the bar takes the new length when the graph tells it.
TEST_F(MpConTest, APausedBarTakesTheLengthFoundLater) {
  constexpr int64_t Second = 10000000;
  PlayAndTick(FileA, 134 * Second + 5000000, 3 * Second); // 134.5 s first
  ASSERT_EQ(Con.Max(), 134);
  Con.PauseMovie(Graph);
  const int64_t full = 135 * Second + 333222;
  // No tick runs while paused, so Max can only go from 134 to 135 through this notice.
  Graph.LengthMeasured(full);
  EXPECT_EQ(Con.Max(), 135);
  Con.SeekBy('F', 10);
  ASSERT_FALSE(Graph.Seeks.empty());
  // Position is 3 + 10 = 13. The full length gives 130032088 units, about 13.0 s; dividing by the
  // old 134 would give about 13.1 s.
  EXPECT_EQ(Graph.Seeks.back(), full * 13 / 135) << "13 s of a 135 s bar, not of a 134 s one";
}

} // namespace
