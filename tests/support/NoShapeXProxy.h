#pragma once
// An X server without the SHAPE extension, for tests: Xvfb cannot switch SHAPE
// off, so this relay stands between the clients and the real server and
// answers every QueryExtension for "SHAPE" with "not present". Everything
// else passes unchanged, file descriptors passed along with the bytes
// included.
//
// It listens as display :N (the first free N from 150 upward) on the abstract
// Unix socket of that display only (no file in /tmp), and opens for each
// client a connection of its own to the real server. Where the real server
// wants an authorisation cookie, the relay presents the one for the real
// display from $XAUTHORITY (or ~/.Xauthority), since no cookie exists for
// its own display number.

#include <memory>
#include <string>

class TNoShapeXProxy {
public:
  // Starts relaying to the server named like $DISPLAY (":99", ":99.0",
  // "unix:99"); throws std::runtime_error when it cannot.
  explicit TNoShapeXProxy(const std::string &realDisplay);
  ~TNoShapeXProxy(); // closes every connection and removes the socket
  TNoShapeXProxy(const TNoShapeXProxy &) = delete;
  TNoShapeXProxy &operator=(const TNoShapeXProxy &) = delete;

  // The name for $DISPLAY of the relayed server, ":N".
  const std::string &DisplayName() const;

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
