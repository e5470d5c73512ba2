// SPDX-License-Identifier: Apache-2.0
// The check's judgement driven with made-up views, no file read: what it
// writes comes from the views it is handed, the numbers of the records
// included, and a block of 0 rows is judged by what earlier blocks left.

#include "resample/judgement.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "resample/blocks.h"
#include "resample/line_sinks.h"

namespace resample {
namespace {

// Drives the check's judgement and the line holder by hand and compares the lines they write with
// expected text. A test fills the arrays of one block_data, wraps them in header and block views,
// and hands these to the judgement, which writes to a sink that keeps its lines. Calls follow the
// order of a run: two titles, then each block's header before its rows, then the end check where
// findings are wanted. The arrays persist between blocks, which the test of an empty block relies
// on.
class recorded_lines final : public line_sink {
 public:
  // Stores an owning copy, so a line stays readable after the view passed in has ended.
  void put_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// A pass's data made by hand: headers are blank-padded to their field, as
// the run reads them.
struct made_up_pass {
  block_data data;

  // Text longer than the header field is cut in the padded copy, while the view's text keeps its
  // full length. That text still belongs to the caller and must outlive the view.
  header_view header(int block, long long record, std::string_view text) {
    data.header.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), data.header.size()), data.header.begin());
    return {block, record, text, data.header};
  }
  block_view rows(int block, long long header_record, int n, rows_end end,
                  long long read_again = 0) {
    return {block, header_record, n, end, read_again, data.x, data.y, data.z};
  }
  // j counts from 1, as rows do in the output, so row 1 lands at index 0; a j of 0 would write
  // before the arrays.
  void set_row(int j, double x, double y, double z) {
    data.x[j - 1] = x;
    data.y[j - 1] = y;
    data.z[j - 1] = z;
  }
};

struct judged {
  // Declared before the judgement, which is constructed with it.
  recorded_lines out;
  judgement judge{out, true, true};
  made_up_pass pass;

  void titles() {
    judge.header(pass.header(0, 1, "TITLE one"));
    judge.header(pass.header(0, 2, "TITLE two"));
  }
  // The lines that begin with `kind` and a tab.
  std::vector<std::string> lines_of(std::string_view kind) const {
    // The tab keeps a kind from matching a longer one that begins with the same letters.
    std::vector<std::string> found;
    for (const std::string& line : out.lines) {
      if (line.starts_with(std::string(kind) + "\t")) found.push_back(line);
    }
    return found;
  }
};

TEST(Judgement, WritesTheBlockAndItsPointsFromTheViewsAndTheRecordNumbersTheyCarry) {
  judged j;
  j.titles();
  j.judge.header(j.pass.header(1, 40, "ZONE T=\"line 1\""));
  j.pass.set_row(1, 1.5, 2.5, 10);
  j.pass.set_row(2, 1.5, 2.5, 10.25);
  // A row past n: not the block's, never shown.
  j.pass.set_row(3, 9, 9, 99);
  j.judge.rows(j.pass.rows(1, 40, 2, rows_end::next_header));
  EXPECT_EQ(j.lines_of("block"),
            std::vector<std::string>{"block\t1\t40\t2\t10\t10.25\tnext_header\tZONE T=\"line 1\""});
  EXPECT_EQ(j.lines_of("point"), (std::vector<std::string>{"point\t1\t1\t1.5\t2.5\t10",
                                                           "point\t1\t2\t1.5\t2.5\t10.25"}));
}

TEST(Judgement, FindsWhatTheViewsShowAtTheRecordsTheyName) {
  struct row {
    const char* header;
    int n;
    rows_end end;
    long long read_again;
    double first_x;
    std::string finding;  // the finding line, its detail cut after the kind
    const char* why;
  };
  const row rows[] = {
      {"ZONE I=3", 2, rows_end::next_header, 0, 1, "finding\t1\t7\trow_count",
       "the announced count against n, at the header's record"},
      {"ZONE", 1000, rows_end::row_limit, 1008, 1, "finding\t1\t1008\trow_limit",
       "the row limit at the record read again"},
      {"ZONE", 2, rows_end::end_of_file, 0, 1e12, "finding\t1\t-\tfield_overflow",
       "an x too wide for its field, from the view's x"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    judged j;
    j.titles();
    j.judge.header(j.pass.header(1, 7, r.header));
    // Only z changes from row to row; the data must raise no finding beyond the one under test, as
    // exactly one is expected.
    for (int k = 1; k <= r.n; ++k)
      j.pass.set_row(k, r.first_x, 0, 0.5 * k);
    j.judge.rows(j.pass.rows(1, 7, r.n, r.end, r.read_again));
    j.judge.end_check_or_report();
    const std::vector<std::string> findings = j.lines_of("finding");
    // Stops here on a wrong count, since the next line indexes the first finding.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].substr(0, r.finding.size()), r.finding);
    EXPECT_EQ(j.judge.status(), findings_status);
  }
}

TEST(Judgement, JudgesABlockOfNoRowsByWhatEarlierBlocksLeft) {
  struct row {
    bool replaced;  // the record that ended the empty block changed row 1
    const char* detail;
  };
  const row rows[] = {
      {false, "0 rows: its 300 points repeat block 1's first row; "},
      {true,
       "0 rows: its 300 points repeat block 1's first row, partly replaced by the record "
       "that ended it; "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.detail);
    judged j;
    j.titles();
    j.judge.header(j.pass.header(1, 3, "ZONE one"));
    j.pass.set_row(1, 1, 2, 3);
    j.pass.set_row(2, 1, 2, 4);
    j.judge.rows(j.pass.rows(1, 3, 2, rows_end::next_header));
    j.judge.header(j.pass.header(2, 6, "ZONE two"));
    // Must fall between the two rows calls: block 1 is judged with z 3 in row 1, and block 2 then
    // meets z 7 there.
    if (r.replaced) j.pass.set_row(1, 1, 2, 7);
    j.judge.rows(j.pass.rows(2, 6, 0, rows_end::next_header));
    j.judge.end_check_or_report();
    const std::vector<std::string> findings = j.lines_of("finding");
    ASSERT_EQ(findings.size(), 1u);
    const std::string start = "finding\t2\t-\tshort_block\t";
    EXPECT_EQ(findings[0].substr(0, start.size() + std::string_view(r.detail).size()),
              start + r.detail);
  }
}

TEST(HeldLines, HoldsLinesUntilReleasedThenPassesThemOn) {
  recorded_lines to;
  held_lines<2> held(to);
  held.put_line("one");
  held.put_line("two");
  held.put_line("three, past the capacity: dropped");
  EXPECT_TRUE(to.lines.empty());
  held.release();
  held.put_line("after");
  // The dropped line does not come back on release, and the held ones precede the line put
  // afterwards.
  EXPECT_EQ(to.lines, (std::vector<std::string>{"one", "two", "after"}));
}

}  // namespace
}  // namespace resample
