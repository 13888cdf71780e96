#include "host/net/ssh_connection.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// What a pty request or a window change may say: a size beyond this is no terminal's.
constexpr int kMaxSide = 999;

std::optional<std::pair<int, int>> SizeOf(int columns, int rows) {
  if (columns <= 0 || rows <= 0 || columns > kMaxSide || rows > kMaxSide) return std::nullopt;
  return std::pair{columns, rows};
}

}  // namespace

struct SshConnection::State {
  ssh_session session = nullptr;
  ssh_channel channel = nullptr;
  SshAuthenticator* auth = nullptr;
  ssh_server_callbacks_struct serverCallbacks{};
  ssh_channel_callbacks_struct channelCallbacks{};
  bool authenticated = false;
  bool shell = false;
  bool ended = false;  // the authenticator said no more
  std::string why;     // and why
  std::string user;
  std::string interactiveUser;  // of a keyboard-interactive prompt not yet answered
  std::optional<std::string> terminalType;
  std::optional<std::pair<int, int>> size;
  bool sizeChanged = false;
  bool sizeUnseen = false;  // a new size that no Poll has reported yet
  bool holding = false;     // libssh holds output the socket has not taken
  bool broken = false;
  std::function<void(const std::string&)> log;

  void Refusal(const std::string& what) {
    if (log) log("refused " + what);
  }

  // One try of a password: the authenticator's verdict as libssh's answer.
  int Try(const std::string& name, const std::string& password) {
    if (authenticated || ended) return SSH_AUTH_DENIED;
    switch (auth->Password(name, password, why)) {
      case SshAuthenticator::Verdict::kAccept:
        authenticated = true;
        user = name;
        return SSH_AUTH_SUCCESS;
      case SshAuthenticator::Verdict::kEnd:
        ended = true;
        return SSH_AUTH_DENIED;
      case SshAuthenticator::Verdict::kReject:
        break;
    }
    return SSH_AUTH_DENIED;
  }

  int OnNone(const char* name) {
    if (authenticated || ended || !auth->Open(name)) return SSH_AUTH_DENIED;
    authenticated = true;
    user = name;
    return SSH_AUTH_SUCCESS;
  }

  // Keyboard-interactive, which libssh's callbacks do not offer: one prompt for the
  // password (none for the guest), its answer a try as a password is.
  int OnMessage(ssh_message m) {
    if (ssh_message_type(m) != SSH_REQUEST_AUTH ||
        ssh_message_subtype(m) != SSH_AUTH_METHOD_INTERACTIVE)
      return Refused(m);
    if (authenticated || ended) return 1;
    if (!ssh_message_auth_kbdint_is_response(m)) {
      const char* name = ssh_message_auth_user(m);
      interactiveUser = name ? name : "";
      if (auth->Open(interactiveUser)) {
        authenticated = true;
        user = interactiveUser;
        ssh_message_auth_reply_success(m, 0);
        return 0;
      }
      const char* prompts[] = {"Password: "};
      char echo[] = {0};
      ssh_message_auth_interactive_request(m, "", "", 1, prompts, echo);
      return 0;
    }
    const char* answer = ssh_userauth_kbdint_getnanswers(session) == 1
                             ? ssh_userauth_kbdint_getanswer(session, 0)
                             : nullptr;
    if (Try(interactiveUser, answer ? answer : "") != SSH_AUTH_SUCCESS) return 1;
    ssh_message_auth_reply_success(m, 0);
    return 0;
  }

  // Any other request gets libssh's default answer: a refusal (a service request, the
  // start of the authentication, is accepted).
  int Refused(ssh_message m) {
    const int type = ssh_message_type(m), subtype = ssh_message_subtype(m);
    if (type == SSH_REQUEST_CHANNEL_OPEN)
      Refusal("a channel other than the session's");
    else if (type == SSH_REQUEST_GLOBAL)
      Refusal("a global request (port forwarding)");
    else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_X11)
      Refusal("X11 forwarding");
    return 1;
  }

  ssh_channel OnSessionChannel() {
    if (!authenticated || channel) {
      Refusal(channel ? "a second session channel" : "a channel before the login");
      return nullptr;
    }
    channel = ssh_channel_new(session);
    if (!channel) return nullptr;
    ssh_set_channel_callbacks(channel, &channelCallbacks);
    return channel;
  }

  int OnPty(const char* term, int columns, int rows) {
    if (shell) return -1;
    terminalType = term ? std::string(term) : std::string();
    size = SizeOf(columns, rows);
    return 0;
  }

  int OnWindowChange(int columns, int rows) {
    if (const auto s = SizeOf(columns, rows)) {
      size = s;
      sizeChanged = sizeUnseen = true;
    }
    return 0;
  }

  int OnShell() {
    if (shell) return -1;
    shell = true;
    return 0;
  }

  int Refuse(const char* what) {
    Refusal(what);
    return -1;
  }
};

namespace {

using State = SshConnection::State;

State& Of(void* userdata) { return *static_cast<State*>(userdata); }

void SetUpCallbacks(State& s) {
  s.serverCallbacks.userdata = &s;
  s.serverCallbacks.auth_password_function = [](ssh_session, const char* user, const char* password,
                                                void* d) {
    return Of(d).Try(user ? user : "", password ? password : "");
  };
  s.serverCallbacks.auth_none_function = [](ssh_session, const char* user, void* d) {
    return Of(d).OnNone(user ? user : "");
  };
  s.serverCallbacks.channel_open_request_session_function = [](ssh_session, void* d) {
    return Of(d).OnSessionChannel();
  };
  ssh_callbacks_init(&s.serverCallbacks);

  s.channelCallbacks.userdata = &s;
  s.channelCallbacks.channel_pty_request_function = [](ssh_session, ssh_channel, const char* term,
                                                       int w, int h, int, int,
                                                       void* d) { return Of(d).OnPty(term, w, h); };
  s.channelCallbacks.channel_shell_request_function = [](ssh_session, ssh_channel, void* d) {
    return Of(d).OnShell();
  };
  s.channelCallbacks.channel_pty_window_change_function = [](ssh_session, ssh_channel, int w, int h,
                                                             int, int, void* d) {
    return Of(d).OnWindowChange(w, h);
  };
  s.channelCallbacks.channel_exec_request_function = [](ssh_session, ssh_channel, const char*,
                                                        void* d) {
    return Of(d).Refuse("an exec request");
  };
  s.channelCallbacks.channel_subsystem_request_function = [](ssh_session, ssh_channel,
                                                             const char* name, void* d) {
    return Of(d).Refuse(name && std::strcmp(name, "sftp") == 0 ? "the sftp subsystem"
                                                               : "a subsystem request");
  };
  s.channelCallbacks.channel_env_request_function = [](ssh_session, ssh_channel, const char*,
                                                       const char*, void*) {
    return -1;  // the host takes nothing from the caller's environment
  };
  s.channelCallbacks.channel_auth_agent_req_function = [](ssh_session, ssh_channel, void* d) {
    Of(d).Refusal("agent forwarding");
  };
  ssh_callbacks_init(&s.channelCallbacks);
}

// What libssh 0.10's server offers when nothing is set (its KEXINIT), the lists a "+NAMES"
// setting adds to; libssh's own options take whole lists only. The host key algorithms are
// offered as far as the server has keys for them.
constexpr char kDefaultKeyExchange[] =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp521,diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256";
constexpr char kDefaultCiphers[] =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,"
    "aes192-ctr,aes128-ctr";
constexpr char kDefaultMacs[] =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";
constexpr char kDefaultHostKeys[] =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,"
    "rsa-sha2-256";

// Sets one algorithm list (option, and `second` too when given: the two directions).
bool SetAlgorithms(ssh_bind bind, const std::string& list, const char* defaults,
                   ssh_bind_options_e option, std::optional<ssh_bind_options_e> second = {}) {
  if (list.empty()) return true;
  const std::string whole = list[0] == '+' ? defaults + ("," + list.substr(1)) : list;
  if (ssh_bind_options_set(bind, option, whole.c_str()) != SSH_OK) return false;
  return !second || ssh_bind_options_set(bind, *second, whole.c_str()) == SSH_OK;
}

}  // namespace

platform::Result<std::unique_ptr<SshServer>> SshServer::Make(const std::vector<SshHostKey>& keys,
                                                             const SshAlgorithms& algorithms) {
  std::unique_ptr<SshServer> server(new SshServer());
  server->bind_ = ssh_bind_new();
  if (!server->bind_) return platform::Failure{"libssh cannot make its server's state"};
  ssh_bind b = server->bind_;
  // Nothing from the system's libssh server configuration: the host's settings alone.
  bool no = false;
  ssh_bind_options_set(b, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
  for (const SshHostKey& k : keys) {
    // The bind takes over the key it is given: a copy of the one described.
    ssh_key copy = ssh_key_dup(k.key.get());
    if (!copy || ssh_bind_options_set(b, SSH_BIND_OPTIONS_IMPORT_KEY, copy) != SSH_OK) {
      if (copy) ssh_key_free(copy);
      return platform::Failure{k.path + ": libssh does not take this host key"};
    }
  }
  const struct {
    const char* setting;
    const std::string& list;
    const char* defaults;
    ssh_bind_options_e option;
    std::optional<ssh_bind_options_e> second;
  } lists[] = {
      {"ssh key exchange", algorithms.keyExchange, kDefaultKeyExchange,
       SSH_BIND_OPTIONS_KEY_EXCHANGE, std::nullopt},
      {"ssh ciphers", algorithms.ciphers, kDefaultCiphers, SSH_BIND_OPTIONS_CIPHERS_C_S,
       SSH_BIND_OPTIONS_CIPHERS_S_C},
      {"ssh macs", algorithms.macs, kDefaultMacs, SSH_BIND_OPTIONS_HMAC_C_S,
       SSH_BIND_OPTIONS_HMAC_S_C},
      {"ssh host key algorithms", algorithms.hostKeys, kDefaultHostKeys,
       SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, std::nullopt},
  };
  for (const auto& l : lists)
    if (!SetAlgorithms(b, l.list, l.defaults, l.option, l.second))
      return platform::Failure{"'" + std::string(l.setting) + " = " + l.list +
                               "': libssh takes none of these names"};
  return server;
}

SshServer::~SshServer() {
  if (bind_) ssh_bind_free(bind_);
}

SshConnection::SshConnection(int fd, const SshServer& server)
    : Connection(fd, fd), server_(server), s_(std::make_unique<State>()) {
  keep_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  SetUpCallbacks(*s_);
}

// The channel ends as a shell's does (exit status 0, end of data, close) and the client,
// which then has no channel left, closes the connection: up to 1 s for that, so that it reads
// the last text and ends cleanly. As for telnet, the host then ends its side and reads what
// still comes (up to the client's close or 1 s).
SshConnection::~SshConnection() {
  State& s = *s_;
  if (s.channel) {
    if (ssh_channel_is_open(s.channel) && !closed()) {
      ssh_channel_request_send_exit_status(s.channel, 0);
      ssh_channel_send_eof(s.channel);
      ssh_channel_close(s.channel);
      const auto end = Clock::now() + std::chrono::milliseconds(1000);
      while (!(ssh_get_status(s.session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) &&
             WaitForSession(end, false) == Waited::kReady)
        if (ssh_execute_message_callbacks(s.session) != SSH_OK) break;
    }
    ssh_channel_free(s.channel);
  }
  if (s.session) {
    if (ssh_get_status(s.session) & (SSH_CLOSED | SSH_CLOSED_ERROR))
      ssh_silent_disconnect(s.session);
    else
      Disconnect();
    ssh_free(s.session);
  } else if (in_ >= 0) {
    close(in_);
  }
  if (keep_ < 0) return;
  EndAndDrain(keep_);
  close(keep_);
}

SshConnection::Waited SshConnection::WaitForSession(Clock::time_point end, bool watch) {
  const bool writing = HoldsOutput();
  std::vector<pollfd> fds{{in_, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0}};
  if (watch)
    for (int w : watched()) fds.push_back({w, POLLIN, 0});
  for (;;) {
    const int left = MillisecondsLeft(end);
    if (left <= 0) return Waited::kTimeUp;
    const int r = poll(fds.data(), fds.size(), left);
    if (r < 0 && errno == EINTR) continue;  // a signal's handler wrote to a watched pipe
    if (r <= 0) return Waited::kTimeUp;
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) return Waited::kWoken;
    return Waited::kReady;
  }
}

SshConnection::Opened SshConnection::Open(Clock::time_point end, SshAuthenticator& auth) {
  State& s = *s_;
  s.auth = &auth;
  s.session = ssh_new();
  if (!s.session) return Opened::kFailed;
  if (ssh_bind_accept_fd(server_.bind(), s.session, in_) != SSH_OK) return Opened::kFailed;
  ssh_set_blocking(s.session, 0);
  ssh_set_server_callbacks(s.session, &s.serverCallbacks);
  ssh_set_message_callback(
      s.session, [](ssh_session, ssh_message m, void* d) { return Of(d).OnMessage(m); }, &s);
  ssh_set_auth_methods(s.session, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
  for (;;) {
    const int rc = ssh_handle_key_exchange(s.session);
    if (rc == SSH_OK) break;
    if (rc != SSH_AGAIN)
      return ssh_get_status(s.session) & SSH_CLOSED ? Opened::kClosed : Opened::kFailed;
    const Waited w = WaitForSession(end);
    if (w == Waited::kTimeUp) return Opened::kTimeUp;
    if (w == Waited::kWoken) return Opened::kWoken;
  }
  for (;;) {
    if (ssh_execute_message_callbacks(s.session) != SSH_OK) return Opened::kFailed;
    if (s.ended) {
      Refuse(s.why);
      return Opened::kEnded;
    }
    const int status = ssh_get_status(s.session);
    if (status & SSH_CLOSED_ERROR) return Opened::kFailed;
    if (status & SSH_CLOSED) return Opened::kClosed;
    if (s.shell) return Opened::kReady;
    if (s.channel && !ssh_channel_is_open(s.channel)) return Opened::kClosed;
    const Waited w = WaitForSession(end);
    if (w == Waited::kTimeUp) return Opened::kTimeUp;
    if (w == Waited::kWoken) return Opened::kWoken;
  }
}

void SshConnection::Refuse(const std::string& why) {
  State& s = *s_;
  if (!s.session) return;
  if (!why.empty()) ssh_session_set_disconnect_message(s.session, why.c_str());
  Disconnect();
  MarkClosed();
}

// libssh writes a packet at once only when a poll of its own has found room in the socket
// since its last write, and its disconnect closes the socket right after. So what it holds
// (the answer to the last try, say) goes out first, then a poll of its own finds room, or the
// disconnect and its message may never leave. Within a second.
void SshConnection::Disconnect() {
  constexpr int kWaitMs = 1000;
  (void)ssh_blocking_flush(s_->session, kWaitMs);
  pollfd p{in_, POLLOUT, 0};
  (void)poll(&p, 1, kWaitMs);  // room in the socket, for libssh's own poll to find
  ssh_execute_message_callbacks(s_->session);
  ssh_disconnect(s_->session);
}

std::string SshConnection::error() const {
  const char* e = s_->session ? ssh_get_error(s_->session) : nullptr;
  return e && *e ? e : "no session";
}

const std::string& SshConnection::user() const { return s_->user; }
const std::optional<std::string>& SshConnection::terminalType() const { return s_->terminalType; }
void SshConnection::LogRefusals(std::function<void(const std::string&)> log) {
  s_->log = std::move(log);
}
std::optional<std::pair<int, int>> SshConnection::size() const { return s_->size; }
bool SshConnection::TakeSizeChange() { return std::exchange(s_->sizeChanged, false); }

void SshConnection::Absorb(std::span<const std::uint8_t> bytes) {
  Keep(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::ptrdiff_t SshConnection::ReadBytes(std::uint8_t* buffer, std::size_t size) {
  State& s = *s_;
  if (!s.channel) {
    errno = ENOTCONN;
    return -1;
  }
  const int n = ssh_channel_read_nonblocking(
      s.channel, buffer, static_cast<std::uint32_t>(std::min<std::size_t>(size, INT_MAX)), 0);
  s.sizeUnseen = false;  // this read's Poll reports it
  if (n > 0) return n;
  if (n == SSH_EOF ||
      (n == 0 && (ssh_channel_is_eof(s.channel) || !ssh_channel_is_open(s.channel))))
    return 0;
  errno = n == SSH_ERROR ? ECONNRESET : EAGAIN;
  return -1;
}

bool SshConnection::Buffered() const {
  const State& s = *s_;
  if (!s.channel) return false;
  if (s.sizeUnseen || !ssh_channel_is_open(s.channel)) return true;
  // Reads what the socket holds without waiting; data, its end or an error are all news.
  return ssh_channel_poll(s.channel, 0) != 0;
}

std::ptrdiff_t SshConnection::WriteBytes(const std::uint8_t* bytes, std::size_t size) {
  State& s = *s_;
  if (!s.channel || !ssh_channel_is_open(s.channel)) {
    errno = EPIPE;
    return -1;
  }
  // What libssh still holds goes out first, so that it never holds more than a window.
  if (HoldsOutput()) {
    errno = s.broken ? EPIPE : EAGAIN;
    return -1;
  }
  // The caller's window: how much it will take now. When it is shut, the caller's leave to
  // send more may have come already.
  if (ssh_channel_window_size(s.channel) == 0 && ssh_channel_poll(s.channel, 0) == SSH_ERROR) {
    errno = EPIPE;
    return -1;
  }
  const std::uint32_t window = ssh_channel_window_size(s.channel);
  if (window == 0) {
    errno = EAGAIN;
    return -1;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(
      std::min<std::size_t>({size, window, static_cast<std::size_t>(64 * 1024)}));
  const int written = ssh_channel_write(s.channel, bytes, n);
  if (written == SSH_ERROR) {
    errno = EPIPE;
    return -1;
  }
  if (written == 0) {
    errno = EAGAIN;
    return -1;
  }
  return written;
}

short SshConnection::WriteEvents() const {
  return static_cast<short>(POLLIN | (s_->holding ? POLLOUT : 0));
}

// Sends what it can of what libssh holds, without waiting; true while some is left (or the
// connection broke, `broken`), which the socket must take before more is written.
bool SshConnection::HoldsOutput() {
  State& s = *s_;
  if (!s.session) return false;
  const int rc = ssh_blocking_flush(s.session, 0);
  s.broken = rc == SSH_ERROR;
  s.holding = rc != SSH_OK;
  return s.holding;
}

bool SshConnection::Flush(std::chrono::milliseconds wait) {
  if (closed()) return false;
  const int rc = ssh_blocking_flush(s_->session, static_cast<int>(wait.count()));
  if (rc == SSH_OK) return true;
  MarkClosed();
  return false;
}

bool SshConnection::Write(std::string_view bytes) {
  return WriteRaw(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) &&
         Flush(kWriteWait);
}

bool SshConnection::Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) {
  return WriteRaw(data, wait) && Flush(wait);
}

}  // namespace host
