#include "support/NoShapeXProxy.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::string SocketFolder = "/tmp/.X11-unix";
constexpr int FirstDisplayNumber = 150;
constexpr int LastDisplayNumber = 399;
// Reading from one side stops while this much waits for the other side, so a
// client that does not read cannot make the relay grow without bound.
constexpr std::size_t BacklogLimit = std::size_t{1} << 20;
constexpr std::size_t MaxFdsPerMessage = 16;
constexpr std::uint8_t QueryExtensionOpcode = 98;
constexpr std::uint8_t ReplyType = 1;
constexpr std::uint8_t GenericEventType = 35; // the only event longer than 32 bytes
constexpr std::size_t UnknownSize = std::numeric_limits<std::size_t>::max();

class TFd {
public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  TFd(TFd &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd &operator=(TFd &&other) noexcept {
    if (this != &other) {
      Reset();
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }
  ~TFd() { Reset(); }
  int get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  void Reset() {
    if (FFd >= 0)
      ::close(FFd);
    FFd = -1;
  }

private:
  int FFd = -1;
};

std::size_t Pad4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The number of a local display name: ":99", ":99.0", "unix:99".
int ParseDisplayNumber(const std::string &name) {
  const auto colon = name.rfind(':');
  if (colon == std::string::npos || (colon != 0 && name.compare(0, colon, "unix") != 0))
    throw std::runtime_error("not a local X display: \"" + name + "\"");
  const std::string rest = name.substr(colon + 1);
  const auto digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || rest.empty() || (digits != std::string::npos && rest[digits] != '.'))
    throw std::runtime_error("not a local X display: \"" + name + "\"");
  return std::stoi(rest.substr(0, digits));
}

std::string SocketPath(int displayNumber) { return SocketFolder + "/X" + std::to_string(displayNumber); }

// libxcb on Linux tries the abstract socket of the same name before the file.
std::pair<sockaddr_un, socklen_t> UnixAddress(const std::string &path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset + 1 > sizeof(address.sun_path))
    throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const std::size_t length = offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1);
  return {address, static_cast<socklen_t>(length)};
}

TFd ConnectUnix(const std::string &path, bool abstract) {
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto [address, length] = UnixAddress(path, abstract);
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), length) != 0)
    return {};
  // Only now: a blocking connect needs no second look at the result.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  return fd;
}

TFd ConnectToServer(int displayNumber) {
  TFd fd = ConnectUnix(SocketPath(displayNumber), false);
  return fd ? std::move(fd) : ConnectUnix(SocketPath(displayNumber), true);
}

// ---- Authorisation ----------------------------------------------------------

struct TCookie {
  std::string Name, Data;
};

// The MIT-MAGIC-COOKIE-1 entry for a local display in the authority file, in
// the file's own format: a 16-bit family, then address, number, name and
// data, each a big-endian 16-bit length and its bytes.
std::optional<TCookie> FindCookie(int displayNumber) {
  const char *file = std::getenv("XAUTHORITY");
  const char *home = std::getenv("HOME");
  const std::string path = file ? file : (home ? std::string(home) + "/.Xauthority" : std::string());
  std::ifstream in(path, std::ios::binary);
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  const auto read16 = [&](unsigned &value) {
    unsigned char bytes[2];
    if (!in.read(reinterpret_cast<char *>(bytes), 2))
      return false;
    value = (unsigned{bytes[0]} << 8) | bytes[1];
    return true;
  };
  const auto readField = [&](std::string &field) {
    unsigned length = 0;
    if (!read16(length))
      return false;
    field.resize(length);
    return length == 0 || static_cast<bool>(in.read(field.data(), length));
  };
  constexpr unsigned FamilyLocal = 256, FamilyWild = 65535;
  unsigned family = 0;
  std::string address, number, name, data;
  while (in && read16(family) && readField(address) && readField(number) && readField(name) && readField(data)) {
    const bool thisHost = (family == FamilyLocal && address == host) || family == FamilyWild;
    const bool thisDisplay = number.empty() || number == std::to_string(displayNumber);
    if (thisHost && thisDisplay && name == "MIT-MAGIC-COOKIE-1")
      return TCookie{name, data};
  }
  return std::nullopt;
}

// ---- The two byte streams of a connection --------------------------------------

// What both directions of one connection share: the client's byte order, and
// the sequence numbers of the QueryExtension requests for SHAPE whose replies
// are still to come.
struct TConnectionState {
  bool LittleEndian = true;
  std::set<std::uint16_t> ShapeQueries;

  std::uint32_t Get16(std::string_view bytes, std::size_t at) const {
    const auto b0 = static_cast<std::uint8_t>(bytes[at]), b1 = static_cast<std::uint8_t>(bytes[at + 1]);
    return LittleEndian ? (b0 | b1 << 8) : (b0 << 8 | b1);
  }
  std::uint32_t Get32(std::string_view bytes, std::size_t at) const {
    const std::uint32_t low = Get16(bytes, at), high = Get16(bytes, at + 2);
    return LittleEndian ? (low | high << 16) : (low << 16 | high);
  }
  void Put16(std::string &bytes, std::size_t at, std::size_t value) const {
    const auto b0 = static_cast<char>(value & 0xFF), b1 = static_cast<char>((value >> 8) & 0xFF);
    bytes[at] = LittleEndian ? b0 : b1;
    bytes[at + 1] = LittleEndian ? b1 : b0;
  }
};

// Splits one direction of the byte stream into messages, just far enough to
// see where each ends; a message is held back whole only when it may need an
// edit, everything else streams through as it arrives.
class TMessageStream {
public:
  virtual ~TMessageStream() = default;

  void Feed(const char *data, std::size_t size, std::string &out) {
    FPending.append(data, size);
    std::size_t at = 0;
    while (at < FPending.size()) {
      if (FRemaining > 0) {
        const std::size_t count = std::min(FRemaining, FPending.size() - at);
        out.append(FPending, at, count);
        at += count;
        if (FRemaining != UnknownSize)
          FRemaining -= count;
        continue;
      }
      const std::string_view front(FPending.data() + at, FPending.size() - at);
      const TShape shape = Examine(front);
      if (shape.Size == 0 || (shape.Whole && front.size() < shape.Size))
        break; // the rest of it has not arrived yet
      if (shape.Size == UnknownSize) {
        FRemaining = UnknownSize; // a stream it cannot follow passes untouched
        continue;
      }
      if (shape.Whole) {
        std::string message(front.substr(0, shape.Size));
        Taken(message);
        out += message;
        at += shape.Size;
      } else {
        std::string head(front.substr(0, std::min(front.size(), shape.Size))); // at least its header
        Taken(head);
        FRemaining = shape.Size;
      }
    }
    FPending.erase(0, at);
  }

protected:
  struct TShape {
    std::size_t Size = 0; // 0: more bytes are needed to tell; UnknownSize: stop parsing
    bool Whole = false;   // Taken() must see the whole message
  };
  // The message at the front of the stream; looks without changing anything.
  virtual TShape Examine(std::string_view front) const = 0;
  // Called once for each message: the whole of it when Examine asked for it
  // (it may edit it), else its start.
  virtual void Taken(std::string &message) = 0;

private:
  std::string FPending;
  std::size_t FRemaining = 0;
};

// Client to server: the connection setup, then requests.
class TRequestStream : public TMessageStream {
public:
  TRequestStream(TConnectionState &state, std::optional<TCookie> cookie)
      : FState(state), FCookie(std::move(cookie)) {}

protected:
  TShape Examine(std::string_view front) const override {
    if (!FSetupSeen) {
      if (front.size() < 12)
        return {};
      if (front[0] != 'l' && front[0] != 'B')
        return {UnknownSize, false};
      TConnectionState order;
      order.LittleEndian = front[0] == 'l';
      return {12 + Pad4(order.Get16(front, 6)) + Pad4(order.Get16(front, 8)), true};
    }
    if (front.size() < 4)
      return {};
    std::size_t units = FState.Get16(front, 2);
    if (units == 0) { // BIG-REQUESTS: the length follows in 32 bits
      if (front.size() < 8)
        return {};
      units = FState.Get32(front, 4);
      if (units < 2)
        return {UnknownSize, false};
    }
    return {4 * units, static_cast<std::uint8_t>(front[0]) == QueryExtensionOpcode};
  }

  void Taken(std::string &message) override {
    if (!FSetupSeen) {
      FSetupSeen = true;
      FState.LittleEndian = message[0] == 'l';
      if (FCookie)
        message = WithCookie(message);
      return;
    }
    ++FSequence;
    if (static_cast<std::uint8_t>(message[0]) != QueryExtensionOpcode || message.size() < 8)
      return;
    const std::size_t nameLength = FState.Get16(message, 4);
    if (8 + nameLength <= message.size() && std::string_view(message).substr(8, nameLength) == "SHAPE")
      FState.ShapeQueries.insert(static_cast<std::uint16_t>(FSequence));
  }

private:
  // The setup request with the real server's cookie in place of the client's.
  std::string WithCookie(const std::string &setup) const {
    std::string out = setup.substr(0, 12);
    FState.Put16(out, 6, FCookie->Name.size());
    FState.Put16(out, 8, FCookie->Data.size());
    for (const std::string *field : {&FCookie->Name, &FCookie->Data}) {
      out += *field;
      out.append(Pad4(field->size()) - field->size(), '\0');
    }
    return out;
  }

  TConnectionState &FState;
  const std::optional<TCookie> FCookie;
  bool FSetupSeen = false;
  std::uint32_t FSequence = 0;
};

// Server to client: the setup reply, then 32-byte events and errors and
// replies of 32 bytes and more.
class TReplyStream : public TMessageStream {
public:
  explicit TReplyStream(TConnectionState &state) : FState(state) {}

protected:
  TShape Examine(std::string_view front) const override {
    if (FUnparsed)
      return {UnknownSize, false};
    if (!FSetupSeen)
      return front.size() < 8 ? TShape{} : TShape{8 + 4 * std::size_t{FState.Get16(front, 6)}, false};
    if (front.size() < 32)
      return {};
    const auto type = static_cast<std::uint8_t>(front[0]);
    if (type != ReplyType && type != GenericEventType)
      return {32, false};
    const bool shapeReply = type == ReplyType && FState.ShapeQueries.count(
                                                      static_cast<std::uint16_t>(FState.Get16(front, 2))) != 0;
    return {32 + 4 * std::size_t{FState.Get32(front, 4)}, shapeReply};
  }

  void Taken(std::string &message) override {
    if (!FSetupSeen) {
      FSetupSeen = true;
      FUnparsed = message[0] != 1; // refused, or a further authentication round
      return;
    }
    if (static_cast<std::uint8_t>(message[0]) != ReplyType)
      return;
    if (FState.ShapeQueries.erase(static_cast<std::uint16_t>(FState.Get16(message, 2))) != 0)
      std::memset(&message[8], 0, 4); // present, major opcode, first event, first error
  }

private:
  TConnectionState &FState;
  bool FSetupSeen = false;
  bool FUnparsed = false;
};

// ---- Relaying ---------------------------------------------------------------------

// Bytes and passed file descriptors read from one socket, waiting to be
// written to the other.
struct TDirection {
  std::unique_ptr<TMessageStream> Stream;
  std::string Out;
  std::deque<TFd> Fds;
};

// Reads what is there; false when the socket closed or failed.
bool ReadInto(int fd, TDirection &direction) {
  char buffer[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxFdsPerMessage)];
  iovec io{buffer, sizeof(buffer)};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t count = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  if (count < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
      continue;
    const std::size_t fds = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < fds; ++i) {
      int passed = -1;
      std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      direction.Fds.emplace_back(passed);
    }
  }
  if (count == 0)
    return false;
  direction.Stream->Feed(buffer, static_cast<std::size_t>(count), direction.Out);
  return true;
}

// Writes what the socket takes, passing the waiting descriptors along with
// the first bytes (they then reach the peer no later than the message that
// refers to them); false when the socket failed.
bool WriteFrom(int fd, TDirection &direction) {
  if (direction.Out.empty())
    return true;
  iovec io{direction.Out.data(), direction.Out.size()};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxFdsPerMessage)];
  const std::size_t fds = std::min(direction.Fds.size(), MaxFdsPerMessage);
  if (fds > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds);
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds);
    for (std::size_t i = 0; i < fds; ++i) {
      const int passed = direction.Fds[i].get();
      std::memcpy(CMSG_DATA(header) + i * sizeof(int), &passed, sizeof(int));
    }
  }
  const ssize_t count = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (count < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  direction.Out.erase(0, static_cast<std::size_t>(count));
  direction.Fds.erase(direction.Fds.begin(), direction.Fds.begin() + static_cast<std::ptrdiff_t>(fds));
  return true;
}

// One client's connection and the relay's own connection to the real server.
class TRelay {
public:
  TRelay(TFd client, TFd server, std::optional<TCookie> cookie)
      : FClient(std::move(client)), FServer(std::move(server)) {
    FToServer.Stream = std::make_unique<TRequestStream>(FState, std::move(cookie));
    FToClient.Stream = std::make_unique<TReplyStream>(FState);
  }

  void AddPollEntries(std::vector<pollfd> &entries) const {
    entries.push_back(Entry(FClient, FToServer, FToClient));
    entries.push_back(Entry(FServer, FToClient, FToServer));
  }

  // Moves what the two entries report ready; false when the connection ended.
  bool Service(const pollfd &client, const pollfd &server) {
    const short readable = POLLIN | POLLHUP | POLLERR;
    if (((client.revents & readable) && !ReadInto(FClient.get(), FToServer)) ||
        ((server.revents & readable) && !ReadInto(FServer.get(), FToClient))) {
      // One side is gone: hand the other what was already on its way.
      WriteFrom(FServer.get(), FToServer);
      WriteFrom(FClient.get(), FToClient);
      return false;
    }
    return WriteFrom(FClient.get(), FToClient) && WriteFrom(FServer.get(), FToServer);
  }

private:
  static pollfd Entry(const TFd &fd, const TDirection &readInto, const TDirection &writeFrom) {
    short events = 0;
    if (readInto.Out.size() < BacklogLimit)
      events |= POLLIN;
    if (!writeFrom.Out.empty())
      events |= POLLOUT;
    return pollfd{fd.get(), events, 0};
  }

  TFd FClient, FServer;
  TConnectionState FState;
  TDirection FToServer, FToClient;
};

// The relay's display: the abstract socket of the display's name alone, which
// libxcb tries before the socket file. Binding it claims the number (a server
// or another relay that has it makes the bind fail), and it goes with the
// process: nothing is made in the shared /tmp, and a crash leaves nothing.
class TListener {
public:
  TListener() {
    for (int number = FirstDisplayNumber; number <= LastDisplayNumber; ++number)
      if (Listen(number))
        return;
    throw std::runtime_error("no free X display number for the relay");
  }

  int Number() const { return FNumber; }
  const std::vector<TFd> &Sockets() const { return FSockets; }

private:
  bool Listen(int number) {
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto [address, length] = UnixAddress(SocketPath(number), true);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
        ::listen(fd.get(), 16) != 0)
      return false;
    FNumber = number;
    FSockets.push_back(std::move(fd));
    return true;
  }

  int FNumber = -1;
  std::vector<TFd> FSockets;
};

TFd MakeWakePipe(TFd &writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe for the relay");
  writeEnd = TFd(fds[1]);
  return TFd(fds[0]);
}

} // namespace

// ---- The relay's thread ------------------------------------------------------------

class TNoShapeXProxy::TImpl {
public:
  explicit TImpl(const std::string &realDisplay)
      : FRealNumber(ParseDisplayNumber(realDisplay)), FCookie(FindCookie(FRealNumber)),
        FDisplayName(":" + std::to_string(FListener.Number())), FWakeRead(MakeWakePipe(FWakeWrite)),
        FThread([this] { Run(); }) {}

  ~TImpl() {
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(FWakeWrite.get(), &stop, 1);
    FThread.join();
  }

  const std::string &DisplayName() const { return FDisplayName; }

private:
  void Run() {
    for (;;) {
      std::vector<pollfd> entries{{FWakeRead.get(), POLLIN, 0}};
      for (const TFd &socket : FListener.Sockets())
        entries.push_back({socket.get(), POLLIN, 0});
      const std::size_t firstRelay = entries.size();
      for (const auto &relay : FRelays)
        relay->AddPollEntries(entries);
      if (::poll(entries.data(), entries.size(), -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (entries[0].revents != 0)
        return;
      std::vector<std::unique_ptr<TRelay>> open;
      for (std::size_t i = 0; i < FRelays.size(); ++i)
        if (FRelays[i]->Service(entries[firstRelay + 2 * i], entries[firstRelay + 2 * i + 1]))
          open.push_back(std::move(FRelays[i]));
      FRelays = std::move(open);
      for (std::size_t i = 1; i < firstRelay; ++i)
        if (entries[i].revents & POLLIN)
          Accept(entries[i].fd);
    }
  }

  void Accept(int listener) {
    TFd client(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client)
      return;
    TFd server = ConnectToServer(FRealNumber);
    if (server) // else the client sees its connection closed, as with no server
      FRelays.push_back(std::make_unique<TRelay>(std::move(client), std::move(server), FCookie));
  }

  const int FRealNumber;
  const std::optional<TCookie> FCookie;
  TListener FListener;
  const std::string FDisplayName;
  TFd FWakeWrite;
  TFd FWakeRead;
  std::vector<std::unique_ptr<TRelay>> FRelays; // the thread's alone
  std::thread FThread;                          // last: starts when all else is ready
};

TNoShapeXProxy::TNoShapeXProxy(const std::string &realDisplay) : FImpl(std::make_unique<TImpl>(realDisplay)) {}

TNoShapeXProxy::~TNoShapeXProxy() = default;

const std::string &TNoShapeXProxy::DisplayName() const { return FImpl->DisplayName(); }
