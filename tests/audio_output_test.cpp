// The sound output: the sink chosen with the sound devices of the test
// machine (none: no sound server in the private home, no sound card), and the
// graph playing through a private PulseAudio server that goes away, comes
// back and has its stream ended from outside.

#include "media/gst/uGstAudioDeviceOpen.h"
#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstFilterGraph.h"
#include "media/gst/uGstSoundSlaving.h"
#include "media/uVideoWindow.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "support/PrivatePulseServer.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <QWidget>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = 10s) {
  return WaitUntil(done, timeout, true); // with Qt's events: the answers come through them
}

TEST(AudioOutput, WithoutADeviceTheOpeningAnswersNoneLoadingOnlyTheSinksTried) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  // No sound server here even where the machine has one for its user.
  TScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/pravon-test-socket");
  bool answered = false;
  TGstElement opened;
  TGstAudioDeviceOpen opening(TGstAudioOutput::DeviceSinks(), {}, [&](TGstElement sink) {
    opened = std::move(sink);
    answered = true;
  });
  ASSERT_TRUE(WaitFor([&] { return answered; }));
  if (opened) {
    const std::string factory(FactoryNameOf(opened.get()));
    CloseAudioSinkAside(std::move(opened));
    GTEST_SKIP() << "this machine has a working sound device: " << factory;
  }
  // Sinks that no desktop uses are not loaded on the way to the fallback.
  const std::string mapped = MappedFiles();
  for (const char *plugin : {"libgstopenal.so", "libgstoss4.so", "libgstossaudio.so"})
    EXPECT_EQ(mapped.find(plugin), std::string::npos) << plugin << " was loaded";
}

// A graph bound to a window of its own, playing through a private server.
class ServerOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TPrivatePulseServer::Installed())
      GTEST_SKIP() << "no PulseAudio server on this machine";
    ASSERT_TRUE(Server.Started()) << "the private PulseAudio server did not start";
    Address = Server.Address().toStdString();
    ToServer.emplace("PULSE_SERVER", Address.c_str());
    Graph = std::make_unique<TGstFilterGraph>(); // opens its device from now on
    Host.setGeometry(1400, 420, 340, 260);
    Video = new TVideoWindow(&Host);
    Video->setGeometry(0, 0, 320, 240);
    Video->SetFilterGraph(Graph.get());
    Host.show();
    ASSERT_TRUE(WaitFor([&] { return Video->isVisible(); }));
  }
  void TearDown() override {
    if (Graph)
      Graph->SetActive(false);
    RunEventsFor(20ms); // wake-ups still queued for the released pipeline
  }

  void PlayMovie() {
    if (!Graph->Active())
      Graph->SetActive(true);
    Graph->ClearGraph();
    Graph->RenderFile(std::string(PRAVON_TEST_MEDIA_DIR) + "/steps.mpg");
    Graph->SetVolume(Level);
    Graph->Play();
  }
  double Position() const {
    int64_t position = -1;
    return Graph->GetCurrentPosition(position) ? position / 1e7 : -1;
  }
  // Whether the time moves on by `seconds` from where it is now.
  bool TimeMovesOn(double seconds = 1.0) {
    const double from = Position();
    return WaitFor([&] { return Position() > from + seconds; });
  }
  // Our one stream on the server, once it plays through it.
  std::optional<TPrivatePulseServer::TSinkInput> OurStream() const {
    const auto ours = Server.SinkInputsOf(getpid());
    if (ours.size() != 1 || ours.front().Corked)
      return std::nullopt;
    return ours.front();
  }
  bool PlaysThroughServer() {
    return WaitFor([&] { return Graph->AudioSinkFactory() == "pulsesink" && OurStream(); });
  }
  // The stream's volume is the program's level: (v - 10000) / 100 dB.
  void ExpectLevelOnServer() const {
    const auto stream = OurStream();
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->Decibels);
    EXPECT_NEAR(*stream->Decibels, (Level - 10000) / 100.0, 0.006);
  }

  static constexpr int Level = 7000;
  TPrivatePulseServer Server;
  std::string Address;
  std::optional<TScopedEnvironment> ToServer;
  std::unique_ptr<TGstFilterGraph> Graph;
  QWidget Host;
  TVideoWindow *Video = nullptr; // owned by Host
};

TEST_F(ServerOutputTest, TheStreamCarriesTheLevelDownToSilence) {
  PlayMovie();
  ASSERT_TRUE(PlaysThroughServer());
  ASSERT_NO_FATAL_FAILURE(ExpectLevelOnServer());
  Graph->SetVolume(0);
  EXPECT_TRUE(WaitFor([&] {
    const auto stream = OurStream();
    return stream && !stream->Decibels; // -inf dB
  })) << "the bottom of the scale is silence on the server";
  EXPECT_EQ(Graph->AppliedVolume().Linear, 0.0);
}

// The server goes away in each state the graph can be in; the graph plays
// on without sound from where it was, and sound comes back with the server.
struct TLossCase {
  const char *What;
  void (*Before)(TGstFilterGraph &); // brings the graph into the state
  void (*After)(TGstFilterGraph &);  // what the user does next
};
const TLossCase LossCases[] = {
    {"while playing", [](TGstFilterGraph &) {}, [](TGstFilterGraph &) {}},
    {"while paused", [](TGstFilterGraph &g) { g.Pause(); }, [](TGstFilterGraph &g) { g.Play(); }},
    {"between files", [](TGstFilterGraph &g) { g.ClearGraph(); },
     [](TGstFilterGraph &g) {
       g.RenderFile(std::string(PRAVON_TEST_MEDIA_DIR) + "/steps.mpg");
       g.Play();
     }},
};

TEST_F(ServerOutputTest, AServerThatGoesAwayLeavesTheFilePlayingAndComesBackWithItsLevel) {
  for (const TLossCase &c : LossCases) {
    SCOPED_TRACE(c.What);
    PlayMovie();
    ASSERT_TRUE(PlaysThroughServer());
    c.Before(*Graph);
    Server.Kill();
    EXPECT_NO_THROW(c.After(*Graph));
    EXPECT_TRUE(TimeMovesOn()) << "the time stood still without the server";
    EXPECT_EQ(Graph->AudioSinkFactory(), "fakesink") << "no silent sink took over";
    ASSERT_TRUE(Server.Restart());
    EXPECT_TRUE(PlaysThroughServer()) << "the sound did not come back with the server";
    ExpectLevelOnServer();
    EXPECT_TRUE(TimeMovesOn());
  }
}

TEST_F(ServerOutputTest, AStreamEndedFromOutsideComesBack) {
  PlayMovie();
  ASSERT_TRUE(PlaysThroughServer());
  const int ended = OurStream()->Index;
  ASSERT_TRUE(Server.KillSinkInput(ended));
  EXPECT_TRUE(WaitFor([&] {
    const auto stream = OurStream();
    return stream && stream->Index != ended;
  })) << "no new stream of ours";
  EXPECT_TRUE(TimeMovesOn());
  ExpectLevelOnServer();
}

// A sink whose server time read wrong time after time (it can stay wrong
// for the stream's life after a flush, and a resume then places the sound
// by it: silence) gives way to a new stream while the file plays.
TEST_F(ServerOutputTest, ASinkWithABrokenClockGivesWayToANewStream) {
  PlayMovie();
  ASSERT_TRUE(PlaysThroughServer());
  const int broken = OurStream()->Index;
  const TGstElement sink = Graph->AudioSinkInUse();
  ASSERT_TRUE(sink);
  TSoundSlaving::PostBrokenClock(sink.get());
  EXPECT_TRUE(WaitFor([&] {
    const auto stream = OurStream();
    return stream && stream->Index != broken;
  })) << "no new stream of ours in place of the broken one";
  EXPECT_NE(Graph->AudioSinkInUse().get(), sink.get());
  EXPECT_TRUE(TimeMovesOn());
  ExpectLevelOnServer();
}

} // namespace
