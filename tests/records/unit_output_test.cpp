// SPDX-License-Identifier: Apache-2.0
// Writing records to unit 3 and to standard output (unit 6).
#include "records/unit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/unit_fixture.h"

namespace records {
namespace {

using base::default_system_interface;
using base::sys;
using test_support::read_file;
using test_support::write_file;
using UnitTest = test_support::unit_fixture;

// Writes records through unit 3 and reads the file back to see which bytes arrived. Entries of the
// system call table are replaced to force partial writes, write errors and failing cuts, and the
// fixture is the place where output path and open are shared. Two tests use child processes, one
// because it gives up root and one because unit 6 can be connected once per process. A fake put
// into sys stays active until it is replaced, so a test that needs real calls again restores the
// table itself.
class OutputTest : public UnitTest {
 protected:
  std::filesystem::path output() const { return dir_ / "out.dat"; }
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves this helper but not the
  // calling test.
  void open_output() {
    ASSERT_EQ(open_unit(output_unit, output().string(), open_status::unknown), outcome::done());
  }
};

TEST_F(OutputTest, CreatesAMissingFileAndWritesLineFeedEndedRecords) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "first"), outcome::done());
  ASSERT_EQ(write_record(output_unit, ""), outcome::done());
  ASSERT_EQ(write_record(output_unit, std::string_view("a\0b", 3)), outcome::done());
  // The length 11 is 6 bytes for "first", 1 for the empty record and 4 for the record with a NUL.
  // Without it the literal would end at that NUL.
  EXPECT_EQ(read_file(output()), std::string("first\n\na\0b\n", 11));
}

TEST_F(OutputTest, CutsALongerFileAfterTheFirstRecordWritten) {
  write_file(output(), "old line one\nold line two\nold line three\n");
  open_output();
  EXPECT_EQ(read_file(output()), "old line one\nold line two\nold line three\n")
      << "opening alone changes nothing";
  // The record goes to the start of the file, and everything behind it is cut off, so no tail of
  // the old lines survives.
  ASSERT_EQ(write_record(output_unit, "new"), outcome::done());
  EXPECT_EQ(read_file(output()), "new\n");
  ASSERT_EQ(write_record(output_unit, "more"), outcome::done());
  EXPECT_EQ(read_file(output()), "new\nmore\n");
}

TEST_F(OutputTest, WritesEachRecordWithOneCallAndCompletesPartialWrites) {
  static std::vector<std::size_t> requested;
  // The vector is static and would keep its entries if the test were repeated in one process.
  requested.clear();
  sys.write = [](int fd, const void* buffer, size_t count) {
    requested.push_back(count);
    return ::write(fd, buffer, count < 4 ? count : 4);  // at most 4 bytes per call
  };
  open_output();
  ASSERT_EQ(write_record(output_unit, "0123456789"), outcome::done());
  EXPECT_EQ(read_file(output()), "0123456789\n");
  // Record and line feed go out together as 11 bytes. After 4 are taken 7 remain, then 3, which
  // fit in one call.
  EXPECT_EQ(requested, (std::vector<std::size_t>{11, 7, 3}));

  // Under the 4-byte fake the next record would need 25001 calls.
  sys = default_system_interface();
  ASSERT_EQ(write_record(output_unit, std::string(100000, 'w')), outcome::done())
      << "a record longer than the buffer";
  EXPECT_EQ(read_file(output()).size(), 11u + 100001u);
}

TEST_F(OutputTest, AWriteErrorKeepsItsCodeAndWhatWasWrittenBefore) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "kept"), outcome::done());
  sys.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  const outcome failed = write_record(output_unit, "lost");
  EXPECT_EQ(failed, outcome::error(base::message::write_error));
  EXPECT_EQ(failed.system_error, ENOSPC);
  EXPECT_EQ(read_file(output()), "kept\n");
}

TEST_F(OutputTest, AWriteFailingAfterPartOfARecordLeavesNoCutRecord) {
  open_output();
  ASSERT_EQ(write_record(output_unit, "complete"), outcome::done());
  static int calls;
  calls = 0;
  sys.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
    // The record is 13 bytes with its line feed, so the first call puts 6 bytes, "half w", into
    // the file before the second call fails.
    if (++calls == 1) return ::write(fd, buffer, count / 2);
    errno = ENOSPC;
    return -1;
  };
  const outcome failed = write_record(output_unit, "half written");
  EXPECT_EQ(failed, outcome::error(base::message::write_error));
  EXPECT_EQ(failed.system_error, ENOSPC);
  // The 6 bytes already written must be gone again, or the next record would be glued to them.
  EXPECT_EQ(read_file(output()), "complete\n");
  sys = default_system_interface();
  ASSERT_EQ(write_record(output_unit, "next"), outcome::done());
  EXPECT_EQ(read_file(output()), "complete\nnext\n") << "the offset went back with the cut";
}

TEST_F(OutputTest, IgnoresACutThatTheFileCannotTake) {
  // EINVAL from ftruncate counts as a file that cannot be cut, and the record still succeeds.
  sys.ftruncate = [](int, off_t) {
    errno = EINVAL;
    return -1;
  };
  open_output();
  EXPECT_EQ(write_record(output_unit, "x"), outcome::done());
  sys.ftruncate = [](int, off_t) {
    errno = EIO;
    return -1;
  };
  // Connecting again makes the cut due once more, as it belongs to the first record after an open.
  ASSERT_EQ(open_unit(output_unit, output().string(), open_status::unknown), outcome::done());
  const outcome failed = write_record(output_unit, "y");
  EXPECT_EQ(failed, outcome::error(base::message::write_error));
  EXPECT_EQ(failed.system_error, EIO);
}

TEST_F(OutputTest, AReadOnlyConnectionRefusesEveryRecord) {
  write_file(output(), "keep me\n");
  ASSERT_EQ(chmod(output().c_str(), 0444), 0);
  // Root may write any file: the open and the write then run in a child
  // that has given up root for an ordinary user.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const test_support::child_result result = test_support::run_in_child([&] {
    // The group goes first: once setuid has dropped root, setgid would no longer be permitted.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
    // The open itself must succeed on the read-only file. The refusal comes with the record.
    if (!open_unit(output_unit, output().string(), open_status::unknown).is_done()) return 3;
    return write_record(output_unit, "x") == outcome::error(base::message::write_to_read_only) ? 0
                                                                                               : 4;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << "2: no ordinary user, 3: open failed, 4: not refused";
  EXPECT_EQ(read_file(output()), "keep me\n");
}

// Standard output shared with other writers: a file that this process and
// another opened for appending (>>), the other appending a line right after
// each of this run's writes. Nothing the other wrote may be cut away, not
// even to remove a partial record. A file opened read-write without
// appending (1<>) keeps the first record's cut of the old content.
TEST(StandardOutputUnit, AnAppendingFileKeepsWhatOthersWroteAndOthersAreCut) {
  struct row {
    const char* name;
    int flags;
    bool fails_half_way;  // the second record: 4 bytes, another writer, ENOSPC
    std::string expected;
  };
  const row rows[] = {
      {"appending", O_WRONLY | O_APPEND, false, "old\na\nother\nb-half\nother\n"},
      {"appending, partial write", O_WRONLY | O_APPEND, true, "old\na\nother\nb-haother\n"},
      {"read-write", O_RDWR, false, "a\nb-half\n"},
  };
  static int other;
  static int writes;
  static bool fails_half_way;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test_support::temp_dir dir;
    const std::filesystem::path log = dir / "log.txt";
    const bool appending = (r.flags & O_APPEND) != 0;
    write_file(log, appending ? "old\n" : "old line one\nold line two\n");
    const int descriptor = open(log.c_str(), r.flags);
    ASSERT_GE(descriptor, 0);
    other = appending ? open(log.c_str(), O_WRONLY | O_APPEND) : -1;
    writes = 0;
    fails_half_way = r.fails_half_way;
    const test_support::child_result result = test_support::run_in_child([&] {
      dup2(descriptor, STDOUT_FILENO);
      sys.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
        if (fd != STDOUT_FILENO) return ::write(fd, buffer, count);
        ++writes;
        if (fails_half_way && writes == 3) {
          errno = ENOSPC;
          return -1;
        }
        const ssize_t n = ::write(fd, buffer, fails_half_way && writes == 2 ? 4 : count);
        if (other >= 0) (void)!::write(other, "other\n", 6);
        return n;
      };
      const bool first = write_record(standard_output_unit, "a").is_done();
      const bool second = write_record(standard_output_unit, "b-half").is_done();
      return first && second == !fails_half_way ? 0 : 1;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(log), r.expected);
    if (other >= 0) close(other);
    close(descriptor);
  }
}

TEST(StandardOutputUnit, IsNamedByItsTerminalOrAsStdout) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer to static storage, so the name is copied at once.
  const std::string terminal = ptsname(master);
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  // Unit 6 is connected once per process: each case runs in a child that
  // writes the unit's path on its standard error.
  struct row {
    int descriptor;
    bool naming_fails;
    std::string path;
  };
  const int null = open("/dev/null", O_WRONLY);
  for (const row& r :
       {row{slave, false, terminal}, row{slave, true, "stdout"}, row{null, false, "stdout"}}) {
    SCOPED_TRACE(r.path);
    const test_support::child_result result = test_support::run_in_child([&] {
      // Standard output must be replaced before the first use of unit 6, because the write below
      // is what connects it.
      dup2(r.descriptor, STDOUT_FILENO);
      if (r.naming_fails) {
        // ttyname_r returns its error number directly instead of setting errno.
        sys.ttyname_r = [](int, char*, std::size_t) { return ENODEV; };
      }
      if (!write_record(standard_output_unit, "x").is_done()) return 1;
      const char* path = unit_path(standard_output_unit);
      (void)!write(STDERR_FILENO, path, std::strlen(path));
      return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err(), r.path);
  }
  close(null);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace records
