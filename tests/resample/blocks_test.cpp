// SPDX-License-Identifier: Apache-2.0
// The reading of a block's rows and its summary values, on real files: what
// ends a block, what is read again as the next header, and the z
// differences of blocks of 0, 1 and many rows.

#include "resample/blocks.h"

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "records/unit.h"
#include "support/unit_fixture.h"

namespace resample {
namespace {

using records::outcome;
using BlocksTest = test_support::unit_fixture;

// The rows' record as the pass holds it: never cleared between reads.
block_data data;

// `count` rows "k k.5 ke-2", k from 1.
std::string rows_text(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    text += std::to_string(k) + " " + std::to_string(k) + ".5 " + std::to_string(k) + "e-2\n";
  }
  return text;
}

TEST_F(BlocksTest, ReadRowsEndsAtAHeaderAtTheEndOfTheFileOrAtTheRowLimit) {
  struct row {
    std::string input;
    int n;
    rows_end end;
    // The next record read after read_rows, or "" for the end of the file.
    std::string next;
    double last_x;  // X of the last row read (when there is one)
    const char* why;
  };
  const std::string long_header(100, 'H');
  const std::vector<row> rows = {
      {"1 2 3\n4 5 6\nZONE two\n7 8 9\n", 2, rows_end::next_header, "ZONE two", 4,
       "a record that is no row ends the block and is read again"},
      {"ZONE\n1 2 3\n", 0, rows_end::next_header, "ZONE", 0, "a header right away: no rows"},
      {"1 2 3\n" + long_header + "\n", 1, rows_end::next_header, long_header, 1,
       "a long header is read again whole"},
      {"1 2 3\n4 5 6\n", 2, rows_end::end_of_file, "", 4, "the file ends after a row"},
      {"1 2 3\n4 5 6", 2, rows_end::end_of_file, "", 4, "a last row without a line feed"},
      {"", 0, rows_end::end_of_file, "", 0, "an empty file"},
      {rows_text(max_rows), max_rows, rows_end::row_limit, "1000 1000.5 1000e-2", 1000,
       "exactly max_rows rows: the last is read again"},
      {rows_text(max_rows + 5), max_rows, rows_end::row_limit, "1000 1000.5 1000e-2", 1000,
       "more rows than max_rows: the block is cut there"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    open_input(r.input);
    const block_rows got = read_rows(data);
    EXPECT_EQ(got.n, r.n);
    EXPECT_EQ(got.end, r.end);
    EXPECT_EQ(got.failure, outcome::done());
    if (r.n > 0) {
      EXPECT_EQ(data.x[r.n - 1], r.last_x);
    }
    if (r.next.empty()) {
      EXPECT_EQ(read_all(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(next_record(), r.next);
    }
  }
}

TEST_F(BlocksTest, ReadRowsHandsBackAFailingReadInsteadOfEndingTheBlock) {
  open_input("1 2 3\n4 5 6\n");
  base::sys.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  const block_rows got = read_rows(data);
  EXPECT_EQ(got.n, 0);
  EXPECT_EQ(got.failure, outcome::error(base::message::read_error));
}

TEST_F(BlocksTest, ReadRowsHandsBackAFailingStepBack) {
  // A FIFO cannot be stepped back over the record that ended the rows.
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(records::open_unit(records::input_unit, fifo.string(), records::open_status::old_file),
            outcome::done());
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string_view bytes = "1 2 3\nZONE\n";
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(writer);
  const block_rows got = read_rows(data);
  EXPECT_EQ(got.n, 1);
  EXPECT_EQ(got.end, rows_end::next_header);
  EXPECT_EQ(got.failure, outcome::error(base::message::backspace_error));
}

TEST(Summarise, GivesTheZExtentAndTheFirstStepForBlocksOfZeroOneAndManyRows) {
  std::array<double, max_rows> z{};
  z[0] = 1.5;
  z[1] = 2.0;
  z[2] = 4.25;
  z[max_rows - 1] = 101.5;
  struct row {
    int n;
    double deltaz;
    double first_step;
    const char* why;
  };
  const row rows[] = {
      {0, 0.0, 0.5, "no rows: no extent; the step reads what Z(2) holds from before"},
      {1, 0.0, 0.5, "one row: no extent; the step reads what Z(2) holds from before"},
      {2, 0.5, 0.5, "two rows"},
      {3, 2.75, 0.5, "the extent runs from the first row to the last"},
      {max_rows, 100.0, 0.5, "a block at the row limit"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto [deltaz, first_step] = summarise(z, r.n);
    EXPECT_EQ(deltaz, r.deltaz);
    EXPECT_EQ(first_step, r.first_step);
  }
}

}  // namespace
}  // namespace resample
