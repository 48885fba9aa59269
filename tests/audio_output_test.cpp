// The audio sink choice, with the sound devices of the test machine (none:
// no sound server in the private home, no sound card).

#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstElements.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

TEST(AudioOutput, WithoutADeviceFallsBackSilentlyLoadingOnlyTheSinksTried) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  TGstElement sink = MakeAudioOutput();
  ASSERT_TRUE(sink);
  if (FactoryNameOf(sink.get()) != "fakesink")
    GTEST_SKIP() << "this machine has a working sound device: " << FactoryNameOf(sink.get());
  gboolean sync = FALSE;
  g_object_get(sink.get(), "sync", &sync, nullptr);
  EXPECT_TRUE(sync) << "the silent sink must keep the clock";
  // Sinks that no desktop uses are not loaded on the way to the fallback.
  const std::string mapped = MappedFiles();
  for (const char *plugin : {"libgstopenal.so", "libgstoss4.so", "libgstossaudio.so"})
    EXPECT_EQ(mapped.find(plugin), std::string::npos) << plugin << " was loaded";
  gst_element_set_state(sink.get(), GST_STATE_NULL);
}

} // namespace
