// The raw connection: bytes both ways unchanged (no telnet escaping), nothing to negotiate,
// waits bounded, a closed peer told.
#include "host/net/raw_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(RawConnection, CarriesEveryByteUnchangedAndTellsAClosedPeer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  RawConnection conn(pair[0], pair[0], true);
  EXPECT_TRUE(conn.EnterBinary(0ms));
  EXPECT_FALSE(conn.size());
  const std::uint8_t out[] = {0xFF, 0xFF, 0x00, 0x0D, 0x0A, 0x18};
  ASSERT_TRUE(conn.Send(out, 1000ms));
  ASSERT_TRUE(conn.Write("\xff\xfb\x01"));  // what telnet would take as a command
  std::uint8_t peer[16];
  ASSERT_EQ(read(pair[1], peer, sizeof peer), static_cast<ssize_t>(sizeof out + 3));
  EXPECT_EQ(0, std::memcmp(peer, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(peer + sizeof out, "\xff\xfb\x01", 3));

  std::uint8_t in[16];
  EXPECT_EQ(conn.Receive(in, 20ms), 0);  // nothing came within the wait
  EXPECT_EQ(conn.Poll(20ms), Connection::Wait::kTimeout);
  ASSERT_EQ(write(pair[1], out, sizeof out), static_cast<ssize_t>(sizeof out));
  ASSERT_EQ(conn.Receive(in, 1000ms), static_cast<std::ptrdiff_t>(sizeof out));
  EXPECT_EQ(0, std::memcmp(in, out, sizeof out));
  ASSERT_EQ(write(pair[1], "ab", 2), 2);
  EXPECT_EQ(conn.Poll(1000ms), Connection::Wait::kInput);
  EXPECT_EQ(conn.TakeData(), "ab");

  close(pair[1]);
  EXPECT_EQ(conn.Receive(in, 1000ms), -1);
  EXPECT_TRUE(conn.closed());
  EXPECT_FALSE(conn.Send(out, 100ms));
}

TEST(RawConnection, StandardInputAndOutputArePipesOfTheirOwn) {
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(fromDoor), 0);
  {
    RawConnection conn(toDoor[0], fromDoor[1], false);  // a door on two pipes
    ASSERT_TRUE(conn.Write("screen"));
    char buffer[8] = {};
    ASSERT_EQ(read(fromDoor[0], buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "screen");
    ASSERT_EQ(write(toDoor[1], "k", 1), 1);
    EXPECT_EQ(conn.Poll(1000ms), Connection::Wait::kInput);
    EXPECT_EQ(conn.TakeData(), "k");
  }
  // Not owned: the descriptors stay open.
  EXPECT_EQ(write(fromDoor[1], "x", 1), 1);
  for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) close(fd);
}

// A channel whose library has read bytes off the socket already: a wait takes them at once,
// though the descriptor has nothing more to read.
class LibraryChannel : public RawConnection {
 public:
  using RawConnection::RawConnection;
  std::string held = "held";

 protected:
  std::ptrdiff_t ReadBytes(std::uint8_t* buffer, std::size_t size) override {
    if (held.empty()) return RawConnection::ReadBytes(buffer, size);
    const std::size_t n = std::min(size, held.size());
    std::memcpy(buffer, held.data(), n);
    held.erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  }
  bool Buffered() const override { return !held.empty(); }
};

TEST(RawConnection, AWaitTakesWhatALibraryHoldsBeforeItPolls) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  LibraryChannel conn(pair[0], pair[0], true);
  EXPECT_EQ(conn.Poll(5000ms), Connection::Wait::kInput);  // at once, not after the wait
  EXPECT_EQ(conn.TakeData(), "held");
  EXPECT_EQ(conn.Poll(20ms), Connection::Wait::kTimeout);
  close(pair[1]);
}

}  // namespace
}  // namespace host
