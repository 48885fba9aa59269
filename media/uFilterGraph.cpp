/*
 * Each operation checks FActive, tells the clients where they need to know, then calls the
 * implementation's hook. FActive and the client list are the only state kept here. Notices run
 * inside the call, on the caller's thread, so a client has reacted before the hook that follows
 * starts.
 */
#include "media/uFilterGraph.h"

#include <algorithm>

TFilterGraph::~TFilterGraph() = default;

void TFilterGraph::SetActive(bool active) {
  if (active == FActive)
    return;
  if (active) {
    DoActivate();
    // Set only once DoActivate has returned, so an exception leaves the graph inactive, and before
    // the notice, so clients can already query the graph.
    FActive = true;
    Notify(TGraphNotice::Activated);
  } else {
    // Sent while FActive is still true: clients let go before anything is released.
    Notify(TGraphNotice::Deactivating);
    FActive = false;
    DoDeactivate();
  }
}

void TFilterGraph::ClearGraph() {
  if (!FActive)
    return;
  Stop();
  DoClear();
}

void TFilterGraph::RenderFile(const std::string &path) {
  if (!FActive)
    return;
  Notify(TGraphNotice::Rendering);
  DoRender(path);
  // Not reached when DoRender throws, so Rendering may have no Rendered after it.
  Notify(TGraphNotice::Rendered);
}

void TFilterGraph::Play() {
  if (!FActive)
    return;
  Notify(TGraphNotice::Play);
  DoPlay();
}

void TFilterGraph::Pause() {
  if (!FActive)
    return;
  Notify(TGraphNotice::Pause);
  DoPause();
}

void TFilterGraph::Stop() {
  if (!FActive)
    return;
  Notify(TGraphNotice::Stop);
  DoStop();
}

int TFilterGraph::Volume() const { return FActive ? DoGetVolume() : 0; }

void TFilterGraph::SetVolume(int volume) {
  if (!FActive || volume < 0 || volume > 10000)
    return;
  DoSetVolume(volume);
}

bool TFilterGraph::GetDuration(int64_t &duration) const {
  return FActive && DoGetDuration(duration);
}

bool TFilterGraph::GetCurrentPosition(int64_t &position) const {
  return FActive && DoGetCurrentPosition(position);
}

bool TFilterGraph::GetStopPosition(int64_t &position) const {
  return FActive && DoGetStopPosition(position);
}

bool TFilterGraph::ShowFirstPicture(const std::string &path) { return FActive && DoShowFirstPicture(path); }

bool TFilterGraph::SetCurrentPosition(int64_t position) {
  return FActive && DoSetCurrentPosition(position);
}

void TFilterGraph::Attach(TGraphClient *client) {
  // A client attached twice is still told once.
  if (client && std::find(FClients.begin(), FClients.end(), client) == FClients.end())
    FClients.push_back(client);
}

void TFilterGraph::Detach(TGraphClient *client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

void TFilterGraph::Notify(TGraphNotice notice) {
  // A copy: a client may unbind itself while it is told.
  const auto clients = FClients;
  // A client attached during this round hears only the next notice.
  for (TGraphClient *client : clients)
    client->GraphNotice(*this, notice);
}
