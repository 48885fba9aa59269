#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstAudioDeviceOpen.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstSoundSlaving.h"

#include <QMetaObject>

#include <iostream>

namespace {

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// interface), then the bare sound card, then JACK. autoaudiosink would load
// every audio sink plug-in of the system (OpenAL, OSS and the rest) before
// giving up; a short list loads only the ones tried until one opens.
const std::vector<std::string> DeviceSinkList = {"pulsesink", "alsasink", "jackaudiosink"};

} // namespace

const std::vector<std::string> &TGstAudioOutput::DeviceSinks() { return DeviceSinkList; }

TGstAudioOutput::TGstAudioOutput()
    : FSwitch([this](const std::string &factory) {
        // From any thread, to this one (Qt drops the call if the output has
        // gone by then; the switch calls no more once it has gone).
        QMetaObject::invokeMethod(this, [this, factory] { TakeLoss(factory); }, Qt::QueuedConnection);
      }) {
  FRetry.setSingleShot(true);
  FRetry.callOnTimeout([this] { StartOpening({FLost}); });
  StartOpening(DeviceSinkList);
}

TGstAudioOutput::~TGstAudioOutput() { CloseAudioSinkAside(std::move(FSpare)); }

void TGstAudioOutput::StartOpening(std::vector<std::string> factories) {
  if (FOpening)
    return; // one attempt at a time; its answer serves
  // The sound server's sinks of one process share one connection to the
  // server, kept by their client name while any of them lives: after the
  // server went away, a sink of the old name would take the dead
  // connection. Each loss starts a new name; the streams keep the
  // program's own (what the desktop's mixer shows and remembers).
  const std::string program = g_get_prgname() ? g_get_prgname() : "pravon2";
  const std::string client = FLosses ? program + " #" + std::to_string(FLosses + 1) : program;
  auto setup = [program, client](GstElement *sink) {
    TSoundSlaving::Attach(sink);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "client-name"))
      g_object_set(sink, "client-name", client.c_str(), nullptr);
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "stream-properties"))
      return; // JACK's sink has a client name but no stream properties
    TGstStructure properties(
        gst_structure_new("properties", "application.name", G_TYPE_STRING, program.c_str(), nullptr));
    g_object_set(sink, "stream-properties", properties.get(), nullptr);
  };
  FOpening = std::make_unique<TGstAudioDeviceOpen>(std::move(factories), setup,
                                                    [this, generation = FLosses](TGstElement sink) {
                                                      // Not deleted here: this runs inside it.
                                                      FOpening.release()->deleteLater();
                                                      Opened(std::move(sink), generation);
                                                    });
}

void TGstAudioOutput::OpenNext() {
  if (!FSpare && FLost.empty() && !FFactory.empty())
    StartOpening({FFactory});
}

void TGstAudioOutput::Opened(TGstElement sink, int generation) {
  if (generation != FLosses) {
    // Opened before the last loss, on the server that went: no use.
    CloseAudioSinkAside(std::move(sink));
    if (!FLost.empty() && !FRetry.isActive())
      FRetry.start(RetryMs);
    return;
  }
  if (!sink) {
    if (FLost.empty() && !FFactory.empty())
      TakeLoss(FFactory); // it went while no device of ours was open (between files): none told us
    else if (!FLost.empty())
      FRetry.start(RetryMs);
    else if (!FSwitch.PlaysDevice() && !FSaidSilent) {
      FSaidSilent = true;
      std::cerr << "pravon2: no sound output (no sound server, sound card or JACK could be opened): "
                   "playing without sound.\n";
    }
    return;
  }
  FLost.clear();
  FFactory = FactoryNameOf(sink.get());
  TGstSinkSwitch::MarkDevice(sink.get());
  if (FSwitch.PlaysSilently()) {
    // The file plays on; its sound comes in from where it is.
    FSwitch.Replace(std::move(sink));
    OpenNext();
    return;
  }
  CloseAudioSinkAside(std::move(FSpare));
  FSpare = std::move(sink);
}

GstElement *TGstAudioOutput::MakeBin() {
  const bool device = FSpare != nullptr;
  GstElement *bin = FSwitch.MakeBin(device ? std::move(FSpare) : TGstSinkSwitch::MakeSilentSink());
  if (device)
    OpenNext();
  else if (FLost.empty())
    StartOpening(DeviceSinkList); // no answer yet, or none: the sound comes in once one opens
  return bin;
}

void TGstAudioOutput::Prepare() {
  if (!FSwitch.HasBin() || (FSwitch.PlaysDevice() && !FSwitch.DeviceClosed()))
    return; // no pipeline, or the device is still open: not yet through a stop
  if (FSpare) {
    FSwitch.Replace(std::move(FSpare)); // at once: no data flows before the start
    OpenNext();
    return;
  }
  if (FSwitch.DeviceClosed())
    FSwitch.Replace(TGstSinkSwitch::MakeSilentSink()); // never opened here: the file starts silent
  if (FLost.empty())
    StartOpening(FFactory.empty() ? DeviceSinkList : std::vector<std::string>{FFactory});
}

void TGstAudioOutput::TakeLoss(const std::string &factory) {
  if (FSwitch.PlaysDevice())
    return; // a device plays again (the news came late)
  FLost = factory;
  ++FLosses;
  CloseAudioSinkAside(std::move(FSpare)); // opened on the same server: gone with it
  if (!FOpening && !FRetry.isActive())
    FRetry.start(RetryMs);
}

bool TGstAudioOutput::TakeError(GstMessage *message) {
  GstObject *source = GST_MESSAGE_SRC(message);
  if (TSoundSlaving::IsBrokenClock(message)) {
    if (FSwitch.InUse(source))
      RenewDevice();
    return true;
  }
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || !TGstSinkSwitch::IsDevice(source))
    return false;
  // The server went away (or ended our stream) and the sink said so from
  // its own thread: the streaming thread may wait inside it for space that
  // never comes. (An error of a sink already given up only needs hiding.)
  if (FSwitch.InUse(source))
    FSwitch.GiveUpDevice(true);
  TakeLoss(std::string(FactoryNameOf(GST_ELEMENT(source))));
  return true;
}

void TGstAudioOutput::RenewDevice() {
  if (FSpare) {
    FSwitch.Replace(std::move(FSpare)); // its stream comes in where the file is
    OpenNext();
    return;
  }
  FSwitch.GiveUpDevice(true); // silent until the new one opens
  StartOpening({FFactory});
}

bool TGstAudioOutput::TakeFailedChange() {
  if (!FSwitch.DeviceChangeFailed())
    return false;
  const std::string factory = FSwitch.SinkFactory();
  FSwitch.GiveUpDevice(false); // at once: no data flows in a pipeline that failed to start
  TakeLoss(factory);
  return true;
}
