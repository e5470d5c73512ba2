// SPDX-License-Identifier: Apache-2.0
#include "records/unit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using base::default_system_interface;
using base::sys;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// The units are process-wide; every test connects unit 2 or 3 afresh and
// puts the system call table back when it is done.
class UnitTest : public ::testing::Test {
 protected:
  // A fake left in the table would make later tests fail. A derived fixture that overrides
  // TearDown has to call this one, as NameTest does.
  void TearDown() override { sys = default_system_interface(); }

  // Rewrites input.dat and connects unit 2 to it again, so a test can call this several times and
  // start at the first record each time. Fakes for sys may be installed before the call if the
  // open has to see them too.
  void open_input(std::string_view bytes) {
    write_file(dir_ / "input.dat", bytes);
    ASSERT_EQ(open_unit(input_unit, (dir_ / "input.dat").string(), open_status::old_file),
              outcome::done());
  }

  // Every record up to the end of the file.
  std::vector<std::string> read_all() {
    std::vector<std::string> records;
    std::string_view record;
    outcome result;
    // The view does not own its bytes, so every record is copied into a string before the next
    // read. The loop stops at the first outcome that is not done.
    while ((result = read_record(input_unit, record)).is_done())
      records.emplace_back(record);
    // An error ends the loop as well, so this tells a proper end of file from a failed read.
    EXPECT_EQ(result, outcome::end_of_file());
    return records;
  }

  // Reads one record that is expected to exist. A failure is noted with EXPECT, since ASSERT
  // cannot be used in a function that returns a value, and the test goes on with whatever the view
  // holds.
  std::string next_record() {
    std::string_view record;
    const outcome result = read_record(input_unit, record);
    EXPECT_EQ(result, outcome::done());
    return std::string(record);
  }

  // The test framework builds a new fixture object for each test, so files of one test do not meet
  // those of another.
  temp_dir dir_;
};

TEST_F(UnitTest, SplitsRecordsAtLineFeeds) {
  struct row {
    std::string bytes;
    std::vector<std::string> records;
    const char* why;
  };
  // These 8192 bytes fill the buffer exactly, so the end of the record is found only by the read
  // that returns nothing.
  const std::string page(8192, 'p');
  // Longer than the 8192-byte buffer and than its doubled size of 16384, so growing once is not
  // enough.
  const std::string long_line(20000, 'L');
  // The row with a NUL gives its length, 7 bytes including both line feeds, because a plain
  // literal would stop at the NUL.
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
    // End of file has to be a lasting state: another read gives the same outcome and no empty
    // record.
    EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file()) << "end of file again";
  }
}

TEST_F(UnitTest, KeepsReadingAfterShortReadsInsideALine) {
  // A pipe may deliver a line in pieces; only a read of nothing ends the file.
  sys.read = [](int fd, void* buffer, size_t count) {
    // Three bytes per call mean that "first line" and its line feed, 11 bytes, need four reads.
    // Taking a short read for the end of the file would cut the record to "fir".
    return ::read(fd, buffer, count < 3 ? count : 3);
  };
  open_input("first line\nsecond\nend");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"first line", "second", "end"}));
}

// The file is 23 bytes long and fits into the buffer as a whole, so the line feeds needed for
// stepping back are still in memory.
TEST_F(UnitTest, StepsBackInsideTheBuffer) {
  open_input("h1\nh2\n1 2 3\nZONE\n4 5 6\n");
  EXPECT_EQ(next_record(), "h1");
  EXPECT_EQ(next_record(), "h2");
  EXPECT_EQ(next_record(), "1 2 3");
  EXPECT_EQ(next_record(), "ZONE");
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "ZONE");
  EXPECT_EQ(next_record(), "4 5 6");
  // The first step goes back before "4 5 6", the second before "ZONE". A unit that remembered just
  // one previous record would fail here.
  ASSERT_EQ(step_back(input_unit), outcome::done());
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "ZONE") << "two steps back go two records back";
}

TEST_F(UnitTest, StepsBackOverTheFirstRecordsFromTheFileStart) {
  open_input("first\nsecond\n");
  ASSERT_EQ(step_back(input_unit), outcome::done()) << "nothing read yet: nothing moves";
  EXPECT_EQ(next_record(), "first");
  // No line feed comes before the first record, so the start of the file has to serve as its
  // boundary.
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "first");
  EXPECT_EQ(next_record(), "second");
}

TEST_F(UnitTest, StepsBackFromTheFileWhenTheRecordBeganAtTheBufferStart) {
  // The first read fills the buffer with record 1 and one byte of record 2,
  // so record 2 is moved to the buffer's start and only the file has the
  // line feed before it.
  const std::string first(8190, 'a');
  // Record 1 and its line feed take 8191 of the 8192 bytes, which leaves room for the "h" of
  // "hello".
  open_input(first + "\nhello\nlast\n");
  EXPECT_EQ(next_record(), first);
  EXPECT_EQ(next_record(), "hello");
  // The boundary is the line feed at offset 8190, so reading has to resume at offset 8191.
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "hello");
  // Reading on past the repeated record shows that buffer and file offset still agree after the
  // step.
  EXPECT_EQ(next_record(), "last");
}

TEST_F(UnitTest, StepsBackFromTheFileOverTheFinalLineWithoutLineFeed) {
  const std::string first(8190, 'a');
  // The file's only line feed, at offset 8190, ends record 1 and not the line that is stepped
  // over.
  open_input(first + "\nZONE");
  EXPECT_EQ(next_record(), first);
  EXPECT_EQ(next_record(), "ZONE");
  // The last line was returned as a record and end_of_file has not been reported yet, so this step
  // does move. It must stop at offset 8191 and not run on to the start of record 1.
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(next_record(), "ZONE");
  // The repeated line is still the last one, with no empty record after it.
  EXPECT_EQ(read_all(), std::vector<std::string>{});
}

TEST_F(UnitTest, StepsBackFromTheFileOverARecordAsLongAsTheBuffer) {
  // Record 2 starts at the buffer's start after the buffer has doubled to
  // 16384 bytes; at 16383 bytes it fills the buffer with its line feed, and
  // the line feed before it is the first byte of the window read back.
  for (const std::size_t length : {16382u, 16383u, 16384u}) {
    SCOPED_TRACE(length);
    const std::string second(length, 'b');
    // Record 2 starts at offset 2. With its line feed it is 16383, 16384 or 16385 bytes long: one
    // below the doubled buffer, exactly its size, and one above.
    open_input("a\n" + second + "\nc\n");
    EXPECT_EQ(next_record(), "a");
    EXPECT_EQ(next_record(), second);
    // The line feed to find is at offset 1, right behind the "a".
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
  // The line feed of record 2 is at offset 2 + 16383 = 16385, and "c" follows at 16386.
  open_input("a\n" + second + "\nc\n");
  EXPECT_EQ(next_record(), "a");
  EXPECT_EQ(next_record(), second);
  // Covers offsets 0 to 16384, so it wipes out the line feed at offset 1 and leaves the one at
  // 16385.
  const std::string rewritten(16385, 'z');
  // Opened without O_TRUNC, so the bytes behind the rewritten part, a line feed and the record
  // "c", stay in the file.
  const int fd = ::open((dir_ / "input.dat").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, rewritten.data(), rewritten.size()), 16385);
  ::close(fd);
  ASSERT_EQ(step_back(input_unit), outcome::done());
  // With no earlier line feed the step ends at offset 0, and the record read again has 16385 bytes
  // instead of 16383.
  EXPECT_EQ(next_record(), rewritten);
  EXPECT_EQ(next_record(), "c");
}

TEST_F(UnitTest, StepBackAfterEndOfFileMovesNothing) {
  open_input("only\n");
  EXPECT_EQ(next_record(), "only");
  std::string_view record;
  EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file());
  // Once end_of_file has been returned, a step succeeds without going back over "only", so the
  // next read reports the end again.
  ASSERT_EQ(step_back(input_unit), outcome::done());
  EXPECT_EQ(read_record(input_unit, record), outcome::end_of_file());
}

TEST_F(UnitTest, StepBackFailsWhenTheFileCannotBeRepositioned) {
  // Opening and reading forward still work with this fake in place. The step back is what needs
  // lseek here.
  sys.lseek = [](int, off_t, int) -> off_t {
    errno = ESPIPE;
    return -1;
  };
  const std::string first(8190, 'a');
  // The same layout of 8190 bytes and a line feed puts record 2 at the buffer's start, so the step
  // has to go to the file. With a short file it would stay in the buffer and not meet the fake.
  open_input(first + "\nhello\n");
  EXPECT_EQ(next_record(), first);
  EXPECT_EQ(next_record(), "hello");
  EXPECT_EQ(step_back(input_unit), outcome::error(message{23}));
  // The outcome carries the message number, while the system's code is kept with the unit and
  // asked for separately.
  EXPECT_EQ(unit_system_error(input_unit), ESPIPE);
}

TEST_F(UnitTest, StepBackOnAPipeFailsWithItsOwnOutcomeNumber) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the FIFO does not wait for a writer.
  ASSERT_EQ(open_unit(input_unit, fifo.string(), open_status::old_file), outcome::done());
  // On an ordinary file a step before the first read is done and moves nothing. On a FIFO it is an
  // error even though no record was read.
  EXPECT_EQ(step_back(input_unit), outcome::error(message{23}, 264));
}

TEST_F(UnitTest, ReportsAReadErrorWithItsCode) {
  open_input("a\n");
  // Installed after the open, so the failure belongs to the first read of a record.
  sys.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  std::string_view record;
  EXPECT_EQ(read_record(input_unit, record), outcome::error(message{39}));
  EXPECT_EQ(unit_system_error(input_unit), EIO);
  // The code stays with the unit until it is cleared. Asking for it does not reset it.
  clear_system_error(input_unit);
  EXPECT_EQ(unit_system_error(input_unit), 0);
}

// Adds one output path and the call that connects unit 3 to it. System calls are restored by the
// inherited TearDown.
class OutputTest : public UnitTest {
 protected:
  std::filesystem::path output() const { return dir_ / "out.dat"; }
  void open_output() {
    // Status unknown accepts both a missing file, which is created, and an existing one, whose
    // contents are left alone until a record is written.
    ASSERT_EQ(open_unit(output_unit, output().string(), open_status::unknown), outcome::done());
  }
};

TEST_F(OutputTest, CreatesAMissingFileAndWritesLineFeedEndedRecords) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "first"), outcome::done());
  ASSERT_EQ(write_record(output_unit, ""), outcome::done());
  ASSERT_EQ(write_record(output_unit, std::string_view("a\0b", 3)), outcome::done());
  // The 11 bytes are "first" with its line feed (6), a lone line feed for the empty record (1) and
  // three bytes with their line feed (4).
  EXPECT_EQ(read_file(output()), std::string("first\n\na\0b\n", 11));
}

TEST_F(OutputTest, CutsALongerFileAfterTheFirstRecordWritten) {
  write_file(output(), "old line one\nold line two\nold line three\n");
  open_output();
  EXPECT_EQ(read_file(output()), "old line one\nold line two\nold line three\n")
      << "opening alone changes nothing";
  // Written from the start of the file, with the rest cut away: the 4 bytes of "new" and its line
  // feed are all that remains.
  ASSERT_EQ(write_record(output_unit, "new"), outcome::done());
  EXPECT_EQ(read_file(output()), "new\n");
  // Later records are added at the end, so the cut does not remove what this connection wrote
  // itself.
  ASSERT_EQ(write_record(output_unit, "more"), outcome::done());
  EXPECT_EQ(read_file(output()), "new\nmore\n");
}

TEST_F(OutputTest, WritesEachRecordWithOneCallAndCompletesPartialWrites) {
  // Static so that the lambda can use it without a capture, and therefore emptied by hand before
  // use.
  static std::vector<std::size_t> requested;
  requested.clear();
  sys.write = [](int fd, const void* buffer, size_t count) {
    requested.push_back(count);
    return ::write(fd, buffer, count < 4 ? count : 4);  // at most 4 bytes per call
  };
  open_output();
  ASSERT_EQ(write_record(output_unit, "0123456789"), outcome::done());
  EXPECT_EQ(read_file(output()), "0123456789\n");
  // The first request holds the 10 characters and the line feed. Each further request asks for
  // what is left: 11 - 4 = 7, then 7 - 4 = 3.
  EXPECT_EQ(requested, (std::vector<std::size_t>{11, 7, 3}));

  // Puts the real write back, as the next record would otherwise go out 4 bytes at a time.
  sys = default_system_interface();
  ASSERT_EQ(write_record(output_unit, std::string(100000, 'w')), outcome::done())
      << "a record longer than the buffer";
  // The first record takes 11 bytes, the second 100000 and its line feed.
  EXPECT_EQ(read_file(output()).size(), 11u + 100001u);
}

TEST_F(OutputTest, AWriteErrorKeepsItsCodeAndWhatWasWrittenBefore) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "kept"), outcome::done());
  // Set after "kept" has been written, so the test can see that the earlier record is already in
  // the file and survives the error.
  sys.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(write_record(output_unit, "lost"), outcome::error(message{38}));
  EXPECT_EQ(unit_system_error(output_unit), ENOSPC);
  EXPECT_EQ(read_file(output()), "kept\n");
}

TEST_F(OutputTest, AWriteFailingAfterPartOfARecordLeavesNoCutRecord) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "complete"), outcome::done());
  static int calls;
  calls = 0;
  sys.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
    // Half of the 13 requested bytes, rounded down to 6, really reach the file. The call for the
    // rest fails with ENOSPC.
    if (++calls == 1) return ::write(fd, buffer, count / 2);
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(write_record(output_unit, "half written"), outcome::error(message{38}));
  EXPECT_EQ(unit_system_error(output_unit), ENOSPC);
  // ftruncate is still the real call here, so the 6 bytes can be taken off again.
  EXPECT_EQ(read_file(output()), "complete\n");
  sys = default_system_interface();
  ASSERT_EQ(write_record(output_unit, "next"), outcome::done());
  EXPECT_EQ(read_file(output()), "complete\nnext\n") << "the offset went back with the cut";
}

TEST_F(OutputTest, IgnoresACutThatTheFileCannotTake) {
  // A file that cannot be cut answers EINVAL, which must not turn a written record into an error.
  sys.ftruncate = [](int, off_t) {
    errno = EINVAL;
    return -1;
  };
  open_output();
  EXPECT_EQ(write_record(output_unit, "x"), outcome::done());
  // Any other tolerance would hide real trouble: EIO from the same call is reported as a failed
  // write.
  sys.ftruncate = [](int, off_t) {
    errno = EIO;
    return -1;
  };
  // The cut comes with the first record of a connection, so without this new open the second fake
  // would not be reached.
  ASSERT_EQ(open_unit(output_unit, output().string(), open_status::unknown), outcome::done());
  EXPECT_EQ(write_record(output_unit, "y"), outcome::error(message{38}));
  EXPECT_EQ(unit_system_error(output_unit), EIO);
}

TEST_F(OutputTest, AReadOnlyConnectionRefusesEveryRecord) {
  write_file(output(), "keep me\n");
  ASSERT_EQ(chmod(output().c_str(), 0444), 0);
  // Root may write any file: the open and the write then run in a child
  // that has given up root for an ordinary user.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // Giving up root cannot be undone, so it happens in a child. The child leaves through _exit,
  // which runs no destructors and so keeps the parent's temporary directory in place.
  const pid_t pid = fork();
  if (pid == 0) {
    // setgid needs root, so it has to come before setuid.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    if (!open_unit(output_unit, output().string(), open_status::unknown).is_done()) _exit(3);
    // The exit status is how the result gets back, since a failed expectation in the child would
    // not be seen by the parent.
    _exit(write_record(output_unit, "x") == outcome::error(message{47}) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WEXITSTATUS has a meaning only for a child that exited by itself and was not ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no ordinary user, 3: open failed, 4: not refused";
  EXPECT_EQ(read_file(output()), "keep me\n");
}

TEST(StandardOutputUnit, IsNamedByItsTerminalOrAsStdout) {
  // Creates a pseudo-terminal, so the test has a real terminal name to compare without depending
  // on how it was started. O_NOCTTY keeps it from becoming the controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Copied into a string because ptsname hands out static storage.
  const std::string terminal = ptsname(master);
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  // Unit 6 is connected once per process: each case runs in a child that
  // sends the unit's path back through a pipe.
  struct row {
    int descriptor;
    // Replaces ttyname_r with a failing one, to show that a terminal without a name is reported as
    // "stdout".
    bool naming_fails;
    std::string path;
  };
  const int null = open("/dev/null", O_WRONLY);
  for (const row& r :
       {row{slave, false, terminal}, row{slave, true, "stdout"}, row{null, false, "stdout"}}) {
    SCOPED_TRACE(r.path);
    int pipe_ends[2];
    // Made before the fork so that both processes hold its ends. Standard output cannot carry the
    // answer, as it is the descriptor being tested.
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // Has to precede the first write to unit 6, which connects the unit and settles its name.
      dup2(r.descriptor, STDOUT_FILENO);
      if (r.naming_fails) {
        sys.ttyname_r = [](int, char*, std::size_t) { return ENODEV; };
      }
      if (!write_record(standard_output_unit, "x").is_done()) _exit(1);
      const char* path = unit_path(standard_output_unit);
      (void)!write(pipe_ends[1], path, std::strlen(path));
      _exit(0);
    }
    // The parent gives up its write end, so a child that exits without writing gives the read
    // below an end of file and not an endless wait.
    close(pipe_ends[1]);
    char path[4096];
    const ssize_t n = read(pipe_ends[0], path, sizeof path);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A raw status of 0 covers both conditions, a normal exit and exit code 0.
    EXPECT_EQ(status, 0);
    // A failed or empty read gives an empty string, which matches none of the expected paths.
    EXPECT_EQ(std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0), r.path);
  }
  close(null);
  close(slave);
  close(master);
}

// Runs each test inside its own temporary directory, so relative names resolve there, and restores
// directory and HOME afterwards.
class NameTest : public UnitTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_directory_, sizeof saved_directory_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // Copied before a test calls setenv, which may invalidate the pointer from getenv.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved_directory_), 0);
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    // Overriding TearDown hides the inherited one, which has to be called to restore the system
    // calls.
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
  // Makes "~/h.dat" resolve to the file written above and not to the user's own home directory.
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
    EXPECT_EQ(open_unit(output_unit, name, open_status::unknown), outcome::error(message{43}));
    // A zero code shows that the longer name was refused before any system call.
    EXPECT_EQ(unit_system_error(output_unit), length == room ? ENAMETOOLONG : 0);
    // The joined path is kept whole for the report, even at 4097 characters.
    EXPECT_EQ(std::string(unit_path(output_unit)), here() + "/" + name);
  }
}

TEST_F(NameTest, WithoutTheWorkingDirectoryARelativeNameOpensNothing) {
  struct row {
    int getcwd_error;
    int message;
    int error_code;
    const char* why;
  };
  const row rows[] = {
      {ENOENT, 29, ENOENT, "the working directory was removed"},
      {EACCES, 9, EACCES, "a directory above it cannot be read"},
      {ERANGE, 43, ENAMETOOLONG, "its path is longer than the limit"},
  };
  // Static, as the fakes below have no captures.
  static int opens = 0;
  static int getcwd_error = 0;
  sys.open = [](const char* path, int flags, mode_t mode) {
    ++opens;
    // Counts the call and still performs it, so an unwanted open would also leave a file behind
    // for the last check.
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
    EXPECT_EQ(open_unit(output_unit, "out.dat", open_status::unknown),
              outcome::error(message{r.message}));
    // ERANGE is turned into ENAMETOOLONG, and the other two codes are passed on as getcwd set
    // them.
    EXPECT_EQ(unit_system_error(output_unit), r.error_code);
    EXPECT_EQ(std::string(unit_path(output_unit)), "out.dat") << "the report shows the name";
    EXPECT_EQ(opens, 0);
    disconnect_unit(output_unit);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dat"));
}

TEST_F(NameTest, MapsEachRefusedOpenToItsMessage) {
  ASSERT_EQ(mkdir("directory", 0700), 0);
  write_file(dir_ / "plain", "p\n");
  struct row {
    std::string name;
    open_status status;
    int message;
    int error_code;
    const char* why;
  };
  const std::vector<row> rows = {
      {"missing.dat", open_status::old_file, 29, ENOENT, "a file that must exist"},
      {"no/such/dir.dat", open_status::unknown, 29, ENOENT, "a missing directory"},
      {"directory", open_status::old_file, 30, EISDIR, "a directory is no file"},
      {"plain/below", open_status::unknown, 43, ENOTDIR, "a file used as a directory"},
      {std::string(300, 'n'), open_status::unknown, 43, ENAMETOOLONG, "a name part too long"},
      {std::string(4096, 'n'), open_status::unknown, 43, 0,
       "a joined path over 4096 characters: no system call fails"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(open_unit(output_unit, r.name, r.status), outcome::error(message{r.message}));
    EXPECT_EQ(unit_system_error(output_unit), r.error_code);
    // Drops the connection state so that the next row's message and code are its own.
    disconnect_unit(output_unit);
  }
  // The path of the last row can still be read after the disconnect, so that row must stay last.
  EXPECT_EQ(std::string(unit_path(output_unit)), here() + "/" + std::string(4096, 'n'))
      << "the report shows the joined path that was too long";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.dat")) << "status old creates nothing";
}

}  // namespace
}  // namespace records
