// SPDX-License-Identifier: Apache-2.0
// The account's look for control bytes, which skips eight bytes at a time:
// the first control byte is found wherever it falls against the words, and
// tabs, carriage returns and the bytes of UTF-8 text are never taken for one.

#include "resample/row_account.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/findings.h"

namespace resample {
namespace {

TEST(RowAccount, NotesTheFirstControlByteWhereverItFalls) {
  struct row {
    std::string text;
    std::string detail;  // "" for no note
    const char* why;
  };
  const std::string utf8 = "\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80";  // é, a dash, an emoji
  std::vector<row> rows = {
      {"", "", "an empty record"},
      {"1.5 2.5 3.5\t# tab\r", "", "tabs and carriage returns are blanks"},
      {utf8 + utf8 + "  1 2 3", "", "bytes of 0x80 and above are text"},
      {std::string(12, ' ') + "\x7F" + std::string(11, ' '), "byte 0x7F at byte 13 of the record",
       "DEL inside a word"},
      {"\t\r\t\r\t\r\t\r\x01", "byte 0x01 at byte 9 of the record",
       "after a word of blanks that sends it to the bytes"},
      {"1 2 3\x1A", "byte 0x1A at byte 6 of the record, an end-of-file mark",
       "in the tail after the last whole word"},
  };
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'x');
    text[at] = '\0';
    rows.push_back({text, "byte 0x00 at byte " + std::to_string(at + 1) + " of the record",
                    "a NUL at each place of three words"});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.why + (" '" + r.text + "'"));
    finding_table table;
    row_account account(table);
    account.note_control_bytes(1, 7, r.text);
    // Only the first record with one is noted.
    account.note_control_bytes(1, 8, std::string("\x02", 1));
    if (r.detail.empty()) {
      EXPECT_EQ(table.first_record_of(finding_kind::not_text), 8);
    } else {
      EXPECT_EQ(table.first_record_of(finding_kind::not_text), 7);
      struct lines final : line_sink {
        std::vector<std::string> all;
        void put_line(std::string_view line) override { all.emplace_back(line); }
      } out;
      table.write(out);
      ASSERT_EQ(out.all.size(), 2u);
      EXPECT_NE(out.all[1].find(r.detail), std::string::npos) << out.all[1];
    }
  }
}

}  // namespace
}  // namespace resample
