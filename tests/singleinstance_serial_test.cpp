// The single-instance check on the test's X server: which windows count as a running Pravon, how
// one is brought forward, and how a running Pravon hears of a second start. It moves the keyboard
// focus, so it runs alone. No window manager runs there; one test plays a minimal one.

// Qt and gtest go before Xlib, whose macros (None, Status, ...) break their headers.
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/TestFiles.h"
#include "support/Wait.h"

#include "platform/uSingleInstance.h"
#include "platform/uX11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

bool Contains(const std::vector<unsigned long> &ids, Window window) {
  return std::find(ids.begin(), ids.end(), window) != ids.end();
}

// Lets Qt run until `done` holds; the deadline only keeps a broken build from hanging.
bool ProcessEventsUntil(const std::function<bool()> &done) { return WaitUntil(done, std::chrono::seconds(20), true); }

// Raw windows of "another program": the test's own connection, destroyed after each test.
class TRawWindows : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDisplay) << "no X server";
    if (Property(Root(), "_NET_SUPPORTING_WM_CHECK"))
      GTEST_SKIP() << "a window manager runs on this display";
  }

  void TearDown() override {
    if (!FDisplay)
      return;
    for (Window window : FWindows)
      XDestroyWindow(Dsp(), window);
    XDeleteProperty(Dsp(), Root(), AtomOf("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(Dsp(), Root(), AtomOf("_NET_SUPPORTED"));
    XSync(Dsp(), False);
  }

  Display *Dsp() const { return FDisplay.get(); }
  Window Root() const { return DefaultRootWindow(FDisplay.get()); }
  Atom AtomOf(const char *name) const { return XInternAtom(Dsp(), name, False); }

  Window CreateWindow(Window parent = None) {
    const Window window =
        XCreateSimpleWindow(Dsp(), parent == None ? Root() : parent, 10, 10, 100, 80, 0, 0, 0);
    FWindows.push_back(window);
    return window;
  }
  Window CreateTitled(const std::string &title, bool mapped) {
    const Window window = CreateWindow();
    SetText(window, "WM_NAME", "STRING", title);
    if (mapped)
      XMapWindow(Dsp(), window);
    XSync(Dsp(), False);
    return window;
  }
  void Destroy(Window window) {
    XDestroyWindow(Dsp(), window);
    FWindows.erase(std::remove(FWindows.begin(), FWindows.end(), window), FWindows.end());
    XSync(Dsp(), False);
  }

  void SetText(Window window, const char *name, const char *type, const std::string &bytes) {
    XChangeProperty(Dsp(), window, AtomOf(name), AtomOf(type), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
  }
  void SetLongs(Window window, const char *name, Atom type, std::vector<long> items) {
    XChangeProperty(Dsp(), window, AtomOf(name), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(items.data()), static_cast<int>(items.size()));
  }
  // What a window manager leaves on a minimised client.
  void MarkIconic(Window window) {
    SetLongs(window, "WM_STATE", AtomOf("WM_STATE"), {IconicState, None});
  }

  std::optional<std::vector<unsigned char>> Property(Window window, const char *name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(Dsp(), window, AtomOf(name), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    std::optional<std::vector<unsigned char>> bytes;
    if (type != None)
      bytes.emplace(data, data + count * (format / 8));
    if (data)
      XFree(data);
    return bytes;
  }

  Window Focus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(Dsp(), &focus, &revert);
    return focus;
  }
  int MapState(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(Dsp(), window, &attributes);
    return attributes.map_state;
  }
  // Stacking order of the root's children, bottom first.
  std::vector<Window> Stack() {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(Dsp(), Root(), &root, &parent, &children, &count);
    std::vector<Window> stack(children, children + count);
    if (children)
      XFree(children);
    return stack;
  }
  bool IsAbove(Window upper, Window lower) {
    const std::vector<Window> stack = Stack();
    return std::find(stack.begin(), stack.end(), upper) > std::find(stack.begin(), stack.end(), lower);
  }

  // The X server's time now, from a property change on a window of the test's.
  Time ServerTime() {
    const Window window = CreateWindow();
    XSelectInput(Dsp(), window, PropertyChangeMask);
    SetText(window, "_TEST_TIME", "STRING", "");
    XEvent event{};
    XWindowEvent(Dsp(), window, PropertyChangeMask, &event);
    Destroy(window);
    return event.xproperty.time;
  }

  std::optional<XClientMessageEvent> TakeClientMessage(Atom type) {
    XSync(Dsp(), False);
    XEvent event{};
    while (XCheckTypedEvent(Dsp(), ClientMessage, &event))
      if (event.xclient.message_type == type)
        return event.xclient;
    return std::nullopt;
  }

  TX11Display FDisplay = OpenX11Display();
  std::vector<Window> FWindows;
};

struct TTitleProperty {
  const char *Name;
  const char *Type;
  std::string Bytes;
  int Format = 8;
};

struct TTitleCase {
  const char *What;
  std::vector<TTitleProperty> Properties;
  bool Mapped;
  std::string SearchedTitle;
  bool Found;
};

TEST_F(TRawWindows, TitleDecidesWhichWindowsCount) {
  const std::vector<TTitleCase> cases = {
      {"WM_NAME as STRING", {{"WM_NAME", "STRING", "Pravon"}}, true, "Pravon", true},
      {"_NET_WM_NAME only", {{"_NET_WM_NAME", "UTF8_STRING", "Pravon"}}, true, "Pravon", true},
      {"unmapped window", {{"WM_NAME", "STRING", "Pravon"}}, false, "Pravon", true},
      {"the main window's caption", {{"WM_NAME", "STRING", "Pravon2"}}, true, "Pravon", false},
      {"other letter case", {{"WM_NAME", "STRING", "pravon"}}, true, "Pravon", false},
      {"_NET_WM_NAME wins over WM_NAME",
       {{"_NET_WM_NAME", "UTF8_STRING", "Editor"}, {"WM_NAME", "STRING", "Pravon"}},
       true, "Pravon", false},
      {"invalid UTF-8 _NET_WM_NAME falls back to WM_NAME",
       {{"_NET_WM_NAME", "UTF8_STRING", "\xC0\xB0ravon"}, {"WM_NAME", "STRING", "Pravon"}},
       true, "Pravon", true},
      {"invalid UTF-8 _NET_WM_NAME alone", {{"_NET_WM_NAME", "UTF8_STRING", "Prav\xFF\xFEon"}}, true, "Pravon",
       false},
      {"truncated UTF-8 sequence", {{"_NET_WM_NAME", "UTF8_STRING", "Pravon\xE3\x81"}}, true, "Pravon\xE3\x81",
       false},
      {"Japanese title in UTF-8", {{"_NET_WM_NAME", "UTF8_STRING", "再生中"}}, true, "再生中", true},
      {"STRING is Latin-1, compared as text", {{"WM_NAME", "STRING", "Prav\xF6n"}}, true, "Prav\xC3\xB6n", true},
      {"COMPOUND_TEXT WM_NAME", {{"WM_NAME", "COMPOUND_TEXT", "Pravon"}}, true, "Pravon", true},
      {"malformed COMPOUND_TEXT", {{"WM_NAME", "COMPOUND_TEXT", "\x1B$(\x1B%/\x9BPravon"}}, true, "Pravon", false},
      {"WM_NAME of 32-bit items", {{"WM_NAME", "STRING", "Pravon", 32}}, true, "Pravon",
       false},
  };
  for (const TTitleCase &c : cases) {
    SCOPED_TRACE(c.What);
    const Window window = CreateWindow();
    for (const TTitleProperty &p : c.Properties) {
      if (p.Format == 32)
        SetLongs(window, p.Name, AtomOf(p.Type), std::vector<long>(p.Bytes.begin(), p.Bytes.end()));
      else
        SetText(window, p.Name, p.Type, p.Bytes);
    }
    if (c.Mapped)
      XMapWindow(Dsp(), window);
    XSync(Dsp(), False);
    EXPECT_EQ(Contains(FindTopLevelWindows(c.SearchedTitle), window), c.Found);
    EXPECT_EQ(ActivateRunningInstance(c.SearchedTitle), c.Found);
    Destroy(window);
  }
}

// Under a reparenting window manager the root's children are frames; the application's window
// inside carries WM_STATE, and its title is the one that counts.
TEST_F(TRawWindows, ClientWindowInsideFrameIsTheTopLevel) {
  struct TFrameCase {
    const char *What;
    int Depth; // how far below the frame the client sits
    const char *FrameTitle;
    const char *ClientTitle;
    bool ClientFound;
  };
  const std::vector<TFrameCase> cases = {
      {"client directly in the frame", 1, "", "Pravon", true},
      {"client inside an inner frame", 2, "", "Pravon", true},
      {"only the frame carries the title", 1, "Pravon", "Editor", false},
  };
  for (const TFrameCase &c : cases) {
    SCOPED_TRACE(c.What);
    const Window frame = CreateTitled(c.FrameTitle, true);
    Window client = frame;
    for (int level = 0; level < c.Depth; ++level) {
      client = CreateWindow(client);
      XMapWindow(Dsp(), client);
    }
    MarkIconic(client); // any WM_STATE marks the client; the state itself does not matter here
    SetText(client, "WM_NAME", "STRING", c.ClientTitle);
    XSync(Dsp(), False);

    const std::vector<unsigned long> found = FindTopLevelWindows("Pravon");
    EXPECT_EQ(Contains(found, client), c.ClientFound);
    EXPECT_FALSE(Contains(found, frame)) << "a frame is never the top-level window";
    Destroy(frame);
  }
}

// With no window manager the window is mapped, raised and focused directly. A stale
// _NET_SUPPORTED left behind by a window manager that has gone must not change that.
TEST_F(TRawWindows, ForeignWindowIsRestoredRaisedAndFocused) {
  struct TLeftover {
    const char *What;
    bool StaleSupportedList;
  };
  for (const TLeftover c : {TLeftover{"clean root", false}, TLeftover{"stale _NET_SUPPORTED", true}}) {
    SCOPED_TRACE(c.What);
    if (c.StaleSupportedList)
      SetLongs(Root(), "_NET_SUPPORTED", XA_ATOM, {static_cast<long>(AtomOf("_NET_ACTIVE_WINDOW"))});
    const Window minimised = CreateTitled("Pravon", false);
    MarkIconic(minimised);
    const Window other = CreateTitled("Editor", true);
    XSetInputFocus(Dsp(), other, RevertToParent, CurrentTime);
    XSync(Dsp(), False);
    ASSERT_EQ(Focus(), other);

    EXPECT_TRUE(ActivateRunningInstance("Pravon"));
    EXPECT_EQ(MapState(minimised), IsViewable);
    EXPECT_EQ(Focus(), minimised);
    EXPECT_TRUE(IsAbove(minimised, other));
    Destroy(minimised);
    Destroy(other);
  }
}

// Under a window manager that supports it, the window is activated through _NET_ACTIVE_WINDOW
// (as a pager would ask, so that focus-stealing prevention lets it through) and not focused behind
// the manager's back. The test plays the manager: it announces itself on the root and watches the
// requests sent there.
TEST_F(TRawWindows, WindowManagerIsAskedToActivate) {
  XSelectInput(Dsp(), Root(), SubstructureNotifyMask);
  const Window check = CreateWindow();
  SetLongs(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  SetLongs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  SetLongs(Root(), "_NET_SUPPORTED", XA_ATOM,
           {static_cast<long>(AtomOf("_NET_WM_NAME")), static_cast<long>(AtomOf("_NET_ACTIVE_WINDOW"))});
  const Window minimised = CreateTitled("Pravon", false);
  MarkIconic(minimised);
  const Window other = CreateTitled("Editor", true);
  XSetInputFocus(Dsp(), other, RevertToParent, CurrentTime);
  XSync(Dsp(), False);

  const Time before = ServerTime();
  EXPECT_TRUE(ActivateRunningInstance("Pravon"));
  const Time after = ServerTime();
  const auto request = TakeClientMessage(AtomOf("_NET_ACTIVE_WINDOW"));
  ASSERT_TRUE(request) << "no _NET_ACTIVE_WINDOW request reached the root";
  EXPECT_EQ(request->window, minimised);
  EXPECT_EQ(request->format, 32);
  EXPECT_EQ(request->data.l[0], 2) << "source indication";
  // The time of the request, which managers that weigh focus stealing compare with the user's
  // last action; not CurrentTime (0).
  const auto time = static_cast<Time>(request->data.l[1]);
  EXPECT_TRUE(time >= before && time <= after) << time << " outside " << before << ".." << after;
  EXPECT_EQ(MapState(minimised), IsViewable) << "an iconic client is mapped to restore it";
  EXPECT_EQ(Focus(), other) << "the window manager, not the second start, moves the focus";
  XSelectInput(Dsp(), Root(), NoEventMask);
}

// Xlib's own error handler, which ends the process on any X error, as a second start has it
// before its application object exists (Qt installs a lenient one).
class TDefaultXErrorHandler {
public:
  TDefaultXErrorHandler() : FPrevious(XSetErrorHandler(nullptr)) {}
  ~TDefaultXErrorHandler() { XSetErrorHandler(FPrevious); }

private:
  XErrorHandler FPrevious;
};

// A title window that says it is ours is asked to show its main window; the title window itself
// is never mapped, and a main window that has gone does no harm.
TEST_F(TRawWindows, OurTitleWindowIsAskedAndNeverMapped) {
  const Window gone = CreateWindow();
  Destroy(gone);
  const Window title = CreateTitled("Pravon", false);
  SetLongs(title, "_PRAVON_INSTANCE", XA_WINDOW, {static_cast<long>(gone)});
  XSync(Dsp(), False);

  {
    const TDefaultXErrorHandler strict;
    EXPECT_TRUE(ActivateRunningInstance("Pravon"));
  }
  const auto request = TakeClientMessage(AtomOf("_PRAVON_ACTIVATE"));
  ASSERT_TRUE(request) << "the title window's owner was not asked";
  EXPECT_EQ(request->window, title);
  EXPECT_EQ(MapState(title), IsUnmapped);
}

TEST_F(TRawWindows, WithoutXServerNoInstanceIsFound) {
  CreateTitled("Pravon", true);
  const TScopedEnvironment display("DISPLAY", ":9999"); // no server there
  EXPECT_FALSE(ActivateRunningInstance("Pravon"));
  EXPECT_TRUE(FindTopLevelWindows("Pravon").empty());
}

// A running Pravon: the hidden title window and the visible main window of a Qt program.
class TRunningInstance : public TRawWindows {
protected:
  void SetUp() override {
    TRawWindows::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    FTitleWindow.setWindowTitle("Pravon");
    FTitleId = FTitleWindow.winId(); // a native window that is never shown
    FMainWindow.setWindowTitle("Pravon2");
    FMainWindow.resize(200, 150);
    FMainWindow.show();
    FMainId = FMainWindow.winId();
    FReceiver = ListenForActivation(FTitleId, FMainId, [this] { ++FActivations; });
    ASSERT_TRUE(ProcessEventsUntil([this] { return MapState(FMainId) == IsViewable; }));
  }

  QWidget FTitleWindow;
  QWidget FMainWindow;
  Window FTitleId = None;
  Window FMainId = None;
  int FActivations = 0;
  std::unique_ptr<TInstanceReceiver> FReceiver;
};

TEST_F(TRunningInstance, SecondStartBringsTheMainWindowForward) {
  const Window other = CreateTitled("Editor", true);
  XSetInputFocus(Dsp(), other, RevertToParent, CurrentTime);
  XSync(Dsp(), False);
  ASSERT_TRUE(Contains(FindTopLevelWindows("Pravon"), FTitleId));

  EXPECT_TRUE(ActivateRunningInstance("Pravon"));
  // Directly, even before the running instance has looked at its events.
  EXPECT_EQ(Focus(), FMainId);
  EXPECT_TRUE(IsAbove(FMainId, other));
  EXPECT_EQ(MapState(FTitleId), IsUnmapped);
  // And the running instance hears of it on its UI thread.
  EXPECT_TRUE(ProcessEventsUntil([this] { return FActivations > 0; }));
  EXPECT_EQ(FActivations, 1);
}

TEST_F(TRunningInstance, OursIsPreferredOverAForeignWindowOfTheSameTitle) {
  const Window foreign = CreateTitled("Pravon", false); // created last, so the topmost
  ASSERT_TRUE(Contains(FindTopLevelWindows("Pravon"), foreign));

  EXPECT_TRUE(ActivateRunningInstance("Pravon"));
  EXPECT_EQ(Focus(), FMainId);
  EXPECT_EQ(MapState(foreign), IsUnmapped);
  EXPECT_TRUE(ProcessEventsUntil([this] { return FActivations > 0; }));
}

} // namespace
