// The raw transfer link: bytes both ways unchanged (no telnet escaping), nothing to negotiate,
// waits bounded, a closed peer told.
#include "host/net/descriptor_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(DescriptorLink, CarriesEveryByteUnchangedAndTellsAClosedPeer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  DescriptorLink link(pair[0], pair[0]);
  EXPECT_TRUE(link.EnterBinary(0ms));
  const std::uint8_t out[] = {0xFF, 0xFF, 0x00, 0x0D, 0x0A, 0x18};
  ASSERT_TRUE(link.Send(out, 1000ms));
  std::uint8_t peer[16];
  ASSERT_EQ(read(pair[1], peer, sizeof peer), static_cast<ssize_t>(sizeof out));
  EXPECT_EQ(0, std::memcmp(peer, out, sizeof out));

  std::uint8_t in[16];
  EXPECT_EQ(link.Receive(in, 20ms), 0);  // nothing came within the wait
  ASSERT_EQ(write(pair[1], out, sizeof out), static_cast<ssize_t>(sizeof out));
  ASSERT_EQ(link.Receive(in, 1000ms), static_cast<std::ptrdiff_t>(sizeof out));
  EXPECT_EQ(0, std::memcmp(in, out, sizeof out));

  close(pair[1]);
  EXPECT_EQ(link.Receive(in, 1000ms), -1);
  EXPECT_FALSE(link.Send(out, 100ms));
  close(pair[0]);
}

}  // namespace
}  // namespace host
