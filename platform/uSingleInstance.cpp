#include "platform/uSingleInstance.h"

// Qt's headers go before Xlib's, whose macros (Status, None, ...) break them.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>

#include "platform/uX11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <array>
#include <optional>
#include <string_view>

namespace {

constexpr const char *kInstanceProperty = "_PRAVON_INSTANCE";
constexpr const char *kActivateMessage = "_PRAVON_ACTIVATE";
// Window managers put a client inside one or two frame windows; XmuClientWindow searches without
// limit, but a title lookup at start-up should not walk every subwindow of every program.
constexpr int kClientSearchDepth = 4;
// Titles and atom lists longer than this are not ours to compare (in 32-bit units).
constexpr long kPropertyLimit = 4096;
// EWMH source indication: the request comes from a pager-like tool acting for the user, so the
// window manager honours it instead of applying focus-stealing prevention.
constexpr long kSourcePager = 2;

struct TXFree {
  void operator()(void *data) const {
    if (data)
      XFree(data);
  }
};
template <class T> using TXOwned = std::unique_ptr<T, TXFree>;

// Windows of other programs can vanish while we look at them; an X error for this connection must
// not end the process (Xlib's default handler exits). Errors of other connections go on as before.
class TXErrorTrap {
public:
  explicit TXErrorTrap(Display *display)
      : FDisplay(display), FOuter(sActive), FPrevious(XSetErrorHandler(&Ignore)) {
    sActive = this;
  }
  ~TXErrorTrap() {
    XSync(FDisplay, False); // collect the errors of requests still under way while trapped
    sActive = FOuter;
    XSetErrorHandler(FPrevious);
  }
  TXErrorTrap(const TXErrorTrap &) = delete;
  TXErrorTrap &operator=(const TXErrorTrap &) = delete;

private:
  static int Ignore(Display *display, XErrorEvent *error) {
    for (TXErrorTrap *trap = sActive; trap; trap = trap->FOuter)
      if (trap->FDisplay == display)
        return 0;
    return sActive && sActive->FPrevious ? sActive->FPrevious(display, error) : 0;
  }

  Display *FDisplay;
  TXErrorTrap *FOuter;
  XErrorHandler FPrevious;
  static inline TXErrorTrap *sActive = nullptr;
};

struct TAtoms {
  Atom Utf8String, CompoundText, NetWmName, WmState, NetSupported, NetSupportingWmCheck, NetActiveWindow,
      Instance, Activate;
};

TAtoms InternAtoms(Display *display) {
  std::array<const char *, 9> names = {"UTF8_STRING",     "COMPOUND_TEXT",
                                       "_NET_WM_NAME",    "WM_STATE",
                                       "_NET_SUPPORTED",  "_NET_SUPPORTING_WM_CHECK",
                                       "_NET_ACTIVE_WINDOW", kInstanceProperty,
                                       kActivateMessage};
  std::array<Atom, 9> atoms{};
  XInternAtoms(display, const_cast<char **>(names.data()), static_cast<int>(names.size()), False, atoms.data());
  return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
}

struct TXProperty {
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0;
  TXOwned<unsigned char> Data;

  std::string_view Bytes() const {
    return Format == 8 ? std::string_view(reinterpret_cast<const char *>(Data.get()), Count) : std::string_view();
  }
  // Xlib hands 32-bit items over as longs, whatever the size of long.
  std::vector<unsigned long> Items() const {
    if (Format != 32)
      return {};
    const auto *items = reinterpret_cast<const unsigned long *>(Data.get());
    return std::vector<unsigned long>(items, items + Count);
  }
};

// The whole property, or nothing when it is missing, unreadable or longer than we care to read.
std::optional<TXProperty> GetProperty(Display *display, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, bytesAfter = 0;
  unsigned char *data = nullptr;
  const int status = XGetWindowProperty(display, window, name, 0, kPropertyLimit, False, AnyPropertyType, &type,
                                        &format, &count, &bytesAfter, &data);
  TXOwned<unsigned char> owned(data);
  if (status != Success || type == None || bytesAfter != 0)
    return std::nullopt;
  return TXProperty{type, format, count, std::move(owned)};
}

std::optional<unsigned long> GetFirstItem(Display *display, Window window, Atom name, Atom type) {
  const auto property = GetProperty(display, window, name);
  if (!property || property->Type != type)
    return std::nullopt;
  const auto items = property->Items();
  if (items.empty())
    return std::nullopt;
  return items.front();
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t code = 0, minimum = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size())
      return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// STRING properties are ISO 8859-1.
std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::optional<std::string> CompoundTextToUtf8(Display *display, const TXProperty &property) {
  XTextProperty text{property.Data.get(), property.Type, property.Format, property.Count};
  char **list = nullptr;
  int count = 0;
  const int status = Xutf8TextPropertyToTextList(display, &text, &list, &count);
  const std::unique_ptr<char *, decltype(&XFreeStringList)> owned(list, &XFreeStringList);
  // A positive status counts characters that could not be converted: such a title is not readable.
  if (status != Success || count != 1 || !list)
    return std::nullopt;
  return std::string(list[0]);
}

// The title as UTF-8, or nothing when the property holds no text we can read.
std::optional<std::string> DecodeTitle(Display *display, const TAtoms &atoms, const TXProperty &property) {
  if (property.Format != 8)
    return std::nullopt;
  const std::string_view bytes = property.Bytes();
  if (property.Type == atoms.Utf8String)
    return IsValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
  if (property.Type == XA_STRING)
    return Latin1ToUtf8(bytes);
  if (property.Type == atoms.CompoundText)
    return CompoundTextToUtf8(display, property);
  return std::nullopt;
}

// _NET_WM_NAME wins when it is readable; otherwise the old WM_NAME is the title.
std::optional<std::string> ReadTitle(Display *display, const TAtoms &atoms, Window window) {
  for (const Atom name : {atoms.NetWmName, Atom(XA_WM_NAME)}) {
    if (const auto property = GetProperty(display, window, name))
      if (auto title = DecodeTitle(display, atoms, *property))
        return title;
  }
  return std::nullopt;
}

std::vector<Window> Children(Display *display, Window window) {
  Window root = None, parent = None;
  Window *children = nullptr;
  unsigned int count = 0;
  const Status status = XQueryTree(display, window, &root, &parent, &children, &count);
  TXOwned<Window> owned(children);
  if (!status || !children)
    return {};
  return std::vector<Window>(children, children + count); // bottom to top
}

bool HasWmState(Display *display, const TAtoms &atoms, Window window) {
  const auto property = GetProperty(display, window, atoms.WmState);
  return property && property->Type == atoms.WmState;
}

std::optional<Window> FindClientBelow(Display *display, const TAtoms &atoms, Window window, int depth) {
  const std::vector<Window> children = Children(display, window);
  for (const Window child : children)
    if (HasWmState(display, atoms, child))
      return child;
  if (depth > 1)
    for (const Window child : children)
      if (const auto client = FindClientBelow(display, atoms, child, depth - 1))
        return client;
  return std::nullopt;
}

// A child of the root is a top-level window itself unless a window manager framed it: then the
// application's window is the one below that carries WM_STATE.
Window ClientWindow(Display *display, const TAtoms &atoms, Window rootChild) {
  if (HasWmState(display, atoms, rootChild))
    return rootChild;
  return FindClientBelow(display, atoms, rootChild, kClientSearchDepth).value_or(rootChild);
}

std::vector<Window> FindTitled(Display *display, const TAtoms &atoms, const std::string &title) {
  std::vector<Window> found;
  for (const Window child : Children(display, DefaultRootWindow(display))) {
    const Window client = ClientWindow(display, atoms, child);
    if (ReadTitle(display, atoms, client) == title)
      found.push_back(client);
  }
  return found;
}

// Only a live window manager handles _NET_ACTIVE_WINDOW; _NET_SUPPORTED stays behind on the root
// after one exits, so the check window must still exist and point to itself.
bool WindowManagerActivates(Display *display, const TAtoms &atoms) {
  const Window root = DefaultRootWindow(display);
  const auto check = GetFirstItem(display, root, atoms.NetSupportingWmCheck, XA_WINDOW);
  if (!check || GetFirstItem(display, *check, atoms.NetSupportingWmCheck, XA_WINDOW) != check)
    return false;
  const auto supported = GetProperty(display, root, atoms.NetSupported);
  if (!supported || supported->Type != XA_ATOM)
    return false;
  for (const unsigned long atom : supported->Items())
    if (atom == atoms.NetActiveWindow)
      return true;
  return false;
}

void SendClientMessage(Display *display, Window destination, Window about, Atom type, long eventMask,
                       std::array<long, 5> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (size_t i = 0; i < data.size(); ++i)
    event.xclient.data.l[i] = data[i];
  XSendEvent(display, destination, False, eventMask, &event);
}

// The X server's time now: the time stamp of a property change on a window of our own (the way
// a program without input events of its own learns it).
Time ServerTime(Display *display) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const Window window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWEventMask, &attributes);
  const Atom name = XInternAtom(display, kActivateMessage, False);
  const unsigned char nothing = 0;
  XChangeProperty(display, window, name, XA_ATOM, 32, PropModeAppend, &nothing, 0); // appends nothing
  XEvent event{};
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  return event.xproperty.time;
}

// Restores the window if it is minimised, raises it and gives it the focus.
void BringForward(Display *display, const TAtoms &atoms, Window window, bool windowManagerActivates) {
  if (windowManagerActivates) {
    // Mapping an iconic client asks its window manager to restore it (ICCCM); the activation
    // request restores it too under most managers, but not under all.
    if (GetFirstItem(display, window, atoms.WmState, atoms.WmState) == static_cast<unsigned long>(IconicState))
      XMapWindow(display, window);
    // With the time of the request: managers that weigh focus stealing compare it with the time
    // of the user's last action in the window that has the focus (CurrentTime, no time at all,
    // loses there under some managers).
    const long time = static_cast<long>(ServerTime(display));
    SendClientMessage(display, DefaultRootWindow(display), window, atoms.NetActiveWindow,
                      SubstructureRedirectMask | SubstructureNotifyMask, {kSourcePager, time, None, 0, 0});
  } else {
    XMapRaised(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
}

// Prefers a title window of ours: with several windows of that title, it is the one that can be
// asked to show its main window.
std::optional<Window> MainWindowOfOurs(Display *display, const TAtoms &atoms, const std::vector<Window> &titled,
                                       Window &titleWindow) {
  for (const Window window : titled)
    if (const auto main = GetFirstItem(display, window, atoms.Instance, XA_WINDOW)) {
      titleWindow = window;
      return main;
    }
  return std::nullopt;
}

} // namespace

bool ActivateRunningInstance(const std::string &title) {
  const TX11Display display = OpenX11Display();
  if (!display)
    return false;
  const TXErrorTrap trap(display.get());
  const TAtoms atoms = InternAtoms(display.get());
  const std::vector<Window> titled = FindTitled(display.get(), atoms, title);
  if (titled.empty())
    return false;

  const bool windowManagerActivates = WindowManagerActivates(display.get(), atoms);
  Window titleWindow = None;
  if (const auto mainWindow = MainWindowOfOurs(display.get(), atoms, titled, titleWindow)) {
    // Ours: the running instance shows its main window itself, and the main window is brought
    // forward from here as well in case that instance is held up in a modal loop. Its title window
    // is never mapped.
    SendClientMessage(display.get(), titleWindow, titleWindow, atoms.Activate, NoEventMask, {});
    BringForward(display.get(), atoms, *mainWindow, windowManagerActivates);
  } else {
    BringForward(display.get(), atoms, titled.back(), windowManagerActivates); // the topmost
  }
  XSync(display.get(), False);
  return true;
}

std::vector<unsigned long> FindTopLevelWindows(const std::string &title) {
  const TX11Display display = OpenX11Display();
  if (!display)
    return {};
  const TXErrorTrap trap(display.get());
  const std::vector<Window> found = FindTitled(display.get(), InternAtoms(display.get()), title);
  return {found.begin(), found.end()};
}

TInstanceReceiver::TInstanceReceiver(unsigned long titleWindow, unsigned long activateAtom,
                                     std::function<void()> onActivate)
    : FTitleWindow(titleWindow), FActivateAtom(activateAtom), FOnActivate(std::move(onActivate)) {
  if (QCoreApplication *application = QCoreApplication::instance())
    application->installNativeEventFilter(this);
}

TInstanceReceiver::~TInstanceReceiver() = default; // the base class uninstalls the filter

bool TInstanceReceiver::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t")
    return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) // the high bit marks sent events
    return false;
  const auto *clientMessage = static_cast<const xcb_client_message_event_t *>(message);
  if (clientMessage->window != FTitleWindow || clientMessage->type != FActivateAtom)
    return false;
  // Queued, so that showing the main window does not run inside the platform's event dispatch.
  QMetaObject::invokeMethod(&FCallbackContext, FOnActivate, Qt::QueuedConnection);
  return true;
}

std::unique_ptr<TInstanceReceiver> ListenForActivation(unsigned long titleWindow, unsigned long mainWindow,
                                                       std::function<void()> onActivate) {
  // Qt's own Xlib display shares its connection: the property request then reaches the server
  // after the request that created the title window, which may still sit in Qt's output buffer.
  Display *display = nullptr;
  TX11Display ownDisplay;
  if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    if (const auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>())
      display = x11->display();
  if (!display) {
    ownDisplay = OpenX11Display();
    display = ownDisplay.get();
  }
  if (!display)
    return std::make_unique<TInstanceReceiver>(titleWindow, None, std::move(onActivate));

  // The trap also sends the request on its way; a title window already gone must not end the program.
  const TXErrorTrap trap(display);
  const TAtoms atoms = InternAtoms(display);
  const unsigned long mainId = mainWindow;
  XChangeProperty(display, titleWindow, atoms.Instance, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&mainId), 1);
  return std::make_unique<TInstanceReceiver>(titleWindow, atoms.Activate, std::move(onActivate));
}
