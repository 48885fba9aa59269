#pragma once
// Synthetic key presses in the X server's keyboard input, as if the user
// pressed the key: they reach whichever window has the keyboard focus.
// (No X11 header here: its macros, None, Bool, Status..., break Qt and
// GoogleTest headers included after it.)

#include <memory>

class TKeyInjector {
public:
  // Connects to the X server `displayName` ($DISPLAY when null).
  explicit TKeyInjector(const char *displayName = nullptr);
  virtual ~TKeyInjector();
  TKeyInjector(const TKeyInjector &) = delete;
  TKeyInjector &operator=(const TKeyInjector &) = delete;

  // Presses and releases the left Shift key through the XTEST extension.
  // Returns false, injecting nothing, when there is no X server, the server
  // has no XTEST or no key produces Shift_L. Virtual so that tests of the
  // program can count the presses instead.
  virtual bool InjectShiftPress();

private:
  struct TConnection;
  std::unique_ptr<TConnection> FConnection; // null without an X server
};
