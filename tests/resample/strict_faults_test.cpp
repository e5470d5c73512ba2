// SPDX-License-Identifier: Apache-2.0
// --strict with a call of its own failing, in a forked run. Where the
// unnamed temporary file cannot be named (linkat through /proc/self/fd fails
// as it does without /proc: a chroot, a small container) the new output must
// still be put in place, through a named temporary file, and nothing may be
// left beside it; any other refusal of the name keeps the old output. A
// directory that refuses the temporary file ends the run with its own status,
// nothing written in place.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/system.h"
#include "resample/pass.h"
#include "resample/strict.h"
#include "support/child_run.h"
#include "support/forked_run.h"
#include "support/temp_dir.h"

namespace {

using base::sys;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// Shared with the forked run.
struct plan {
  int link_error;       // the error of every link_descriptor call
  int links_tried;      // link_descriptor calls made
  int named_creations;  // temporary files created under a name
  int reserve_error;    // non-zero: the error of every fallocate call
  int reserved;         // fallocate calls that took the room
  int create_error;     // non-zero: the error of every temporary file's creation
};
plan* shared = nullptr;

base::system_interface failing_calls() {
  base::system_interface calls = base::default_system_interface();
  calls.fallocate = [](int fd, int mode, off_t offset, off_t length) {
    if (shared->reserve_error != 0) {
      errno = shared->reserve_error;
      return -1;
    }
    const int result = ::fallocate(fd, mode, offset, length);
    if (result == 0) ++shared->reserved;
    return result;
  };
  calls.link_descriptor = [](int, const char*) {
    ++shared->links_tried;
    errno = shared->link_error;
    return -1;
  };
  calls.open = [](const char* path, int flags, mode_t mode) {
    const bool temporary = (flags & O_TMPFILE) == O_TMPFILE || (flags & O_EXCL) != 0;
    if (temporary && shared->create_error != 0) {
      errno = shared->create_error;
      return -1;
    }
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) ++shared->named_creations;
    return base::default_system_interface().open(path, flags, mode);
  };
  return calls;
}

class StrictFaults : public test_support::forked_run_fixture<plan, shared> {
 protected:
  void SetUp() override {
    const std::filesystem::path examples = std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples";
    write_file(dir_ / "extract_lines_forvelocity.dat",
               read_file(examples / "extract_lines_forvelocity.dat"));
    expected_ = read_file(examples / "expected" / "extract_lines_forvelocitynew.dat");
  }

  test_support::child_result run(int link_error, int reserve_error = 0, int create_error = 0) {
    *shared = plan{link_error, 0, 0, reserve_error, 0, create_error};
    return run_in_dir([&]() -> int {
      sys = failing_calls();
      resample::strict_sink strict;
      resample::run_pass(strict);
    });
  }

  std::filesystem::path output() const { return dir_ / "extract_lines_forvelocitynew.dat"; }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.insert(entry.path().filename());
    return names;
  }

  std::string expected_;
};

TEST_F(StrictFaults, TheOutputIsPutInPlaceThroughANamedFileAndTheOldOneKeptOnOtherErrors) {
  const std::string old_output = "the previous run's output\n";
  struct row {
    int link_error;
    int exit_status;
    bool replaced;  // else the old output stays
    const char* why;
  };
  const row rows[] = {
      {ENOENT, 0, true, "/proc not mounted: /proc/self/fd/N does not exist"},
      {ENOTDIR, 0, true, "/proc a plain file, or /proc/self/fd not a directory"},
      {ENOSPC, 38, false, "no room for the name: a failure, the old output stays"},
      {EIO, 38, false, "a failing disk: the old output stays"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(strerror(r.link_error)) + ": " + r.why);
    write_file(output(), old_output);
    std::filesystem::permissions(output(), std::filesystem::perms(0640));
    const test_support::child_result child = run(r.link_error);
    if (shared->links_tried == 0) {
      GTEST_SKIP() << "the test directory's file system makes no unnamed files (O_TMPFILE): "
                      "the name through /proc is never asked there";
    }
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, r.exit_status) << child.err();
    EXPECT_EQ(read_file(output()), r.replaced ? expected_ : old_output);
    if (r.replaced) {
      EXPECT_EQ(shared->named_creations, 1) << "the bytes go to one named file";
      EXPECT_EQ(std::filesystem::status(output()).permissions(), std::filesystem::perms(0640))
          << "the old file's permission bits";
    }
    EXPECT_EQ(files(), (std::set<std::string>{"extract_lines_forvelocity.dat",
                                              "extract_lines_forvelocitynew.dat", "stdout"}))
        << "a temporary file is left beside the output";
  }
}

TEST_F(StrictFaults, ADirectoryThatRefusesTheTemporaryFileAfterTheLookEndsWith7) {
  // The look after the reading found nothing against a new file (the
  // directory's access and attributes); the creation of the temporary file
  // is refused all the same, as an access control list or a security module
  // may refuse it. Nothing may then be written in place.
  const std::string old_output = "the previous run's output\n";
  write_file(output(), old_output);
  const test_support::child_result child = run(0, 0, EACCES);
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 7) << child.err();
  EXPECT_NE(child.err().find("note\t-\t-\tno_replacement\tthe output's directory takes no "
                             "new file (Permission denied)"),
            std::string::npos)
      << child.err();
  EXPECT_EQ(read_file(output()), old_output);
  EXPECT_EQ(shared->reserved, 0) << "no room taken for a write in place";
  EXPECT_EQ(files(), (std::set<std::string>{"extract_lines_forvelocity.dat",
                                            "extract_lines_forvelocitynew.dat", "stdout"}));
}

}  // namespace
