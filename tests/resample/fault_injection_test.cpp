// SPDX-License-Identifier: Apache-2.0
// The whole run with one system call of the record layer failing or coming
// back short, for every call the run makes, in turn: each failure must end
// in its own report and exit status, and every record written before it must
// be in its file, complete.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "resample/convert.h"
#include "resample/pass.h"
#include "support/child_run.h"
#include "support/forked_run.h"
#include "support/temp_dir.h"

namespace {

using base::default_system_interface;
using base::sys;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

enum call_kind {
  open_call,
  read_call,
  write_call,
  lseek_call,
  ftruncate_call,
  fstat_call,
  close_call,
  call_kinds
};

constexpr const char* call_names[] = {"open",      "read",  "write", "lseek",
                                      "ftruncate", "fstat", "close"};

enum class fault { fail, short_count };

// Shared with the forked runs: how many calls of each kind a run made, and
// which call the next run must spoil.
struct plan {
  std::array<int, call_kinds> calls;
  int kind;
  int nth;  // 1-based; 0 spoils nothing
  fault how;
  long failing_allocation;  // 1-based; 0 fails none
  long allocations;         // made so far
};

plan* shared = nullptr;

bool spoil(call_kind kind) {
  const int made = ++shared->calls[kind];
  return shared->kind == kind && shared->nth == made;
}

constexpr int injected_error = EIO;

int failing(call_kind kind) {
  (void)kind;
  errno = injected_error;
  return -1;
}

base::system_interface counting_calls() {
  base::system_interface calls = default_system_interface();
  calls.open = [](const char* path, int flags, mode_t mode) {
    return spoil(open_call) ? failing(open_call)
                            : default_system_interface().open(path, flags, mode);
  };
  calls.read = [](int fd, void* buffer, size_t count) -> ssize_t {
    if (!spoil(read_call)) return ::read(fd, buffer, count);
    if (shared->how == fault::short_count) return ::read(fd, buffer, count > 1 ? 1 : count);
    return failing(read_call);
  };
  calls.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
    if (!spoil(write_call)) return ::write(fd, buffer, count);
    if (shared->how == fault::short_count)
      return ::write(fd, buffer, count > 1 ? count / 2 : count);
    return failing(write_call);
  };
  calls.lseek = [](int fd, off_t offset, int whence) -> off_t {
    return spoil(lseek_call) ? failing(lseek_call) : ::lseek(fd, offset, whence);
  };
  calls.ftruncate = [](int fd, off_t length) {
    return spoil(ftruncate_call) ? failing(ftruncate_call) : ::ftruncate(fd, length);
  };
  calls.fstat = [](int fd, struct stat* status) {
    return spoil(fstat_call) ? failing(fstat_call) : ::fstat(fd, status);
  };
  calls.close = [](int fd) { return spoil(close_call) ? failing(close_call) : ::close(fd); };
  calls.allocate = [](size_t size) -> void* {
    const bool fails = ++shared->allocations == shared->failing_allocation;
    return fails ? nullptr : std::malloc(size);
  };
  return calls;
}

struct run_outcome {
  int status = -1;
  std::string output;
  std::string summary;
  std::string report;
};

// `part` holds whole records of `whole` from its start: nothing lost, nothing cut.
bool is_record_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.back() == '\n');
}

class FaultInjectionTest : public test_support::forked_run_fixture<plan, shared> {
 protected:
  // Runs the whole conversion in a child with the given call spoiled.
  run_outcome run(int kind, int nth, fault how, long failing_allocation = 0) {
    *shared = plan{{}, kind, nth, how, failing_allocation, 0};
    std::filesystem::remove(dir_ / "extract_lines_forvelocitynew.dat");
    const test_support::child_result child = run_in_dir([&]() -> int {
      sys = counting_calls();
      resample::convert_sink convert;
      resample::run_pass(convert);
    });
    run_outcome result;
    result.status = child.exited ? child.exit_status : 1000 + child.signal;
    const auto output = dir_ / "extract_lines_forvelocitynew.dat";
    if (std::filesystem::exists(output)) result.output = read_file(output);
    result.summary = read_file(standard_output());
    result.report = child.err();
    return result;
  }

  void SetUp() override {
    const std::filesystem::path example =
        std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples" / "extract_lines_forvelocity.dat";
    use_input(read_file(example));
  }

  // Makes `input` the run's input and records its clean run.
  void use_input(const std::string& input) {
    write_file(dir_ / "extract_lines_forvelocity.dat", input);
    clean_ = run(call_kinds, 0, fault::fail);
    ASSERT_EQ(clean_.status, 0) << clean_.report;
    clean_calls_ = shared->calls;
  }

  // Fails the 1st, 2nd, 3rd... allocation in turn until the run no longer
  // reaches the failing one; returns the statuses met.
  std::set<int> fail_each_allocation() {
    std::set<int> statuses;
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE("allocation " + std::to_string(nth));
      const run_outcome r = run(call_kinds, 0, fault::fail, nth);
      if (r.status == 0) {
        EXPECT_EQ(r.output, clean_.output);
        EXPECT_EQ(r.summary, clean_.summary);
        EXPECT_GT(nth, 3) << "the three units' buffers are allocated";
        return statuses;
      }
      statuses.insert(r.status);
      const std::string message_line = r.status == 98
                                           ? "forrtl: severe (98): cannot allocate memory for the "
                                             "file buffer - out of memory, unit 2, file "
                                           : "forrtl: severe (41): insufficient virtual memory\n";
      EXPECT_EQ(r.report.rfind(message_line, 0), 0u) << r.report;
      EXPECT_TRUE(is_record_prefix(r.output, clean_.output));
      EXPECT_TRUE(is_record_prefix(r.summary, clean_.summary));
      if (statuses.size() > 2 || nth > 10000) {
        ADD_FAILURE() << "unexpected status " << r.status;
        return statuses;
      }
    }
  }

  std::string clean_input() const { return read_file(dir_ / "extract_lines_forvelocity.dat"); }

  run_outcome clean_;
  std::array<int, call_kinds> clean_calls_{};
};

// The first `first` calls, which pass every call site of the run (the file
// headers, the first block header, its summary and its first resampled
// records are the first five writes), and the last calls of the run: not all
// 3324 writes.
std::vector<int> calls_to_spoil(int made, int first) {
  std::vector<int> chosen;
  for (int nth = 1; nth <= made; ++nth) {
    if (nth <= first || nth > made - 3) chosen.push_back(nth);
  }
  return chosen;
}

TEST_F(FaultInjectionTest, EveryFailingCallEndsInItsReportAndKeepsWholeRecords) {
  // The message each kind of call may end in: a read inside a step back is a
  // step back failure, a position query before a cut is a write failure.
  const std::set<int> expected[] = {
      {30},      // open
      {39, 23},  // read
      {38},      // write
      {23, 38},  // lseek
      {38},      // ftruncate
      {108},     // fstat
      {28},      // close
  };
  const std::string system_line = std::string("forrtl: ") + std::strerror(injected_error) + "\n";
  for (int kind = 0; kind < call_kinds; ++kind) {
    ASSERT_GT(clean_calls_[kind], 0) << call_names[kind] << " is never called";
    for (const int nth : calls_to_spoil(clean_calls_[kind], 320)) {
      SCOPED_TRACE(std::string(call_names[kind]) + " call " + std::to_string(nth));
      const run_outcome r = run(kind, nth, fault::fail);
      EXPECT_TRUE(expected[kind].contains(r.status)) << "status " << r.status;
      const std::string message_line = "forrtl: severe (" + std::to_string(r.status) + "): ";
      // Every failed call keeps its error code for the report, except a
      // refused close, which is reported without it.
      EXPECT_EQ(r.report.rfind(kind == close_call ? message_line : system_line, 0), 0u) << r.report;
      EXPECT_NE(r.report.find(message_line), std::string::npos) << r.report;
      EXPECT_TRUE(is_record_prefix(r.output, clean_.output));
      EXPECT_TRUE(is_record_prefix(r.summary, clean_.summary));
    }
  }
}

TEST_F(FaultInjectionTest, ShortReadsAndPartialWritesChangeNothing) {
  for (const call_kind kind : {read_call, write_call}) {
    for (const int nth : calls_to_spoil(clean_calls_[kind], 40)) {
      SCOPED_TRACE(std::string(call_names[kind]) + " call " + std::to_string(nth));
      const run_outcome r = run(kind, nth, fault::short_count);
      ASSERT_EQ(r.status, 0) << r.report;
      EXPECT_EQ(r.output, clean_.output);
      EXPECT_EQ(r.summary, clean_.summary);
      EXPECT_EQ(r.report, "");
    }
  }
}

TEST_F(FaultInjectionTest, EveryFailingAllocationEndsInTheOutOfMemoryReport) {
  EXPECT_EQ(fail_each_allocation(), std::set<int>{41});
}

TEST_F(FaultInjectionTest, ABufferThatCannotGrowEndsInItsOwnReport) {
  // A header longer than the record buffer makes the buffer grow.
  use_input(std::string(20000, 'h') + "\n" + clean_input());
  EXPECT_EQ(fail_each_allocation(), (std::set<int>{41, 98}));
}

}  // namespace
