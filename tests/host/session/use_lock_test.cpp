/*
 * Checks the lock that allows one use at a time in a folder. TryAcquire reports one of three
 * outcomes: acquired with a lock object, held with the node of the holder, or failed with an error
 * text. The lock lives as long as its object or, at the latest, its process.
 */
#include "host/session/use_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

using Outcome = UseLock::Outcome;

TEST(UseLock, SecondUseIsRefusedWithTheFirstNodeUntilTheFirstEnds) {
  testutil::TempDir dir;
  UseLock::Result first = UseLock::TryAcquire(dir.path().string(), 3);
  ASSERT_EQ(first.outcome, Outcome::kAcquired) << first.error;
  // flock locks belong to the open file, so a second open in this process conflicts too.
  UseLock::Result second = UseLock::TryAcquire(dir.path().string(), 5);
  EXPECT_EQ(second.outcome, Outcome::kHeld);
  EXPECT_EQ(second.heldByNode, 3);
  EXPECT_FALSE(second.lock.has_value());
  // Destroying the lock object releases the folder, so the next attempt succeeds.
  first.lock.reset();
  UseLock::Result third = UseLock::TryAcquire(dir.path().string(), 5);
  EXPECT_EQ(third.outcome, Outcome::kAcquired) << third.error;
}

TEST(UseLock, LockOfAKilledProcessIsGone) {
  testutil::TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UseLock::Result r = UseLock::TryAcquire(dir.path().string(), 7);
    char c = r.outcome == Outcome::kAcquired ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    // The child stays alive holding the lock; its byte on the pipe has told the parent that it may
    // try.
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(UseLock::TryAcquire(dir.path().string(), 1).heldByNode, 7);
  // No destructor runs on SIGKILL, so the kernel drops the lock when it closes the child's files.
  // Without the wait, the next attempt could come too early.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(UseLock::TryAcquire(dir.path().string(), 1).outcome, Outcome::kAcquired);
  close(ready[0]);
  close(ready[1]);
}

TEST(UseLock, MissingFolderOrSpecialLockFileFailsWithTheName) {
  testutil::TempDir dir;
  UseLock::Result missing = UseLock::TryAcquire((dir.path() / "nosuch").string(), 1);
  EXPECT_EQ(missing.outcome, Outcome::kFailed);
  EXPECT_NE(missing.error.find("nosuch"), std::string::npos) << missing.error;
  // A directory under the lock file's name cannot serve as the lock, and this must be a failure,
  // not a lock held by someone.
  std::filesystem::create_directory(dir.path() / kUseLockName);
  UseLock::Result folder = UseLock::TryAcquire(dir.path().string(), 1);
  EXPECT_EQ(folder.outcome, Outcome::kFailed);
  EXPECT_NE(folder.error.find(kUseLockName), std::string::npos) << folder.error;
}

}  // namespace
}  // namespace host
