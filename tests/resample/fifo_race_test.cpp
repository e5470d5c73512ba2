// SPDX-License-Identifier: Apache-2.0
// A FIFO that takes a file's name between the look at its type and the open:
// no open may wait, and the descriptor's type decides. Each case runs forked,
// with the status query of the FIFO's name answering as for a regular file
// (the name's state at the look), and an alarm that ends a run that waits.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/system.h"
#include "records/unit.h"
#include "resample/convert.h"
#include "resample/pass.h"
#include "resample/verify.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace {

using base::sys;
using test_support::read_file;
using test_support::write_file;

// The FIFO's path, and a regular file whose status stands for it.
char fifo_name[4096];
char regular_name[4096];

// Whether `path` ends in the FIFO's file name (the run joins it to its own
// working directory, which may be spelt otherwise).
bool names_the_fifo(std::string_view path) {
  const std::string_view file = std::strrchr(fifo_name, '/');
  return path.size() >= file.size() && path.substr(path.size() - file.size()) == file;
}

base::system_interface fifo_looks_regular() {
  base::system_interface calls = base::default_system_interface();
  calls.stat = [](const char* path, struct stat* status) {
    return ::stat(names_the_fifo(path) ? regular_name : path, status);
  };
  return calls;
}

class FifoRace : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path examples = std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples";
    write_file(dir_ / input, read_file(examples / input));
    write_file(dir_ / "regular", "a regular file\n");
    std::snprintf(regular_name, sizeof regular_name, "%s", (dir_ / "regular").c_str());
  }

  void make_fifo(const char* name) {
    std::filesystem::remove(dir_ / name);
    ASSERT_EQ(mkfifo((dir_ / name).c_str(), 0644), 0);
    std::snprintf(fifo_name, sizeof fifo_name, "%s", (dir_ / name).c_str());
  }

  // `body` forked in the test directory, standard output on a file.
  test_support::child_result run(const std::function<int()>& body) {
    const std::string out = (dir_ / "stdout").string();
    return test_support::run_in_child([&]() -> int {
      if (!std::freopen(out.c_str(), "w", stdout) || chdir(dir_.path().c_str()) != 0) return 125;
      alarm(10);
      sys = fifo_looks_regular();
      return body();
    });
  }

  static constexpr const char* input = "extract_lines_forvelocity.dat";
  static constexpr const char* output = "extract_lines_forvelocitynew.dat";
  test_support::temp_dir dir_;
};

TEST_F(FifoRace, AnOutputFifoWithoutAReaderEndsTheRunWith42) {
  make_fifo(output);
  const test_support::child_result child = run([]() -> int {
    resample::convert_sink convert;
    resample::run_pass(convert);
  });
  EXPECT_EQ(child.signal, 0) << "the run waited on the FIFO until the alarm";
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 42);
  EXPECT_NE(child.err().find("severe (42)"), std::string::npos) << child.err();
}

TEST_F(FifoRace, VerifyFindsNoFileInAFifoWithoutWaitingForAWriter) {
  make_fifo(output);
  const test_support::child_result child = run([]() -> int {
    resample::verify_sink verify;
    resample::run_pass(verify);
  });
  EXPECT_EQ(child.signal, 0) << "the open waited for a writer until the alarm";
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 6);
  EXPECT_NE(read_file(dir_ / "stdout").find("verify\tnot_a_file\n"), std::string::npos);
}

TEST_F(FifoRace, AnInputFifoOpensAtOnceAndItsFirstReadWaitsForAWriter) {
  make_fifo("fifo_input");
  const test_support::child_result child = run([] {
    if (!records::open_unit(records::input_unit, fifo_name, records::open_status::old_file)
             .is_done()) {
      return 1;
    }
    // A writer that comes after the open gives the first read its record.
    const int writer = open(fifo_name, O_WRONLY | O_NONBLOCK);
    if (writer < 0 || write(writer, "record\n", 7) != 7) return 2;
    close(writer);
    std::string_view record;
    return records::read_record(records::input_unit, record).is_done() && record == "record" ? 0
                                                                                             : 3;
  });
  EXPECT_EQ(child.signal, 0) << "the open waited for a writer until the alarm";
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.err();
}

}  // namespace
