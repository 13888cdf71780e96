// A caller's SSH connection, through libssh's server side: the key exchange, the
// authentication (password and keyboard-interactive, asked of an authenticator the front
// gives), one session channel with a shell, and then the channel's bytes as they are (no
// telnet layer: 0xFF is a byte like any other). The pty request names the terminal and its
// size; window changes are new sizes. Every other request (exec, subsystem, forwarding,
// agent, X11, a second channel) is refused. Waits are bounded and end early, as every
// connection's do, when a watched descriptor becomes readable.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/net/connection.h"
#include "host/net/ssh_host_keys.h"
#include "platform/result.h"

struct ssh_bind_struct;

namespace host {

// Algorithm lists (libssh's names, separated by commas) put in place of libssh's defaults;
// an empty one leaves the defaults. A list that starts with '+' adds its names to them.
struct SshAlgorithms {
  std::string keyExchange, ciphers, macs, hostKeys;
};

// The listener's side that every call shares: the host keys and the algorithms (libssh's
// ssh_bind), made once in the server before its callers' processes are forked.
class SshServer {
 public:
  static platform::Result<std::unique_ptr<SshServer>> Make(const std::vector<SshHostKey>& keys,
                                                           const SshAlgorithms& algorithms);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;
  ssh_bind_struct* bind() const { return bind_; }

 private:
  SshServer() = default;
  ssh_bind_struct* bind_ = nullptr;
};

// Who may log in: asked by the connection during the authentication, which counts no tries
// itself (the authenticator says when there were too many).
class SshAuthenticator {
 public:
  virtual ~SshAuthenticator() = default;
  // A user who logs in without a password (the guest); asked for the "none" method and when
  // keyboard-interactive starts.
  virtual bool Open(const std::string& user) = 0;
  enum class Verdict { kAccept, kReject, kEnd };
  // A password try (the password method, or the answer to keyboard-interactive's prompt).
  // kEnd: no more tries; the connection ends with `why`, which the client shows.
  virtual Verdict Password(const std::string& user, const std::string& password,
                           std::string& why) = 0;
};

class SshConnection : public Connection {
 public:
  // Takes over the accepted socket fd.
  SshConnection(int fd, const SshServer& server);
  ~SshConnection() override;

  enum class Opened { kReady, kEnded, kClosed, kTimeUp, kWoken, kFailed };
  // The key exchange, the authentication and the channel, until its shell has started
  // (kReady) or by `end` (kTimeUp). kEnded: the authenticator ended it (Password's kEnd, its
  // message sent); kWoken: a watched descriptor became readable; kFailed: the protocol failed
  // (error() says how).
  Opened Open(std::chrono::steady_clock::time_point end, SshAuthenticator& auth);
  // Ends a connection that has no shell yet, with a message the client shows.
  void Refuse(const std::string& why);
  std::string error() const;

  // The user the authentication accepted; the terminal type of the pty request, if any.
  const std::string& user() const;
  const std::optional<std::string>& terminalType() const;
  // Where each request refused is told, in words ("an exec request"), as it is refused.
  void LogRefusals(std::function<void(const std::string&)> log);

  std::optional<std::pair<int, int>> size() const override;
  bool TakeSizeChange() override;
  bool Write(std::string_view bytes) override;

  // TransferLink: the channel is 8-bit clean as it is.
  bool EnterBinary(std::chrono::milliseconds) override { return !closed(); }
  void LeaveBinary() override {}
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override;

  struct State;  // libssh's session and channel, and what their callbacks learnt

 protected:
  void Absorb(std::span<const std::uint8_t> bytes) override;
  std::ptrdiff_t ReadBytes(std::uint8_t* buffer, std::size_t size) override;
  std::ptrdiff_t WriteBytes(const std::uint8_t* bytes, std::size_t size) override;
  bool Buffered() const override;
  short WriteEvents() const override;

 private:
  enum class Waited { kReady, kTimeUp, kWoken };
  // Waits for the socket (and, with `watch`, the watched descriptors) up to `end`.
  Waited WaitForSession(std::chrono::steady_clock::time_point end, bool watch = true);
  bool HoldsOutput();
  // libssh's disconnect, after what it holds has gone out (see the definition).
  void Disconnect();
  // Waits until libssh has sent what it holds, up to `wait`; false (and closed) if it could not.
  bool Flush(std::chrono::milliseconds wait);

  const SshServer& server_;
  std::unique_ptr<State> s_;
  int keep_ = -1;  // a second descriptor of the socket, for the close after libssh's
};

}  // namespace host
