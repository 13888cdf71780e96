#include "host/net/telnet_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
namespace {

using namespace std::chrono_literals;
using namespace host::telnet;
using Bytes = std::vector<std::uint8_t>;

// A connection whose caller's end is `peer`, a socket of the test.
struct Pair {
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    conn = std::make_unique<TelnetConnection>(fds[0]);
    peer = fds[1];
  }
  ~Pair() {
    conn.reset();
    if (peer >= 0) close(peer);
  }
  void Write(const Bytes& b) { ASSERT_EQ(write(peer, b.data(), b.size()), ssize_t(b.size())); }
  Bytes Read() {
    Bytes b(4096);
    const ssize_t n = recv(peer, b.data(), b.size(), MSG_DONTWAIT);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
  }
  std::unique_ptr<TelnetConnection> conn;
  int peer = -1;
};

TEST(TelnetTransferLink, BinaryIsAskedForBothWaysAndGivenBack) {
  Pair p;
  p.Write({kIac, kDo, kBinary, kIac, kWill, kBinary});  // the client's answers, already there
  EXPECT_TRUE(p.conn->EnterBinary(1000ms));
  EXPECT_EQ(p.Read(), (Bytes{kIac, kWill, kBinary, kIac, kDo, kBinary}));
  // 8-bit clean: CR NUL stays as it is, IAC IAC is one 0xFF.
  p.Write({'\r', 0, kIac, kIac, 'z'});
  std::uint8_t buffer[16];
  EXPECT_EQ(p.conn->Receive(buffer, 500ms), 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{'\r', 0, 0xFF, 'z'}));
  p.conn->LeaveBinary();
  EXPECT_EQ(p.Read(), (Bytes{kIac, kWont, kBinary, kIac, kDont, kBinary}));
}

TEST(TelnetTransferLink, AClientThatNeverAnswersIsNotBinary) {
  Pair p;
  EXPECT_FALSE(p.conn->EnterBinary(100ms));
  p.Write({kIac, kWont, kBinary, kIac, kDont, kBinary});
  EXPECT_FALSE(p.conn->EnterBinary(300ms));  // refused: asked again, refused again
}

TEST(TelnetTransferLink, SendDoublesIacAndReceiveStripsCommands) {
  Pair p;
  EXPECT_TRUE(p.conn->Send(Bytes{1, 0xFF, 2, 0xFF}, 100ms));
  EXPECT_EQ(p.Read(), (Bytes{1, 0xFF, 0xFF, 2, 0xFF, 0xFF}));
  p.Write({'a', kIac, kIac, 'b', kIac, kNop, 'c', kIac, kWill, kLinemode, 'd'});
  std::uint8_t buffer[2];
  EXPECT_EQ(p.conn->Receive(buffer, 500ms), 2);  // bounded by the buffer
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{'a', 0xFF}));
  std::uint8_t rest[16];
  EXPECT_EQ(p.conn->Receive(rest, 500ms), 3);
  EXPECT_EQ(Bytes(rest, rest + 3), (Bytes{'b', 'c', 'd'}));
  EXPECT_EQ(p.Read(), (Bytes{kIac, kDont, kLinemode}));  // answered by the connection itself
  EXPECT_EQ(p.conn->Receive(rest, 50ms), 0);             // nothing came in time
  close(p.peer);
  p.peer = -1;
  EXPECT_EQ(p.conn->Receive(rest, 500ms), -1);
  EXPECT_FALSE(p.conn->Send(Bytes{1}, 100ms));
}

// What a caller sends before the host reads it is kept within bounds, so a flood costs a
// caller's process no more memory than they allow: 64 KiB of typed data (the first bytes)
// and the first 8 terminal types.
TEST(TelnetConnection, WhatACallerSendsAheadIsBounded) {
  Pair p;
  Bytes sent;
  for (int i = 0; i < 20; ++i) {
    std::string typed;
    for (int k = 0; k < 4000; ++k) typed += static_cast<char>('a' + (i + k) % 26);
    // IAC SB TTYPE IS "typeN" IAC SE, then typed data.
    const std::string chunk =
        std::string{'\xff', '\xfa', '\x18', '\0'} + "type" + std::to_string(i) + "\xff\xf0" + typed;
    sent.insert(sent.end(), typed.begin(), typed.end());
    p.Write(Bytes(chunk.begin(), chunk.end()));
    while (p.conn->Poll(0ms, false) == Connection::Wait::kInput) {
    }
  }
  const std::string data = p.conn->TakeData();
  EXPECT_EQ(data.size(), 64u * 1024);
  EXPECT_EQ(data, std::string(sent.begin(), sent.begin() + 64 * 1024));
  std::vector<std::string> first8;
  for (int i = 0; i < 8; ++i) first8.push_back("type" + std::to_string(i));
  EXPECT_EQ(p.conn->terminalTypes(), first8);
}

}  // namespace
}  // namespace host
