/*
 * Checks the registry by which doors, each holding one node, find out who else is online. Enter
 * claims a node through a file in a shared folder and gives back either the registry that holds
 * the claim or a Taken naming the holder; Others lists the callers on the other nodes. A claim
 * lasts only as long as its holder, so the tests end one by destroying it and one by killing its
 * process. Text and Read are the two directions of the line that describes a caller.
 */
#include "host/session/node_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

host::OnlineUser Caller(std::uint32_t id, std::uint32_t number, std::uint8_t node,
                        const std::string& name) {
  return {id, number, node, name};
}

bool Same(const host::OnlineUser& a, const host::OnlineUser& b) {
  return a.id == b.id && a.userNumber == b.userNumber && a.node == b.node && a.name == b.name;
}

TEST(NodeRegistry, OthersAreTheDoorsThatHoldTheirNodes) {
  testutil::TempDir dir;
  const std::string folder = dir.File("NODES");  // made by the first door
  auto first = host::NodeRegistry::Enter(folder, Caller(501, 7, 2, "Ann Baker"));
  ASSERT_TRUE(first) << first.reason();
  ASSERT_TRUE(std::holds_alternative<host::NodeRegistry>(*first));
  auto second = host::NodeRegistry::Enter(folder, Caller(502, 31, 4, "Carol J\xc3\xbcrgens"));
  ASSERT_TRUE(second) << second.reason();

  const auto fromTwo = host::NodeRegistry::Others(folder, 2);
  ASSERT_EQ(fromTwo.size(), 1u);
  EXPECT_TRUE(Same(fromTwo[0], Caller(502, 31, 4, "Carol J\xc3\xbcrgens")));
  // Nobody holds node 9, so no entry is left out and both callers are listed.
  EXPECT_EQ(host::NodeRegistry::Others(folder, 9).size(), 2u);

  // The same node again is refused, naming who holds it.
  auto again = host::NodeRegistry::Enter(folder, Caller(503, 8, 2, "Bob"));
  // A taken node is a successful result holding the Taken alternative, not a failure, so callers
  // have to look at which alternative came back.
  ASSERT_TRUE(again) << again.reason();
  const auto* taken = std::get_if<host::NodeRegistry::Taken>(&*again);
  ASSERT_NE(taken, nullptr);
  ASSERT_TRUE(taken->by);
  EXPECT_EQ(taken->by->userNumber, 7u);

  // A door that has ended names nobody, though its file stays; its node is free again.
  second = platform::Failure{"gone"};
  // Assigning the failure destroyed the registry held in the result, and that gave up node 4. The
  // file alone therefore proves nothing about who is online.
  EXPECT_TRUE(std::filesystem::exists(folder + "/node4"));
  EXPECT_TRUE(host::NodeRegistry::Others(folder, 2).empty());
  auto reused = host::NodeRegistry::Enter(folder, Caller(504, 40, 4, "Dan"));
  ASSERT_TRUE(reused && std::holds_alternative<host::NodeRegistry>(*reused));
  ASSERT_EQ(host::NodeRegistry::Others(folder, 2).size(), 1u);
  EXPECT_EQ(host::NodeRegistry::Others(folder, 2)[0].name, "Dan");
}

TEST(NodeRegistry, AKilledDoorLeavesNoOneBehind) {
  testutil::TempDir dir;
  const std::string folder = dir.File("NODES");
  // The child writes to the pipe after Enter has returned, so the parent's read waits until the
  // claim exists.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    auto held = host::NodeRegistry::Enter(folder, Caller(1, 2, 3, "Child"));
    (void)!write(ready[1], held ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(host::NodeRegistry::Others(folder, 1).size(), 1u);
  // SIGKILL lets no destructor run, so the claim must vanish with the process itself. Waiting for
  // the child makes sure it has ended before the folder is looked at again.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(host::NodeRegistry::Others(folder, 1).empty());
  close(ready[0]);
  close(ready[1]);
}

TEST(NodeRegistry, ReadsOnlyWholeTexts) {
  // The id is above the signed 32-bit range, 255 is the highest node a byte holds, and the double
  // space must survive the round trip.
  const host::OnlineUser u = Caller(4000000000u, 12, 255, "Name with  spaces");
  const std::string text = host::NodeRegistry::Text(u);
  const auto back = host::NodeRegistry::Read(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(Same(*back, u));
  // A line end inside the name cannot split the text.
  EXPECT_EQ(host::NodeRegistry::Read(host::NodeRegistry::Text(Caller(1, 2, 3, "a\nb")))->name,
            "a b");
  // In turn: empty, no line end, node one above 255, a letter for the id, two spaces between
  // numbers, an id of 2^32, and no name.
  for (const char* bad : {"", "1 2 3 Ann", "1 2 256 Ann\n", "x 2 3 Ann\n", "1  2 3 Ann\n",
                          "4294967296 2 3 Ann\n", "1 2\n"})
    EXPECT_FALSE(host::NodeRegistry::Read(bad)) << bad;
  EXPECT_FALSE(host::NodeRegistry::Read("1 2 3 " + std::string(104, 'n') + "\n"));
}

}  // namespace
