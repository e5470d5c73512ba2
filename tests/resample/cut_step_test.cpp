// SPDX-License-Identifier: Apache-2.0
// The first record written to an existing output and the cut after it are
// one step: a signal raised inside that step (by the system-call table, in a
// forked run) must leave the file ending with that record, never followed by
// the old file's tail; a cut that fails is reported, and leaves what the
// failure report's documentation says.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/system.h"
#include "report/signals.h"
#include "resample/convert.h"
#include "resample/pass.h"
#include "support/child_run.h"
#include "support/forked_run.h"
#include "support/temp_dir.h"

namespace {

using base::sys;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// Where in the step the signal is raised: after the record's write has
// returned whole, or as the cut is made.
enum class moment { after_write, before_cut };

const char* name_of(moment m) {
  switch (m) {
    case moment::after_write: return "after the write";
    case moment::before_cut: return "before the cut";
  }
  return "";
}

// Shared with the forked run through the table's plain function pointers.
struct plan {
  moment when;
  int signal;         // 0: none
  int cut_error;      // non-zero: the first cut fails with it
  bool wrote;         // the first record to the output is written
  int output_lseeks;  // made on the output after its first record
  int lseek_error;    // non-zero: those fail with it
};
plan* shared = nullptr;

// The output is the only file the run writes above descriptor 2.
bool is_output(int fd) { return fd > STDERR_FILENO; }

void raise_at(moment m) {
  if (shared->signal != 0 && shared->when == m) {
    const int signal = shared->signal;
    shared->signal = 0;
    kill(getpid(), signal);
  }
}

base::system_interface signalling_calls() {
  base::system_interface calls = base::default_system_interface();
  calls.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
    const ssize_t n = ::write(fd, buffer, count);
    if (is_output(fd) && !shared->wrote) {
      shared->wrote = true;
      raise_at(moment::after_write);
    }
    return n;
  };
  calls.lseek = [](int fd, off_t offset, int whence) -> off_t {
    if (is_output(fd) && shared->wrote) {
      ++shared->output_lseeks;
      if (shared->lseek_error != 0) {
        errno = shared->lseek_error;
        return -1;
      }
    }
    return ::lseek(fd, offset, whence);
  };
  calls.ftruncate = [](int fd, off_t length) -> int {
    if (is_output(fd) && shared->wrote) {
      raise_at(moment::before_cut);
      if (shared->cut_error != 0) {
        errno = std::exchange(shared->cut_error, 0);
        return -1;
      }
    }
    return ::ftruncate(fd, length);
  };
  return calls;
}

class CutStepTest : public test_support::forked_run_fixture<plan, shared> {
 protected:
  void SetUp() override {
    const std::filesystem::path example =
        std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples" / "extract_lines_forvelocity.dat";
    write_file(dir_ / "extract_lines_forvelocity.dat", read_file(example));
    // Lines of 37 bytes: the first record's end (81) falls inside one.
    for (int i = 0; i < 100; ++i)
      old_output_ += "line " + std::to_string(1000 + i) + " of the previous output\n";
  }

  // Runs the conversion in a child, with the handlers a run has, on an
  // existing output holding old_output_.
  test_support::child_result run(const plan& p) {
    *shared = p;
    write_file(output(), old_output_);
    return run_in_dir([&]() -> int {
      for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        signal(s, SIG_DFL);
      report::install_signal_handlers();
      sys = signalling_calls();
      resample::convert_sink convert;
      resample::run_pass(convert);
    });
  }

  std::filesystem::path output() const { return dir_ / "extract_lines_forvelocitynew.dat"; }

  // The first record the run writes: the first file header, as 80 columns.
  std::string first_record() const {
    const std::string input = read_file(dir_ / "extract_lines_forvelocity.dat");
    std::string header = input.substr(0, input.find('\n'));
    header.resize(80, ' ');
    return header + '\n';
  }

  static std::string expected_output() {
    return read_file(std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples" / "expected" /
                     "extract_lines_forvelocitynew.dat");
  }

  std::string old_output_;
};

TEST_F(CutStepTest, ASignalInsideTheStepLeavesTheFileEndingWithTheRecord) {
  struct row {
    int signal;
    int exit_status;  // -1: death by `death`
    int death;
    const char* message_line;  // "": no report
  };
  const row rows[] = {
      {SIGTERM, 1, 0, "forrtl: error (78): process killed (SIGTERM)\n"},
      {SIGINT, 1, 0, "forrtl: error (69): process interrupted (SIGINT)\n"},
      {SIGQUIT, -1, SIGABRT, "forrtl: error (79): process quit (SIGQUIT)\n"},
      // No handler: held until the cut is made, then the default action.
      {SIGHUP, -1, SIGHUP, ""},
      // A fault signal is not held: taken at once, its ending makes the cut.
      {SIGSEGV, 174, 0, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
  };
  for (const moment when : {moment::after_write, moment::before_cut}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(strsignal(r.signal)) + ", " + name_of(when));
      const test_support::child_result child = run({when, r.signal, 0, false, 0, 0});
      if (r.exit_status >= 0) {
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.exit_status, r.exit_status);
      } else {
        EXPECT_EQ(child.signal, r.death);
      }
      const std::string err = child.err();
      EXPECT_EQ(err.substr(0, std::strlen(r.message_line)), r.message_line) << err;
      if (*r.message_line == '\0') {
        EXPECT_EQ(err, "");
      }
      EXPECT_EQ(read_file(output()), first_record()) << "not the record alone";
    }
  }
}

TEST_F(CutStepTest, ACutThatFailsIsAWriteFailureAndLeavesTheOldBytesPastTheRecord) {
  for (const int error : {EIO, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(error));
    const test_support::child_result child = run({moment::after_write, 0, error, false, 0, 0});
    EXPECT_EQ(child.exit_status, 38);
    const std::string message_part = std::string("forrtl: ") + strerror(error) +
                                     "\nforrtl: severe (38): error during write, unit 3, file " +
                                     std::filesystem::canonical(output()).string() + "\n";
    EXPECT_EQ(child.err().substr(0, message_part.size()), message_part);
    EXPECT_EQ(read_file(output()), first_record() + old_output_.substr(first_record().size()));
  }
}

TEST_F(CutStepTest, WithoutASignalTheRunIsWhole) {
  const test_support::child_result child = run({moment::after_write, 0, 0, false, 0, 0});
  EXPECT_EQ(child.exit_status, 0) << child.err();
  EXPECT_EQ(read_file(output()), expected_output());
}

TEST_F(CutStepTest, TheCutTakesTheFirstRecordsLengthWithoutAskingThePosition) {
  // Every position query on the output fails once the first record is
  // written: the cut needs none, as the run opened the file at its start.
  struct row {
    int signal;
    int exit_status;
    bool whole;  // else the first record alone
    const char* why;
  };
  const row rows[] = {
      {0, 0, true, "no signal: the run goes on and ends whole"},
      {SIGTERM, 1, false, "SIGTERM inside the step: taken after the cut"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const test_support::child_result child = run({moment::before_cut, r.signal, 0, false, 0, EIO});
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, r.exit_status) << child.err();
    EXPECT_EQ(read_file(output()), r.whole ? expected_output() : first_record());
    EXPECT_EQ(shared->output_lseeks, 0) << "the position was asked";
  }
}

}  // namespace
