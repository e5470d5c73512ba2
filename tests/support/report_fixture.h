// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "support/expected_run.h"
#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/traceback_shape.h"

namespace test_support {

// The built program run in a fresh directory, on the bundled example unless a
// test puts something else there. Signals the program reports start with
// their default action, whatever the test runner inherited.
class ReportRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Deaths by SIGABRT are expected here; they leave no core file behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }

  ReportRun()
      : directory_(std::filesystem::canonical(dir_.path())),
        example_input_(test_support::example_file(test_support::input_file_name)),
        expected_output_(
            test_support::example_file(std::string("expected/") + test_support::output_file_name)),
        expected_summary_(test_support::example_file("expected/summary.txt")) {}

  test_support::run_options options() const {
    test_support::run_options o;
    o.directory = directory_;
    o.default_signals = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
    return o;
  }

  static test_support::run_result run(const test_support::run_options& o) {
    return test_support::run_binary(test_support::resample_lines_binary(), o);
  }

  void put_example_input() const { test_support::write_file(input(), example_input_); }

  std::filesystem::path input() const { return directory_ / test_support::input_file_name; }
  std::filesystem::path output() const { return directory_ / test_support::output_file_name; }
  std::string output_bytes() const { return test_support::read_file(output()); }

  // What the run writes to the output file before it reads the first row:
  // the two file headers and the first block header, whole records.
  std::string output_before_first_row() const {
    return test_support::first_records(expected_output_, 3);
  }

  // A failure report of the binary: `message_part` (system-error line and
  // message line), then a traceback through the program.
  static void expect_report(const std::string& err, const std::string& message_part) {
    EXPECT_EQ(test_support::before_traceback(err), message_part);
    test_support::traceback_frames frames;
    ASSERT_TRUE(test_support::parse_traceback(test_support::traceback_part(err), frames));
    EXPECT_NE(std::find(frames.images.begin(), frames.images.end(), "resample_lines"),
              frames.images.end());
  }

  // An exit with `status` and, on standard error, nothing when `message_part`
  // is empty, else that report.
  static void expect_exit(const test_support::run_result& result, int status,
                          const std::string& message_part) {
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, status);
    if (message_part.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      expect_report(result.err, message_part);
    }
  }

  test_support::temp_dir dir_;
  std::filesystem::path directory_;
  std::string example_input_;
  std::string expected_output_;
  std::string expected_summary_;
};

// Polls until `done` holds or ten seconds have passed; false on timeout.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True once the child has ended, without reaping it (run_binary does that).
inline bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// True while the child waits in read(2) (system call 0 on x86-64), as
// /proc/<pid>/syscall shows. Where the kernel does not show it, true: the
// caller's other condition then decides alone.
inline bool waits_in_read(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (!(call >> number)) return true;
  return number == "0";
}

// Ends a child that outlived its test, so that the test fails instead of hanging.
inline void end_if_stuck(pid_t pid) {
  if (!eventually([&] { return has_ended(pid); })) {
    ADD_FAILURE() << "the program did not end";
    kill(pid, SIGKILL);
  }
}

// Writes `bytes` into the FIFO at `path` once the child has opened it;
// false when the child ended first. The write end is closed afterwards unless
// `keep_open` receives it.
inline bool feed_fifo(const std::filesystem::path& path, pid_t pid, const std::string& bytes,
                      int* keep_open = nullptr) {
  int fd = -1;
  EXPECT_TRUE(eventually([&] {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    return fd >= 0 || has_ended(pid);
  }));
  if (fd < 0) return false;
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (keep_open != nullptr) {
    *keep_open = fd;
  } else {
    close(fd);
  }
  return true;
}

}  // namespace test_support
