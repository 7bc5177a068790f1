// One till per data folder: the lock the hosts take before the setup step.
#include "app/till_lock.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "temp_dir.hpp"

extern char** environ;

namespace pos {
namespace {

std::string refusal(const std::filesystem::path& dir) {
  return "A kassza már fut ezzel az adatmappával (" + dir.string() +
         "): egy adatmappán egyszerre csak egy kassza futhat. Használja a már megnyitott kasszát, vagy zárja be, "
         "és indítsa újra.";
}

TEST(TillLock, OneHolderPerFolderAndNoneLeftInIt) {
  test::TempDir tmp;
  const auto data = tmp.path() / "new" / "data";
  std::optional<Result<TillLock>> first(TillLock::take(data));
  ASSERT_TRUE(first->ok()) << first->error();
  EXPECT_EQ((*first)->data_dir(), data);
  EXPECT_TRUE(std::filesystem::is_directory(data));

  auto second = TillLock::take(data);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), refusal(data));
  // The lock is the folder's own: nothing is put into it.
  EXPECT_TRUE(std::filesystem::is_empty(data));

  // The demo's folder, or any other, is a till of its own.
  EXPECT_TRUE(TillLock::take(tmp.path() / "demo").ok());

  first.reset();
  EXPECT_TRUE(TillLock::take(data).ok());
}

// A program the till starts (a PDF viewer) may outlive it: it must not keep the folder locked.
TEST(TillLock, AProgramTheTillStartsDoesNotHoldIt) {
  test::TempDir tmp;
  std::optional<Result<TillLock>> lock(TillLock::take(tmp.path()));
  ASSERT_TRUE(lock->ok());
  pid_t viewer = -1;
  char sleep_path[] = "/bin/sleep", seconds[] = "5";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&viewer, sleep_path, nullptr, nullptr, argv, environ), 0);
  lock.reset();
  EXPECT_TRUE(TillLock::take(tmp.path()).ok());
  ::kill(viewer, SIGKILL);
  ::waitpid(viewer, nullptr, 0);
}

}  // namespace
}  // namespace pos
