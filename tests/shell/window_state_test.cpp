// The remembered window geometry as the window writes it.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "shell/window_state.hpp"
#include "support/temp_dir.hpp"

namespace pos::shell {
namespace {

// Writes past `limit` bytes fail for this process while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit tight{limit, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tight);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_handler_;
};

TEST(WindowState, AWriteThatCannotFinishKeepsTheStateBefore) {
  test::TempDir dir;
  const auto file = window_state_file(dir.path());
  WindowState before;
  before.width = 1100;
  before.height = 700;
  before.x = 40;
  before.y = 30;
  ASSERT_TRUE(save_window_state(file, before));

  WindowState after = before;
  after.width = 1200;
  after.maximized = true;
  bool saved = true;
  {
    FileSizeLimit limit(16);
    saved = save_window_state(file, after);
  }
  EXPECT_FALSE(saved);
  const WindowState back = load_window_state(file);
  EXPECT_EQ(back.width, 1100);
  EXPECT_EQ(back.height, 700);
  EXPECT_EQ(back.x, 40);
  EXPECT_EQ(back.y, 30);
  EXPECT_FALSE(back.maximized);
}

}  // namespace
}  // namespace pos::shell
