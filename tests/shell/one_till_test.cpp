// One till per data folder, as users start it: `dorvo-pos --serve` twice on one folder.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/paths.hpp"
#include "support/shell_process.hpp"
#include "support/temp_dir.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> env_of(const std::filesystem::path& root) {
  return {{"XDG_DATA_HOME", (root / "data").string()},
          {"XDG_CONFIG_HOME", (root / "config").string()},
          {"XDG_STATE_HOME", (root / "state").string()},
          {"XDG_CACHE_HOME", (root / "cache").string()}};
}

// Every file of the folder with its size, time of change and bytes.
std::string snapshot(const std::filesystem::path& dir) {
  std::ostringstream out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    out << e.path().lexically_relative(dir).string() << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
        << st.st_mtim.tv_nsec << ' ' << std::hash<std::string>{}(slurp(e.path())) << '\n';
  }
  return out.str();
}

bool listening(ShellProcess& p) {
  auto line = p.read_line(30s);
  return line && line->rfind("LISTENING http://127.0.0.1:", 0) == 0;
}

TEST(OneTill, ASecondStartOnTheSameFolderSaysSoAndWritesNothing) {
  TempDir root;
  ShellProcess first(DORVO_POS_PATH, {"--serve"}, env_of(root.path()), root.path() / "first.err");
  ASSERT_TRUE(listening(first)) << slurp(root.path() / "first.err");
  const auto data = root.path() / "data" / kAppId;
  ASSERT_TRUE(std::filesystem::exists(data / "pos.db"));
  const std::string before = snapshot(data);

  ShellProcess second(DORVO_POS_PATH, {"--serve"}, env_of(root.path()), root.path() / "second.err");
  EXPECT_EQ(second.wait_exit(30s), 1);
  EXPECT_EQ(slurp(root.path() / "second.err"),
            "A kassza már fut ezzel az adatmappával (" + data.string() +
                "): egy adatmappán egyszerre csak egy kassza futhat. Használja a már megnyitott kasszát, vagy zárja "
                "be, és indítsa újra.\n");
  EXPECT_EQ(snapshot(data), before);

  // The demo's folder is another: its till runs beside.
  TempDir demo;
  ShellProcess beside(DORVO_POS_PATH, {"--serve"}, env_of(demo.path()), demo.path() / "beside.err");
  EXPECT_TRUE(listening(beside)) << slurp(demo.path() / "beside.err");
  EXPECT_EQ(beside.terminate(), 0);

  // Once the first has ended, the folder is free again.
  EXPECT_EQ(first.terminate(), 0);
  ShellProcess again(DORVO_POS_PATH, {"--serve"}, env_of(root.path()), root.path() / "again.err");
  EXPECT_TRUE(listening(again)) << slurp(root.path() / "again.err");
  EXPECT_EQ(again.terminate(), 0);
}

}  // namespace
}  // namespace pos::test
