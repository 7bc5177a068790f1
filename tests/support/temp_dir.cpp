/*
 * Creates a uniquely named directory under the system's temporary path and deletes the tree on
 * destruction.
 */
#include "temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>

namespace pos::test {

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so tmpl holds the real name only afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pos-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Entries can't be removed from a directory without owner write permission; ec keeps the
  // destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pos::test
