#include "support/FakeDesktop.h"

#include "support/Wait.h"

TFakeDesktop::TFakeDesktop(const TDesktopServices &services, const QString &address) : FServices(services) {
  if (services.ScreenSaver) {
    FSaver = std::make_unique<TFakeScreenSaver>();
    // Set before serving, so that no request can be granted first.
    if (services.ScreenSaverRefuses)
      FSaver->RefuseInhibits();
    FServed = FSaver->Serve(address);
  }
  if (services.Portal) {
    FPortal = std::make_unique<TFakePortal>();
    // Serve stands left of && so that the portal is served even when the screen saver failed.
    FServed = FPortal->Serve(address) && FServed;
  }
}

size_t TFakeDesktop::Active() const { return FServices.HeldByScreenSaver() ? SaverActive() : PortalActive(); }

size_t TFakeDesktop::ActiveElsewhere() const {
  return FServices.HeldByScreenSaver() ? PortalActive() : SaverActive();
}

int TFakeDesktop::Releases() const {
  // The service chosen here must have been created: unlike Active, this does not check for null.
  return FServices.HeldByScreenSaver() ? FSaver->UnInhibitCalls() : FPortal->CloseCalls();
}

int TFakeDesktop::Requests() const {
  return FServices.HeldByScreenSaver() ? FSaver->InhibitCalls() : FPortal->InhibitCalls();
}

void TFakeDesktop::ExpectDescribed() const {
  // Checked first because begin() below needs an entry.
  if (Active() != 1) {
    ADD_FAILURE() << Active() << " inhibits held, not one";
    return;
  }
  if (FServices.HeldByScreenSaver()) {
    EXPECT_EQ(FSaver->Active().begin()->second, "Pravon");
    return;
  }
  const TFakePortal::TInhibit &inhibit = FPortal->Active().begin()->second;
  EXPECT_EQ(inhibit.Flags, 8u) << "the idle flag";
  EXPECT_EQ(inhibit.Window, "") << "no parent window";
  EXPECT_FALSE(inhibit.Reason.isEmpty());
}

bool TFakeDesktop::WaitForActive(size_t count, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Active() == count; }, timeout, true);
}
