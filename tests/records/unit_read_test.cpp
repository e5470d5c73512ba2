// SPDX-License-Identifier: Apache-2.0
// Reading records from unit 2 and stepping back over them.
#include "records/unit.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "support/temp_dir.h"
#include "support/unit_fixture.h"

namespace records {
namespace {

using base::sys;
using UnitTest = test_support::unit_fixture;

TEST_F(UnitTest, SplitsRecordsAtLineFeeds) {
  struct row {
    std::string bytes;
    std::vector<std::string> records;
    const char* why;
  };
  const std::string page(8192, 'p');
  const std::string long_line(20000, 'L');
  const std::vector<row> rows = {
      {"a\nbb\n", {"a", "bb"}, "plain line feeds"},
      {"a\r\nbb\r\n", {"a", "bb"}, "CR LF ends lose their CR"},
      {"abc\r\r\n", {"abc\r"}, "only one CR is dropped"},
      {"a\rb\n", {"a\rb"}, "a CR inside a record stays"},
      {"\n\r\n\nz\n", {"", "", "", "z"}, "empty lines and a lone CR are empty records"},
      {"a\nlast", {"a", "last"}, "a final line without a line feed is a record"},
      {"a\nlast\r", {"a", "last"}, "the CR rule holds for the final line too"},
      {"", {}, "an empty file has no record"},
      {page, {page}, "exactly one buffer of bytes, no line feed"},
      {page + "\n", {page}, "a line that fills the buffer and its line feed"},
      {"x\n" + long_line + "\ny\n", {"x", long_line, "y"}, "a line longer than the buffer"},
      {std::string("n\0l\n\xff\x80\n", 7),
       {std::string("n\0l", 3), "\xff\x80"},
       "bytes pass as they are"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    open_input(r.bytes);
    EXPECT_EQ(read_all(), r.records);
    std::string_view record;
    EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file()) << "end of file again";
  }
}

TEST_F(UnitTest, KeepsReadingAfterShortReadsInsideALine) {
  // A pipe may deliver a line in pieces; only a read of nothing ends the file.
  sys.read = [](int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count < 3 ? count : 3);
  };
  open_input("first line\nsecond\nend");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"first line", "second", "end"}));
}

TEST_F(UnitTest, StepsBackInsideTheBuffer) {
  open_input("h1\nh2\n1 2 3\nZONE\n4 5 6\n");
  EXPECT_EQ(next_record(), "h1");
  EXPECT_EQ(next_record(), "h2");
  EXPECT_EQ(next_record(), "1 2 3");
  EXPECT_EQ(next_record(), "ZONE");
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "ZONE");
  EXPECT_EQ(next_record(), "4 5 6");
  ASSERT_EQ(step_back(input_unit), outcome::done());
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "ZONE") << "two steps back go two records back";
}

TEST_F(UnitTest, StepsBackOverTheFirstRecordsFromTheFileStart) {
  open_input("first\nsecond\n");
  ASSERT_EQ(step_back(input_unit), outcome::done()) << "nothing read yet: nothing moves";
  EXPECT_EQ(next_record(), "first");
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "first");
  EXPECT_EQ(next_record(), "second");
}

TEST_F(UnitTest, StepsBackFromTheFileWhenTheRecordBeganAtTheBufferStart) {
  // The first read fills the buffer with record 1 and one byte of record 2,
  // so record 2 is moved to the buffer's start and only the file has the
  // line feed before it.
  struct row {
    std::string rest;
    std::string stepped_over;
    std::vector<std::string> after;
    const char* why;
  };
  const std::string first(8190, 'a');
  const std::vector<row> rows = {
      {"hello\nlast\n", "hello", {"last"}, "a record ended by its line feed"},
      {"ZONE", "ZONE", {}, "the final line, without a line feed"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    open_input(first + "\n" + r.rest);
    EXPECT_EQ(next_record(), first);
    EXPECT_EQ(next_record(), r.stepped_over);
    ASSERT_EQ(step_back(input_unit), outcome::done());
    EXPECT_EQ(next_record(), r.stepped_over);
    EXPECT_EQ(read_all(), r.after);
  }
}

TEST_F(UnitTest, StepsBackFromTheFileOverARecordAsLongAsTheBuffer) {
  // Record 2 starts at the buffer's start after the buffer has doubled to
  // 16384 bytes; at 16383 bytes it fills the buffer with its line feed, and
  // the line feed before it is the first byte of the window read back.
  for (const std::size_t length : {16382u, 16383u, 16384u}) {
    SCOPED_TRACE(length);
    const std::string second(length, 'b');
    open_input("a\n" + second + "\nc\n");
    EXPECT_EQ(next_record(), "a");
    EXPECT_EQ(next_record(), second);
    ASSERT_EQ(step_back(input_unit), outcome::done());
    EXPECT_EQ(next_record(), second);
    EXPECT_EQ(next_record(), "c");
  }
}

TEST_F(UnitTest, StepsBackOverARecordLongerThanTheBufferWhenTheFileChanged) {
  // The file is rewritten in place after record 2 was read: no line feed is
  // left before that record's line feed, 16385 bytes into the file, so the
  // search runs back over two windows of the 16384-byte buffer to the start.
  const std::string second(16383, 'b');
  open_input("a\n" + second + "\nc\n");
  EXPECT_EQ(next_record(), "a");
  EXPECT_EQ(next_record(), second);
  const std::string rewritten(16385, 'z');
  const int fd = ::open((dir_ / "input.dat").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, rewritten.data(), rewritten.size()), 16385);
  ::close(fd);
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), rewritten);
  EXPECT_EQ(next_record(), "c");
}

TEST_F(UnitTest, StepBackAfterEndOfFileMovesNothing) {
  open_input("only\n");
  EXPECT_EQ(next_record(), "only");
  std::string_view record;
  EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file());
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file());
}

TEST_F(UnitTest, StepBackFailsWhenTheFileCannotBeRepositioned) {
  sys.lseek = [](int, off_t, int) -> off_t {
    errno = ESPIPE;
    return -1;
  };
  const std::string first(8190, 'a');
  open_input(first + "\nhello\n");
  EXPECT_EQ(next_record(), first);
  EXPECT_EQ(next_record(), "hello");
  const outcome failed = step_back(input_unit);
  EXPECT_EQ(failed, outcome::error(base::message::backspace_error));
  EXPECT_EQ(failed.system_error, ESPIPE);
}

TEST_F(UnitTest, StepBackOnAPipeFailsWith23) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The open does not wait for a writer.
  ASSERT_EQ(open_unit(input_unit, fifo.string(), open_status::old_file), outcome::done());
  EXPECT_EQ(step_back(input_unit), outcome::error(base::message::backspace_error));
}

TEST_F(UnitTest, ReportsAReadErrorWithItsCode) {
  open_input("a\n");
  sys.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  std::string_view record;
  const outcome failed = read_record(input_unit, record);
  EXPECT_EQ(failed, outcome::error(base::message::read_error));
  EXPECT_EQ(failed.system_error, EIO);
}

}  // namespace
}  // namespace records
