// SPDX-License-Identifier: Apache-2.0
// Resolving file names into paths, and the messages of refused opens.
#include "records/unit.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "support/temp_dir.h"
#include "support/unit_fixture.h"

namespace records {
namespace {

using base::default_system_interface;
using base::sys;
using test_support::write_file;
using UnitTest = test_support::unit_fixture;

// Opens units 2 and 3 under many spellings of a file name and compares the path the unit then
// holds, plus the message and system error code when the open is refused. The fixture moves the
// process into its temporary directory, so a relative name lands there, and puts the working
// directory back afterwards. Expected paths are built on here(), so a symbolic link in the temp
// path does not upset them. Working directory, HOME, units and the system call table are
// process-wide state that the tests share.
class NameTest : public UnitTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_directory_, sizeof saved_directory_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // HOME leaves the optional empty.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
  }
  void TearDown() override {
    // Leaves the temporary directory while dir_ still exists, since members are destroyed after
    // TearDown.
    ASSERT_EQ(chdir(saved_directory_), 0);
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    UnitTest::TearDown();
  }

  // The directory as getcwd names it, which may differ from the temp path
  // through symbolic links.
  std::string here() const {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
  }

  char saved_directory_[4096];
  std::optional<std::string> saved_home_;
};

TEST_F(NameTest, ResolvesNamesIntoTheUnitsPath) {
  ASSERT_EQ(mkdir("home", 0700), 0);
  write_file(dir_ / "data.dat", "d\n");
  write_file(dir_ / "home" / "h.dat", "h\n");
  // With HOME set to the new subdirectory, "~/h.dat" must come out as here() + "/home/h.dat".
  setenv("HOME", (here() + "/home").c_str(), 1);
  struct row {
    std::string name;
    std::string path;
    const char* why;
  };
  const std::vector<row> rows = {
      {"data.dat", here() + "/data.dat", "a relative name is joined to the working directory"},
      {"  data.dat  ", here() + "/data.dat", "blanks around the name go"},
      {std::string("data.dat\0\0", 10), here() + "/data.dat", "trailing NULs go"},
      {here() + "/data.dat", here() + "/data.dat", "an absolute name is kept"},
      {"~/h.dat", here() + "/home/h.dat", "~/ takes HOME"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // Rows reuse the same unit without a disconnect, so a new open has to replace the path of the
    // row before.
    ASSERT_EQ(open_unit(input_unit, r.name, open_status::old_file), outcome::done());
    EXPECT_EQ(std::string(unit_path(input_unit)), r.path);
  }
}

TEST_F(NameTest, JoinedPathsUpTo4096CharactersAreOpened) {
  // A name that makes the joined path exactly 4096 characters long is
  // opened by the system, which refuses it for its own reasons; one more
  // character and no open is tried.
  const std::size_t room = max_path_length - here().size() - 1;
  for (const std::size_t length : {room, room + 1}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    const outcome failed = open_unit(output_unit, name, open_status::unknown);
    EXPECT_EQ(failed, outcome::error(base::message::bad_file_name));
    // Both lengths give the same message, so the code tells them apart: ENAMETOOLONG comes from
    // the system's open, 0 means no call was made.
    EXPECT_EQ(failed.system_error, length == room ? ENAMETOOLONG : 0);
    EXPECT_EQ(std::string(unit_path(output_unit)), here() + "/" + name);
  }
}

TEST_F(NameTest, WithoutTheWorkingDirectoryARelativeNameOpensNothing) {
  struct row {
    int getcwd_error;
    base::message message;
    int error_code;
    const char* why;
  };
  const row rows[] = {
      {ENOENT, base::message::file_not_found, ENOENT, "the working directory was removed"},
      {EACCES, base::message::permission_denied, EACCES, "a directory above it cannot be read"},
      {ERANGE, base::message::bad_file_name, ENAMETOOLONG, "its path is longer than the limit"},
  };
  // Static, because the lambdas below capture nothing and can reach no ordinary local variable.
  static int opens = 0;
  static int getcwd_error = 0;
  sys.open = [](const char* path, int flags, mode_t mode) {
    ++opens;
    return default_system_interface().open(path, flags, mode);
  };
  sys.getcwd = [](char*, std::size_t) -> char* {
    errno = getcwd_error;
    return nullptr;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    opens = 0;
    getcwd_error = r.getcwd_error;
    const outcome failed = open_unit(output_unit, "out.dat", open_status::unknown);
    EXPECT_EQ(failed, outcome::error(r.message));
    // ENOENT and EACCES come through unchanged, while ERANGE from getcwd is reported as
    // ENAMETOOLONG.
    EXPECT_EQ(failed.system_error, r.error_code);
    EXPECT_EQ(std::string(unit_path(output_unit)), "out.dat") << "the report shows the name";
    // Falling back to the bare name would create out.dat in the real working directory, so the
    // count must stay at zero.
    EXPECT_EQ(opens, 0);
    disconnect_unit(output_unit);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dat"));
}

TEST_F(NameTest, MapsEachRefusedOpenToItsMessage) {
  ASSERT_EQ(mkdir("directory", 0700), 0);
  // A plain file in the middle of a path is what makes "plain/below" fail with ENOTDIR.
  write_file(dir_ / "plain", "p\n");
  struct row {
    std::string name;
    open_status status;
    base::message message;
    int error_code;
    const char* why;
  };
  const std::vector<row> rows = {
      {"missing.dat", open_status::old_file, base::message::file_not_found, ENOENT,
       "a file that must exist"},
      {"no/such/dir.dat", open_status::unknown, base::message::file_not_found, ENOENT,
       "a missing directory"},
      {"directory", open_status::old_file, base::message::open_failure, EISDIR,
       "a directory is no file"},
      {"plain/below", open_status::unknown, base::message::bad_file_name, ENOTDIR,
       "a file used as a directory"},
      {std::string(300, 'n'), open_status::unknown, base::message::bad_file_name, ENAMETOOLONG,
       "a name part too long"},
      {std::string(4096, 'n'), open_status::unknown, base::message::bad_file_name, 0,
       "a joined path over 4096 characters: no system call fails"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const outcome failed = open_unit(output_unit, r.name, r.status);
    EXPECT_EQ(failed, outcome::error(r.message));
    EXPECT_EQ(failed.system_error, r.error_code);
    // Each row starts on a disconnected unit, so nothing of the previous refusal carries over.
    disconnect_unit(output_unit);
  }
  // Relies on the 4096-character row being the last one, and on the path outliving
  // disconnect_unit.
  EXPECT_EQ(std::string(unit_path(output_unit)), here() + "/" + std::string(4096, 'n'))
      << "the report shows the joined path that was too long";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.dat")) << "status old creates nothing";
}

}  // namespace
}  // namespace records
