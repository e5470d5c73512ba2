// SPDX-License-Identifier: Apache-2.0
// A file system without room or inodes, a small tmpfs the test mounts (as
// root; skipped with the reason elsewhere): --strict keeps the old output
// byte for byte, and --check foresees the failure the run meets there.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::run_result;
using test_support::write_file;

constexpr char input_name[] = "extract_lines_forvelocity.dat";
constexpr char output_name[] = "extract_lines_forvelocitynew.dat";

// A tmpfs over a scratch directory for the life of the object.
class small_file_system {
 public:
  explicit small_file_system(const std::string& options) {
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = errno;
  }
  ~small_file_system() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  small_file_system(const small_file_system&) = delete;
  small_file_system& operator=(const small_file_system&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }
  std::filesystem::path operator/(const char* name) const { return dir_ / name; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  test_support::temp_dir dir_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(FullFileSystem, StrictKeepsTheOldOutputAndTheCheckForeseesTheRunsFailure) {
  const std::string input =
      read_file(std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples" / input_name);
  const std::string old_output = "the previous run's output\n";
  // The new output is 202,353 bytes: 64 KiB holds the input and the old
  // output but not it. The root directory takes an inode: with 3, the input
  // and the old output take the rest, and --strict's temporary file finds
  // none; with 2, the run cannot create the output.
  struct row {
    const char* options;
    bool old_exists;
    std::vector<std::string> arguments;
    int status;
    const char* report;  // the report's first lines
    const char* why;
  };
  const char* no_room =
      "forrtl: No space left on device\n"
      "forrtl: severe (38): error during write, unit 3, file ";
  const char* no_inode =
      "forrtl: No space left on device\n"
      "forrtl: severe (30): open failure, unit 3, file ";
  const row rows[] = {
      {"size=64k,nr_inodes=3", true, {"--strict"}, 38, no_room, "no room, no inode"},
      {"size=64k,nr_inodes=3", true, {"--check"}, 38, no_room, "no room: the run's 38 foreseen"},
      {"size=64k,nr_inodes=100", true, {"--strict"}, 38, no_room, "no room, inodes left"},
      {"size=64k,nr_inodes=100", true, {"--check"}, 38, no_room, "no room, inodes left"},
      {"size=1m,nr_inodes=3",
       true,
       {"--strict"},
       38,
       no_room,
       "room but no inode for the temporary file: not written in place"},
      {"size=1m,nr_inodes=3", true, {"--check"}, 0, "", "the run writes in place and fits"},
      {"size=1m,nr_inodes=2", false, {"--check"}, 30, no_inode, "no inode to create the output"},
      {"size=1m,nr_inodes=2", false, {"--strict"}, 30, no_inode, "no inode to create the output"},
      {"size=1m,nr_inodes=2", false, {}, 30, no_inode, "the run itself"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.options) + " " + (r.arguments.empty() ? "" : r.arguments[0]) + ": " +
                 r.why);
    small_file_system fs(std::string(r.options) + ",mode=0755");
    if (!fs.mounted()) {
      GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(fs.error())
                   << "; the test needs root and mount rights)";
    }
    write_file(fs / input_name, input);
    if (r.old_exists) write_file(fs / output_name, old_output);
    test_support::run_options o = test_support::in_directory(fs.path());
    o.arguments = r.arguments;
    const run_result result = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, r.status) << result.err;
    // --strict puts the check's table on standard error before the report.
    const std::string report =
        result.err.substr(std::min(result.err.find("forrtl"), result.err.size()));
    EXPECT_EQ(report.substr(0, std::strlen(r.report)), r.report) << result.err;
    if (r.old_exists) {
      EXPECT_EQ(read_file(fs / output_name), old_output);
    } else {
      EXPECT_FALSE(std::filesystem::exists(fs / output_name));
    }
    EXPECT_EQ(read_file(fs / input_name), input);
  }
}

}  // namespace
