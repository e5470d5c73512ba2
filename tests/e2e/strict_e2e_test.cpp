// SPDX-License-Identifier: Apache-2.0
// --check, --strict and a mistyped option over one table of inputs and
// output places: the status, the finding that names the fault, and every
// file of the directory as it was before the run. Where the check is clean,
// --strict must give the bytes, summaries and status of a run without
// arguments, which is the oracle.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::input_file_name;
using test_support::output_file_name;
using test_support::run_result;

// Runs the program in temporary directories filled from the bundled example and compares its
// status, its table of findings and notes, and the directory's contents. The text helpers edit a
// copy of the example, a case's function writes it beside an output, and a snapshot taken before
// the runs is what later states are compared with. Within one directory the runs that must touch
// nothing come first, and the one that may replace the output comes after them. The Strict tests
// follow the replacement itself: under a size limit, through a link, under signals, where it is
// refused, and with temporary files left by an ended process.
std::string example() { return test_support::example_file("extract_lines_forvelocity.dat"); }

// The example with the first record that starts with `from` replaced by `to`
// (a whole record; empty removes it).
std::string example_with(const std::string& from, const std::string& to) {
  std::string text = example();
  // The search string starts with a line feed, so only a record after the first can match, and
  // only at its beginning. `from` must occur: for a missing one, npos + 1 wraps to 0 and the first
  // record would be replaced instead.
  const std::size_t at = text.find("\n" + from) + 1;
  const std::size_t end = text.find('\n', at);
  // The cut includes the record's own line feed, which is put back only with a non-empty `to`. An
  // empty `to` therefore removes the record and moves the later ones up by one, rather than
  // leaving a blank line.
  return text.replace(at, end - at + 1, to.empty() ? "" : to + "\n");
}

// Every entry of the directory: a file's bytes, a link's target, or its type.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
  // The map orders the entries by name, so two snapshots compare equal whatever order the
  // directory iterator gives. Modes and times are not recorded: a run that changed only these
  // would pass unnoticed.
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename();
    // Links are tested for first because is_regular_file follows them: an output linked to the
    // input would otherwise be recorded as a file with the input's bytes, and replacing the link
    // by a copy would look much the same.
    if (entry.is_symlink()) {
      all[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      // The link count shows when a name was detached from a hard link or given another one
      // although the bytes stayed the same.
      all[name] = test_support::read_file(entry.path()) + " (links " +
                  std::to_string(entry.hard_link_count()) + ")";
    } else {
      // Other objects are recorded by type and never opened; reading a FIFO here would block the
      // test.
      all[name] = entry.is_directory() ? "a directory" : "another object";
    }
  }
  return all;
}

// The lines of a table of one kind ("finding", "note"), split at tabs.
std::vector<std::vector<std::string>> lines_in(const std::string& table,
                                               const std::string& kind = "finding") {
  std::vector<std::vector<std::string>> found;
  std::istringstream lines(table);
  for (std::string l; std::getline(lines, l);) {
    // The tab is part of the prefix, so a kind matches only as the whole first field. Other lines
    // of the table, such as its heading, are passed over.
    if (!l.starts_with(kind + "\t")) continue;
    std::vector<std::string> fields;
    std::istringstream parts(l);
    // An empty field in the middle of a line is kept, so the positions hold: field 1 is the block,
    // 2 the record, 3 the kind and 4 the detail. The line's kind itself stays as field 0.
    for (std::string f; std::getline(parts, f, '\t');)
      fields.push_back(f);
    found.push_back(fields);
  }
  return found;
}

// The example with every header's "I=<n>" count taken out: findings must not
// lean on it.
std::string uncounted() {
  std::string text = example();
  // After an erase the search goes on from the same position, where the text that followed the
  // count now stands.
  for (std::size_t at = text.find(", I="); at != std::string::npos; at = text.find(", I=", at)) {
    text.erase(at, text.find(',', at + 1) - at);
  }
  return text;
}

// `text` with the first record that starts with `from` replaced by `to`.
std::string with_record(std::string text, const std::string& from, const std::string& to) {
  // As in example_with, `from` must begin a record after the first. The line feed is left in place
  // here, so an empty `to` would leave a blank record, and a `to` with line feeds in it inserts
  // records.
  const std::size_t at = text.find("\n" + from) + 1;
  const std::size_t end = text.find('\n', at);
  return text.replace(at, end - at, to);
}

// One row of the table test: a directory to set up, the status both options must end with, and one
// line that both tables must hold. Further findings and notes are allowed beside it, except where
// the kind is empty.
struct strict_case {
  // Called a second time, in a fresh directory, when the expected status is 0, so it must write
  // the same bytes at each call.
  std::function<void(const fs::path&)> prepare;  // writes the input and the output's place
  bool as_user;  // run as an unprivileged user, for whom permissions bind
  // Both options must give the same status, although only --strict may write the output.
  int status;    // of --check and of --strict
  // A finding (an error), or a note where the kind begins "note:"; kind ""
  // for neither.
  std::string kind, block, detail_part;
  const char* why;
  // Last and with a default, so that rows may leave it out; when empty, the record field of the
  // line is not compared.
  std::string record = {};  // of the finding, where the case names it
};

void put_input(const fs::path& directory, const std::string& bytes) {
  test_support::write_file(directory / input_file_name, bytes);
}

// Takes a function instead of the bytes, so the text is built when the case is prepared and not
// while the table is set up. The returned function holds its own copy of it.
std::function<void(const fs::path&)> input_of(std::function<std::string()> bytes) {
  return [bytes](const fs::path& d) { put_input(d, bytes()); };
}

// The program in `directory` with `arguments`, as `user` where one is given.
run_result run_in(const fs::path& directory, std::vector<std::string> arguments,
                  std::optional<uid_t> user) {
  // Without a user the program runs as the test itself does. The input and output are not passed
  // as arguments: the program finds them by name in the directory it is started in.
  test_support::run_options o = test_support::in_directory(directory);
  o.arguments = std::move(arguments);
  o.user = user;
  return test_support::run_binary(test_support::resample_lines_binary(), o);
}

// For one directory per row, a mistyped option and --check must leave it as it was; --strict may
// then write only where the expected status is 0. In that case a run without arguments, in a
// second directory prepared alike, gives the expected output, summaries and standard error.
TEST(StrictAndCheck, EachCaseGivesItsStatusAndFindingAndChangesNoFileUnlessClean) {
  // Turning block 5's header into a row merges blocks 4 and 5: 40 rows, the header as row 41, then
  // 12 rows make the 53 of the row_count case. Ten blocks would remain, and the run would end with
  // 24 for a missing one; this block brings the number back to eleven, so the merge itself must be
  // found.
  const std::string twelfth = "ZONE T=\"line 12\", I=1, F=POINT\n1 2 3\n";
  const std::string old_output = "the output of an earlier run\n";
  const auto with_output = [&](std::function<std::string()> input,
                               std::function<void(const fs::path&)> output) {
    // Captured by value, because the returned function is called long after the parameters of this
    // call are gone. The input is written first, so that `output` can link to it.
    return [input, output](const fs::path& d) {
      put_input(d, input());
      output(d);
    };
  };
  // The rows are independent of each other. The same input may stand in two of them, since a row
  // names just one line of the table: once for the note that gives the reason, once for the
  // finding that gives the error.
  const strict_case cases[] = {
      {input_of(example), false, 0, "", "", "", "the bundled example is clean"},
      {input_of([] {
         std::string crlf;
         for (const char c : example())
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }),
       false, 0, "", "", "", "CR LF line ends are clean too"},
      {with_output(example,
                   [&](const fs::path& d) {
                     test_support::write_file(d / output_file_name,
                                              old_output + old_output + old_output);
                   }),
       false, 0, "", "", "", "a longer earlier output is cut as by a plain run"},
      {input_of([&] { return example_with("ZONE T=\"line 5\"", "3 4 5 line 5") + twelfth; }), false,
       2, "note:row_text", "4", "the first row 41: 'line 5'",
       "a header that reads as a row merges two blocks; a twelfth makes up eleven"},
      {input_of([&] { return example_with("ZONE T=\"line 5\"", "3 4 5 line 5") + twelfth; }), false,
       2, "row_count", "4", "announces I=40, 53 rows", "the merged block's count"},
      {input_of([&] { return example_with("ZONE T=\"line 5\"", "/ line 5") + twelfth; }), false, 2,
       "row_incomplete", "4", "a slash ends the row", "a header that begins with a slash"},
      {input_of([] { return example_with("509640.12,4118545.53,-1794.18", "1 2 1e999"); }), false,
       2, "note:row_ends_block", "4", "'1e999' is a value out of range",
       "the reason a row ends a block"},
      {input_of([] { return example_with("509640.12,4118545.53,-1794.18", "1;2;3"); }), false, 2,
       "note:row_ends_block", "4", "separates nothing", "a semicolon"},
      {input_of([] {
         // Two headers in a row leave the first of them with no rows, even though its count, I=0,
         // agrees with that. The count being right must not hide the finding.
         return example_with("ZONE T=\"line 6", "ZONE T=\"no rows\", I=0\nZONE T=\"line 6\"");
       }),
       false, 2, "short_block", "6", "0 rows: its 300 points repeat block 5's first row",
       "a block of 0 rows copies another block's first row"},
      {input_of([] { return example_with("510702.264 4118717.320 -1810.929", ""); }), false, 2,
       "row_count", "1", "announces I=24, 23 rows", "a row missing from a zone"},
      {input_of([] {
         // A fixed formula gives the same bytes in each run: 13, 252, 235 and so on. As 7919 is
         // odd, any 256 successive indexes give all 256 byte values, so the 4096 bytes hold each
         // value 16 times, control bytes and line feeds included.
         std::string bytes(4096, '\0');
         for (std::size_t i = 0; i < bytes.size(); ++i)
           bytes[i] = static_cast<char>((i * 7919 + 13) % 256);
         return bytes;
       }),
       false, 2, "note:not_text", "-", "a control byte", "bytes that are not text"},
      {input_of([] { return std::string(); }), false, 24, "missing_blocks", "1", "empty",
       "an empty file"},
      {input_of([] { return example().substr(0, example().find("ZONE T=\"line 10\"")); }), false,
       24, "missing_blocks", "10", "before block 10", "nine blocks"},
      {input_of([] {
         // Four records with no titles, no block header and no line feed at the end. They mix q
         // exponents, leading zeros, commas between values, a long run of digits and text after
         // the last row.
         return "-1325.000 1.234568q+08 -80814782.093355536\n"
                "    -0001325.0000 123456789.12345679   -1288\n"
                "1136.4 , 123456789.123457 , -1286\n"
                "-1325.000000 123456789.12350000000000000000000000000000 -1.285667Q+03   ! "
                "point comment";
       }),
       false, 24, "header_reads_as_row", "-", "reads as a row of three numbers",
       "number forms that once crashed the check: no titles, and too few blocks"},
      {input_of([] {
         return example_with("510702.264 4118717.320 -1810.929",
                             "510702.264 4118717.320 -1810.929" + std::string(40, ' ') + "junk");
       }),
       false, 0, "note:row_text", "1", "the first row 2: 'junk'",
       "text far after a row, which once crashed the check"},
      {input_of([] {
         return example_with("510702.264 4118717.320 -1810.929", "510702.264 4118717.320 nan()");
       }),
       false, 2, "not_finite", "1", "row 2: z = -nan", "a NaN with an empty tag is read as a NaN"},
      {input_of([] {
         // The old and new text look alike, but `from` is only the start of the record and the
         // whole record is replaced, so the third value is cut off. Two titles and a header come
         // first, so row n stands in record n + 3, and row 24 in record 27. Without I= the loss
         // has to be found from the rows alone.
         return with_record(uncounted(), "510699.609 4118742.017", "510699.609 4118742.017");
       }),
       false, 2, "row_dropped", "1", "the values of row 24 from record 27 are lost",
       "the last row of a block cut to two values"},
      {input_of([] {
         return with_record(uncounted(), "510699.609 4118742.017", "510699.609 4118742.017 ,");
       }),
       false, 2, "row_dropped", "1", "the block has 23 rows, one short",
       "the last row cut to two values and a comma"},
      {input_of([] {
         // Row 1 is record 4. With two values there, the read goes on to record 5 and takes its
         // first number, 510702.264, as z; the rest of record 5 is dropped.
         return with_record(uncounted(), "510702.437 4118716.235", "510702.437 4118716.235");
       }),
       false, 2, "row_values", "1", "is a number missing in record 4?",
       "a first row of two values takes z from the next row"},
      {input_of([] {
         return with_record(uncounted(), "510701.890 4118720.760", "510701.890 4118720.760");
       }),
       false, 2, "row_values", "1", "the first row 5: the row has fewer than three values",
       "a two-value row in the middle swallows the next"},
      {input_of([] {
         // The edits add up: each pass cuts one more row from the text the last pass left. Records
         // 4 to 6 lose their z, so row 1 takes its z from record 5 and what remains there,
         // 4118717.320, is dropped.
         std::string text = uncounted();
         for (const char* row :
              {"510702.437 4118716.235 -1829.887", "510702.264 4118717.320 -1810.929",
               "510702.121 4118718.423 -1786.668"}) {
           const std::string full = row;
           // Cutting at the last blank removes z together with the blank before it.
           text = with_record(text, full, full.substr(0, full.rfind(' ')));
         }
         return text;
       }),
       false, 2, "row_values", "1", "(record 5 '510702.264 4118717.320', dropping '4118717.320')",
       "rows of x and y only"},
      {input_of([] {
         return with_record(uncounted(), "510702.437 4118716.235", "510702.437 4118716.235 nan");
       }),
       false, 2, "not_finite", "1", "row 1: z = ", "a NaN in a block's first row"},
      {input_of([] {
         return with_record(uncounted(), "510702.437 4118716.235", "510702.437 Infinity -1829.887");
       }),
       false, 2, "not_finite", "1", "y = inf, which every resampled point",
       "an infinity in a block's first row"},
      {input_of([] { return uncounted().substr(uncounted().find("ZONE")); }), false, 2,
       "header_reads_as_row", "1", "is read as the header of block 1",
       "a file without its two titles"},
      {input_of([&] { return with_record(uncounted(), "ZONE T=\"line 2\"", "5") + twelfth; }),
       false, 2, "row_values", "1", "the first row 25: the row has fewer than three values",
       "a header that is a lone number merges two blocks and invents a row"},
      // Shapes that convert exactly as the file plainly says: notes, and
      // --strict converts.
      {input_of([] { return example_with("ZONE T=\"line 5\"", "2024 survey line 5"); }), false, 0,
       "note:row_ends_block", "4", "2024 survey line 5: 'survey' is a non-number",
       "a header that begins with a number"},
      {input_of([] { return example_with("ZONE T=\"line 5\"", "1st line 5"); }), false, 0,
       "note:row_ends_block", "4", "'1st' is a number with a character", "a header '1st'"},
      {input_of([] { return example_with("ZONE T=\"line 5\"", "Nan line"); }), false, 0,
       "note:row_ends_block", "4", "Nan line: 'line' is a non-number", "a header 'Nan line'"},
      {input_of([] { return example_with("ZONE T=\"line 5\"", "(line 5)"); }), false, 0,
       "note:row_ends_block", "4", "a parenthesised pair", "a header in parentheses"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929   # checked by hand");
       }),
       false, 0, "note:row_text", "1", "(a comment or a unit), not read, the first row 2: '#",
       "a comment after a row"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929 m");
       }),
       false, 0, "note:row_text", "1", "the first row 2: 'm'", "a unit after a row"},
      {input_of([] {
         // The line feed inside the new text splits the record, so row 2 lies in records 5 and 6.
         // All three values are still read and nothing is dropped, which is why this is a note and
         // not an error.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320\n-1810.929");
       }),
       false, 0, "note:row_spans_records", "1", "row 2 from records 5 to 6",
       "a row broken over two lines"},
      {input_of([] { return example() + "\x1a"; }), false, 0, "note:unread_text", "-",
       "text after the eleventh block", "a Ctrl-Z after the last line"},
      {input_of([] { return example() + "\x1a"; }), false, 0, "note:not_text", "11",
       "an end-of-file mark (Ctrl-Z)", "a Ctrl-Z is a control byte"},
      {input_of([] { return with_record(example(), "510702.264 4118717.320 -1810.929", "3*1.0"); }),
       false, 0, "note:row_repeat", "1", "several values by a repeat count", "a repeat count"},
      {input_of([] {
         // The NaN is the x of row 3, a value that reaches nothing written, so the file is still
         // converted. A NaN as the z of row 2, in a case above, is an error.
         return with_record(example(), "510702.121 4118718.423 -1786.668",
                            "nan 4118718.423 -1786.668");
       }),
       false, 0, "note:not_finite", "1", "x = -nan, which nothing written uses",
       "a NaN that nothing uses"},
      {input_of([] {
         // The header text is 15 bytes long, so 15 + 80 blanks + 1 make the 96 bytes of the note.
         // The x is byte 96, past the cut at 80, so text is lost and not just blanks.
         return example_with("ZONE T=\"line 7\"", "ZONE T=\"line 7\"" + std::string(80, ' ') + "x");
       }),
       false, 0, "note:long_header", "7", "96 bytes, cut at 80 bytes", "a header cut"},
      // A stray record shifts the blocks: the first finding of the shift
      // names it, what it most likely is and the fix.
      {input_of([] {
         // The leading line feed makes record 3 empty and moves the header to record 4. The
         // finding has to name record 3, the stray one, and not the header where the rows no
         // longer fit.
         return with_record(example(), "ZONE T=\"line 1\"", "\nZONE T=\"line 1\", I=24, F=POINT");
       }),
       false, 2, "short_block", "1",
       "the blocks shift at record 3 (''), most likely a blank line: remove record 3",
       "a blank line between the titles and the first header"},
      {input_of([] { return "   \n" + example(); }), false, 2, "short_block", "1",
       "the blocks shift at record 1 ('   '), most likely a blank line before the first title: "
       "remove record 1",
       "a line of blanks before the first title"},
      {input_of([] {
         return with_record(example(), "ZONE T=\"line 1\"",
                            "TITLE = \"again\"\nZONE T=\"line 1\", I=24, F=POINT");
       }),
       false, 2, "short_block", "1",
       "the blocks shift at record 3 ('TITLE = \"again\"'), most likely a third title line: "
       "remove record 3",
       "a third title line"},
      {input_of([] {
         // Two different records are expected: the record field gives 60, where the block with the
         // wrong count begins, and the detail names 65, the comment line that causes it.
         return with_record(example(), "514908.612 4117751.143 -1916.035",
                            "# checked JS 2024-03-01\n514908.612 4117751.143 -1916.035");
       }),
       false, 2, "row_count", "3",
       "the blocks shift at record 65 ('# checked JS 2024-03-01'), most likely a comment line: "
       "remove record 65",
       "a comment line inside a block", "60"},
      {input_of([] {
         return with_record(example(), "ZONE T=\"line 5\"",
                            "# checked JS 2024-03-01\nZONE T=\"line 5\", I=12, F=POINT");
       }),
       false, 2, "short_block", "5",
       "the blocks shift at record 120 ('# checked JS 2024-03-01'), most likely a comment line",
       "a comment line just before a header"},
      {input_of([] {
         // The line goes in behind the header just found, so the search can go on from there
         // without meeting its own insertions. The first header is record 3, which puts the first
         // inserted line at record 4, the one the finding names.
         std::string text = example();
         for (std::size_t at = text.find("ZONE"); at != std::string::npos;
              at = text.find("ZONE", at + 1)) {
           text.insert(text.find('\n', at) + 1, "X,Y,Z\n");
         }
         return text;
       }),
       false, 2, "row_count", "1",
       "the blocks shift at record 4 ('X,Y,Z'), most likely a line of column names: delete the "
       "line 'X,Y,Z' after each header",
       "a line of column names after every header", "3"},
      {input_of([] {
         // The first copy stays at record 120, which becomes a block without its rows, and the
         // second is record 121. The advice must be to remove the second one, since the rows
         // follow it either way.
         return with_record(example(), "ZONE T=\"line 5\"",
                            "ZONE T=\"line 5\", I=12, F=POINT\nZONE T=\"line 5\", I=12, F=POINT");
       }),
       false, 2, "row_count", "5",
       "the blocks shift at record 121 ('ZONE T=\"line 5\", I=12, F=POINT'), most likely a "
       "header written twice (record 120): remove record 121",
       "a header written twice", "120"},
      // A header read as a row merges two blocks, whatever the counts say.
      {input_of([] {
         // Block 7 has 20 rows, so the changed header is read as row 21. The extra block keeps the
         // number at eleven and no header carries a count, so only the shape of the text after the
         // numbers can give the merge away.
         return with_record(uncounted(), "ZONE T=\"line 8\"", "3 4 5 ZONE T=\"line 8\", F=POINT") +
                "ZONE T=\"line 12\"\n1 2 3\n";
       }),
       false, 2, "row_holds_header", "7",
       "record 182 ('3 4 5 ZONE T=\"line 8\", F=POINT') is read as row 21, but its text after "
       "the numbers has the shape of the file's block headers",
       "a header that begins with three numbers, the blocks restored by a twelfth", "182"},
      {input_of([] { return with_record(example(), "ZONE T=\"line 5\"", "5"); }), false, 24,
       "row_values", "4",
       "record 121 is a whole row, so record 120 is likely a block header that reads as a number",
       "a block header that is a bare number", "120"},
      // A file cut short, or not: a last row without its line feed is a
      // note (a cut value reads as a number), rows that stop short of I=
      // at the end an error that says where the file ends.
      {input_of([] { return example().substr(0, example().size() - 1); }), false, 0,
       "note:no_final_line_feed", "11",
       "record 287 ('509091.531 4120758.389 -1034.126'), the block's last row, ends the file "
       "without a line feed",
       "a last row without its line feed", "287"},
      {input_of([] { return example().substr(0, example().size() - 5); }), false, 0,
       "note:no_final_line_feed", "11", "('509091.531 4120758.389 -1034')",
       "a file cut in its last value", "287"},
      {input_of([] {
         // Moves `at` past 270 line feeds, so the text ends exactly behind record 270. Block 11's
         // header is record 258, which leaves records 259 to 270: the 12 rows of the finding. With
         // all 29 rows the file ends at record 287.
         const std::string text = example();
         std::size_t at = 0;
         for (int record = 0; record < 270; ++record)
           at = text.find('\n', at) + 1;
         return text.substr(0, at);
       }),
       false, 2, "row_count", "11",
       "12 rows were read; the file ends in block 11 after 12 of its 29 rows: was it cut?",
       "a file cut at a line end inside its last block", "258"},
      // Text in a header is text: no minus, no cut of blanks.
      {input_of([] {
         // The literal is split before the d because a hexadecimal escape takes in as many hex
         // digits as follow: \\xbcd would be one escape, not a byte and a letter. The other split
         // literals in the table need it for the same reason.
         return example_with("ZONE T=\"line 7\"",
                             "ZONE T=\"Linie 7 \xe2\x80\x93 S\xc3\xbc"
                             "d\"");
       }),
       false, 0, "", "", "", "an en dash in a header's text"},
      {input_of([] {
         // 15 + 90 make 105 bytes, so this header is cut at 80 as well, but bytes 81 to 105 are
         // blanks. No text is lost, so not even a note is expected.
         return example_with("ZONE T=\"line 7\"", "ZONE T=\"line 7\"" + std::string(90, ' '));
       }),
       false, 0, "", "", "", "a header cut at 80 bytes where only blanks are cut"},
      // Characters that are not what they look like, named by their code.
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264\xc2\xa0"
                            "4118717.320 -1810.929");
       }),
       false, 2, "note:row_ends_block", "1",
       "510702.264<U+00A0 no-break space>4118717.320 -1810.929: ",
       "a no-break space between numbers", "5"},
      {input_of([] {
         // The same input as in the case before. There the note must show the character by its
         // code; here the finding must say how to mend it.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264\xc2\xa0"
                            "4118717.320 -1810.929");
       }),
       false, 2, "short_block", "1",
       "a no-break space (U+00A0) stands between values, which the "
       "reader does not take for a blank: replace it with a blank",
       "a no-break space between numbers: the fix"},
      {input_of([] {
         // The lone byte 0x96 is not valid UTF-8, so it must be shown as a byte and not as a
         // character with a code point.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 \x96"
                            "1810.929");
       }),
       false, 2, "note:row_ends_block", "1",
       "510702.264 4118717.320 <byte 0x96>1810.929: '<byte 0x96>1810.929' is ",
       "a Windows-1252 en dash for a minus", "5"},
      {input_of([] { return "\xef\xbb\xbf" + example(); }), false, 0, "note:byte_order_mark", "-",
       "UTF-8 byte-order mark", "a byte-order mark"},
      {input_of([] { return example_with("ZONE T=\"line 7\"", "ZONE T=\"line\x01 7\""); }), false,
       0, "note:not_text", "6", "byte 0x01 at byte 13", "a control byte in a header"},
      // Shapes whose output differs from what the file plainly says: errors.
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929 7.5");
       }),
       false, 2, "row_values", "1", "values after the third are dropped ('7.5'", "a fourth column"},
      {input_of([] {
         // Six numbers stand on one line and the first three make a whole row, so the second row
         // would vanish without any read failing.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929 510702.121 4118718.423 -1786.668");
       }),
       false, 2, "row_values", "1", "values after the third are dropped ('510702.121",
       "two rows on one line"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929", "510702.264,,-1810.929");
       }),
       false, 2, "row_incomplete", "1", "null values", "a null value"},
      {input_of([] {
         // -1.810929+3 is read as -1.810929 times 1000, the same -1810.929 as before. The value is
         // unchanged, so this is a note and the file is converted.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1.810929+3");
       }),
       false, 0, "note:odd_number", "1", "1.0+5 is 100000", "an exponent without its letter", "5"},
      {input_of([] {
         // The letter without digits adds no exponent, so z stays -1810.929 and a note is enough.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929E");
       }),
       false, 0, "note:odd_number", "1", "without digits (1e is 1)",
       "an exponent letter without digits", "5"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "0*510702.264 4118717.320 -1810.929");
       }),
       false, 2, "odd_number", "1", "a repeat count of 0 (0*5)", "a repeat count of 0", "5"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "(510702.264, 1) 4118717.320 -1810.929");
       }),
       false, 2, "row_pair", "1", "a parenthesised pair gives only its first number", "a pair"},
      {input_of([] {
         return with_record(example(), "510702.437 4118716.235 -1829.887",
                            "510702.437 4118716.235 inf");
       }),
       false, 2, "not_finite", "1", "row 1: z = inf", "an infinity in a block's first row"},
      {input_of([] {
         return with_record(example(), "509091.531 4120758.389 -1034.126",
                            "509091.531 4120758.389 nan");
       }),
       false, 2, "not_finite", "11", "row 29: z = -nan, which the block's summary carries",
       "a NaN in a block's last z"},
      {input_of([] {
         // 15 + 64 make 79 bytes, so the two bytes of the accented letter are bytes 80 and 81. The
         // cut at 80 keeps the first and loses the second, leaving a broken character in the
         // output; hence an error, where the cut above that lost a plain x is a note.
         return example_with("ZONE T=\"line 7\"",
                             "ZONE T=\"line 7\"" + std::string(64, ' ') + "\xc3\xa9 more");
       }),
       false, 2, "long_header", "7", "inside a UTF-8 character", "a header cut in a character"},
      {input_of([] {
         // The inserted record 6 opens a quotation that it does not close. The next quotation mark
         // is in the header of block 2, which moves from record 28 to 29, so records 6 to 28 are
         // swallowed, 22 rows of block 1 among them.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929\n\"re-picked below");
       }),
       false, 2, "records_lost", "1",
       "records 6 to 28 are read as nothing: a quotation mark in record 6 opens a quoted text that "
       "runs on to record 29",
       "a quotation runs over records"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 -1810.929\n2*\"");
       }),
       false, 2, "records_lost", "1", "a quotation mark in record 6", "a repeated quotation"},
      {input_of([] {
         // With no line feed left, the whole file is one record, so not even the first block can
         // be found.
         std::string cr = example();
         std::replace(cr.begin(), cr.end(), '\n', '\r');
         return cr;
       }),
       false, 24, "missing_blocks", "1", "convert them with tr '\\r' '\\n'",
       "carriage returns alone as line ends"},
      {input_of([] {
         // The two bytes of a little-endian byte-order mark, then each character followed by a
         // zero byte: 2 + 2 * 2000 = 4002 bytes. The zeros are appended one by one as characters,
         // since a C string would end at the first of them.
         std::string utf16 = "\xff\xfe";
         for (const char c : example().substr(0, 2000)) {
           utf16 += c;
           utf16 += '\0';
         }
         return utf16;
       }),
       false, 2, "utf16", "-", "convert it with iconv -f UTF-16 -t UTF-8", "a UTF-16 file"},
      {input_of([] {
         // A comma separates values, so the row reads as 510702, 264 and 4118717, and the other
         // three numbers are dropped. It looks like a whole row to the reader, which is why the
         // finding has to explain the commas.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702,264 4118717,320 -1810,929");
       }),
       false, 2, "row_values", "1", "decimal commas (such as 1,5): write a decimal point",
       "decimal commas"},
      {input_of([] {
         // Read as 510, 702.264 and 4: again three values that make a row, none of them the
         // coordinate meant.
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510,702.264 4,118,717.320 -1810.929");
       }),
       false, 2, "row_values", "1", "thousands separators", "thousands separators"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "\"510702.264\",\"4118717.320\",\"-1810.929\"");
       }),
       false, 2, "short_block", "1", "numbers in quotation marks", "quoted fields"},
      {input_of([] {
         return with_record(example(), "510702.264 4118717.320 -1810.929",
                            "510702.264 4118717.320 \xe2\x88\x92"
                            "1810.929");
       }),
       false, 2, "short_block", "1", "a Unicode minus or dash", "a Unicode minus sign"},
      {input_of([] { return uncounted().substr(uncounted().find('\n') + 1); }), false, 2,
       "header_reads_as_row", "1", "does the file lack one of its two title lines?",
       "a missing title"},
      {input_of([] {
         // Removes the header of block 5 with its line feed. Block 4's 40 rows end at record 119,
         // so the first row of block 5 becomes row 41 in record 120. Ten blocks are left, hence
         // the 24 for block 11, while the detail points at the real place.
         const std::string text = uncounted();
         const std::size_t at = text.find("ZONE T=\"line 5\"");
         return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
       }),
       false, 24, "missing_blocks", "11", "block 4's rows jump across at row 41 (record 120)",
       "a missing block header"},
      {input_of([] { return example() + "ZONE T=\"line 12\"\n1 2 3\n"; }), false, 2, "unread_rows",
       "-", "1 2 3: a row after the eleventh block", "a twelfth block"},
      {with_output(
           example,
           [](const fs::path& d) { fs::create_symlink(input_file_name, d / output_file_name); }),
       false, 10, "", "", "", "the output is a symbolic link to the input"},
      {with_output(example,
                   [](const fs::path& d) {
                     // Both paths carry the directory, because a hard link is made from a path as
                     // the test process sees it. The symbolic link above stores just the name,
                     // which is looked up beside the link.
                     fs::create_hard_link(d / input_file_name, d / output_file_name);
                   }),
       false, 10, "", "", "", "the output is a hard link to the input"},
      {with_output(example, [](const fs::path& d) { fs::create_directory(d / output_file_name); }),
       false, 30, "", "", "", "the output's name is a directory"},
      {with_output(
           example,
           [](const fs::path& d) { fs::create_symlink("missing/x", d / output_file_name); }),
       false, 29, "", "", "", "the output links into a directory that does not exist"},
      {with_output(example,
                   [](const fs::path& d) {
                     // Only the write bits go; the user can still enter the directory and read the
                     // input, so the run gets as far as creating the output.
                     fs::permissions(
                         d,
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
                   }),
       true, 9, "", "", "", "the directory is not writable for the user"},
      {with_output(example,
                   [&](const fs::path& d) {
                     // The file is written before its mode is taken down, because a test that does
                     // not run as root could not write it afterwards. The same order is needed in
                     // the next case.
                     test_support::write_file(d / output_file_name, old_output);
                     fs::permissions(d / output_file_name, fs::perms::owner_read |
                                                               fs::perms::group_read |
                                                               fs::perms::others_read);
                   }),
       true, 47, "", "", "", "an output that can be read but not written"},
      {with_output(example,
                   [&](const fs::path& d) {
                     test_support::write_file(d / output_file_name, old_output);
                     fs::permissions(d / output_file_name, fs::perms::none);
                   }),
       true, 9, "", "", "", "an output that can be neither read nor written"},
      {with_output(
           example,
           [](const fs::path& d) { ASSERT_EQ(mkfifo((d / output_file_name).c_str(), 0644), 0); }),
       true, 9, "", "", "", "an output FIFO the user may not write"},
  };

  // Stays empty when the test does not run as root: the program then runs as the test's own user,
  // for whom permissions bind already.
  std::optional<uid_t> user;
  std::string cannot_drop;
  // Permission bits do not hold root back, so as root the permission cases would succeed instead
  // of failing. They need another user, and that user must be able to reach the program.
  if (geteuid() == 0) {
    user = test_support::unprivileged_user();
    if (!user) cannot_drop = "no unprivileged user to run as";
    // Walks from the program up to the root directory, since starting it takes the execute bit on
    // the file and on each directory above it. The reason kept is the last one met, the one
    // nearest the root.
    for (fs::path p = test_support::resample_lines_binary(); p != p.root_path();
         p = p.parent_path()) {
      if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
        cannot_drop = p.string() + " has no execute bit for others";
    }
  }
  // Collected rather than acted on at once, so that one row that cannot run does not keep the
  // others from running.
  std::vector<std::string> skipped;

  for (const strict_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.as_user && !cannot_drop.empty()) {
      skipped.push_back(std::string(c.why) + ": " + cannot_drop);
      continue;
    }
    test_support::temp_dir dir;
    // The user must reach the directory and read the input.
    fs::permissions(dir.path(), fs::perms::all);
    // Runs after the directory was opened to all, so that a case can take permissions away again;
    // in the other order its change would be undone.
    c.prepare(dir.path());
    if (fs::exists(dir / input_file_name)) {
      fs::permissions(dir / input_file_name, fs::perms::others_read, fs::perm_options::add);
    }
    // Taken after the last change the test makes itself, so a later difference comes from the
    // program.
    const auto before = snapshot(dir.path());
    const auto run = [&](std::vector<std::string> arguments) {
      return run_in(dir.path(), std::move(arguments), c.as_user ? user : std::nullopt);
    };

    // Goes first with --check, as neither may change anything: --strict must then start from the
    // directory the case prepared. The snapshot after each run tells which of them broke the rule.
    const run_result mistyped = run({"--chek"});
    EXPECT_EQ(mistyped.exit_status, 3);
    EXPECT_EQ(mistyped.err,
              "resample_lines: unknown option '--chek' (see resample_lines --help)\n");
    EXPECT_EQ(mistyped.out, "");
    EXPECT_EQ(snapshot(dir.path()), before) << "a mistyped option touches nothing";

    const run_result checked = run({"--check"});
    EXPECT_EQ(checked.exit_status, c.status) << checked.out << checked.err;
    EXPECT_EQ(snapshot(dir.path()), before) << "--check touches nothing";

    const run_result strict = run({"--strict"});
    EXPECT_EQ(strict.exit_status, c.status) << strict.err;
    // The two options put their tables in different places: --check on standard output, --strict
    // on standard error, since its standard output is for the summaries. The same line must be
    // found in both.
    for (const auto& [table, name] :
         {std::pair{checked.out, "--check"}, {strict.err, "--strict"}}) {
      // An empty kind asks for no finding and no note at all. This covers clean files and also the
      // cases where only the output's place is at fault, whose input is the clean example.
      if (c.kind.empty()) {
        EXPECT_TRUE(lines_in(table).empty()) << name << ":\n" << table;
        EXPECT_TRUE(lines_in(table, "note").empty()) << name << ":\n" << table;
        continue;
      }
      // 'note:row_text' looks for a line that starts with note and has the kind row_text; the
      // prefix is five characters long. A plain kind looks only among the findings, so an error
      // that turned into a note fails the case.
      const bool note = c.kind.starts_with("note:");
      const std::string kind = note ? c.kind.substr(5) : c.kind;
      bool listed = false;
      for (const auto& f : lines_in(table, note ? "note" : "finding")) {
        // One line must match in all its parts together: block, kind, record where given, and a
        // piece of the detail. Parts spread over several lines do not count.
        listed = listed || (f.size() == 5 && f[1] == c.block && f[3] == kind &&
                            (c.record.empty() || f[2] == c.record) &&
                            f[4].find(c.detail_part) != std::string::npos);
      }
      EXPECT_TRUE(listed) << name << ":\n" << table;
    }
    if (c.status != 0) {
      EXPECT_EQ(strict.out, "");
      EXPECT_EQ(snapshot(dir.path()), before) << "--strict leaves the files as they were";
      // Status 2 comes from the findings in the table, so no further message is asked for. The
      // other failing statuses must also appear in a message, for example 'severe (24)'.
      if (c.status != 2) {
        EXPECT_NE(strict.err.find("severe (" + std::to_string(c.status) + ")"), std::string::npos)
            << strict.err;
      }
      continue;
    }

    // Clean: --strict is the plain run, byte for byte.
    const std::string strict_output = test_support::read_file(dir / output_file_name);
    // A second directory is needed because the first already holds the output of --strict. The
    // case is prepared anew there, an earlier output included, so both runs start alike.
    test_support::temp_dir plain_dir;
    c.prepare(plain_dir.path());
    test_support::run_options o = test_support::in_directory(plain_dir.path());
    const run_result plain = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(strict.out, plain.out);
    // The check's notes, one line each, and nothing else.
    std::string notes;
    // getline takes the line feed off, so it is added again: the notes must match byte for byte.
    std::istringstream table(checked.out);
    for (std::string l; std::getline(table, l);) {
      if (l.starts_with("note\t")) notes += l + "\n";
    }
    // Fixes the order as well: what a plain run writes on standard error comes first, then the
    // notes as --check listed them. The table's heading must not appear.
    EXPECT_EQ(strict.err, plain.err + notes);
    EXPECT_EQ(strict_output, test_support::read_file(plain_dir / output_file_name));
  }
  // Comes last because GTEST_SKIP returns from the test. The rows that could run have been checked
  // by now, and the result still shows that some were left out.
  if (!skipped.empty()) {
    std::string reasons;
    for (const std::string& s : skipped)
      reasons += "\n  " + s;
    GTEST_SKIP() << "rows not run:" << reasons;
  }
}

// --strict puts the new output in place at once or leaves the old one: the
// old output survives every ending before that, and nothing is left beside it.
TEST(Strict, TheOutputIsTheOldFileOrTheNewOneAndNothingIsLeftBesideIt) {
  const std::string old_output = "the output of an earlier run\n";
  const std::string new_output =
      test_support::example_file(std::string("expected/") + output_file_name);
  const auto prepare = [&](const fs::path& d) {
    put_input(d, example());
    test_support::write_file(d / output_file_name, old_output);
  };
  // Sorted, because a directory iterator gives its entries in no particular order. Lists compared
  // with the result must be in sorted order too.
  const auto names = [](const fs::path& d) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(d))
      all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> two_files = {input_file_name, output_file_name};

  {
    SCOPED_TRACE("a file-size limit below the output's size: 38, the old output kept");
    test_support::temp_dir dir;
    prepare(dir.path());
    test_support::run_options o = test_support::in_directory(dir.path());
    o.arguments = {"--strict"};
    // The whole output is 202353 bytes, so writing must fail at about half of it. An output that
    // was overwritten in place would be lost at that point.
    o.limits = {{RLIMIT_FSIZE, 100000}};
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(r.exit_status, 38) << r.err;
    EXPECT_NE(r.err.find("severe (38)"), std::string::npos) << r.err;
    // The summaries go out before the output is put in place: all eleven.
    EXPECT_EQ(r.out, test_support::example_file("expected/summary.txt")) << r.out;
    EXPECT_EQ(test_support::read_file(dir / output_file_name), old_output);
    EXPECT_EQ(names(dir.path()), two_files);
  }
  {
    SCOPED_TRACE("a linked output with its own mode: the link stays, the target is new");
    test_support::temp_dir dir;
    put_input(dir.path(), example());
    // The output's name is a link to this file. A replacement aimed at the link itself would turn
    // it into a regular file and leave the old bytes here, which the checks below would show.
    test_support::write_file(dir / "kept.dat", old_output);
    fs::permissions(dir / "kept.dat",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("kept.dat", dir / output_file_name);
    test_support::run_options o = test_support::in_directory(dir.path());
    o.arguments = {"--strict"};
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / output_file_name));
    EXPECT_EQ(test_support::read_file(dir / "kept.dat"), new_output);
    // The output is a new file put in the old one's place, so the mode 0640 is kept only if the
    // program carries it over.
    EXPECT_EQ(fs::status(dir / "kept.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(dir.path()),
              (std::vector<std::string>{input_file_name, output_file_name, "kept.dat"}));
  }
  // Signals at random moments of the run, SIGKILL included: the old output
  // or the new, nothing else. The moments spread over the run's length.
  std::mt19937 random(20261214);
  // SIGTERM can be caught, so the program has a chance to tidy up; SIGKILL cannot, so what it
  // leaves depends on the order of its system calls alone.
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    // These three only feed the line printed at the end. How many signals fall before or after the
    // replacement depends on the machine, so the numbers are not checked.
    int old_seen = 0;
    int new_seen = 0;
    int named_left = 0;
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", round " + std::to_string(round));
      test_support::temp_dir dir;
      prepare(dir.path());
      const auto delay =
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(random));
      test_support::run_options o = test_support::in_directory(dir.path());
      o.arguments = {"--strict"};
      o.while_running = [&](pid_t pid) {
        // From the program's start: the child runs the test's code until its exec.
        const std::string program = fs::canonical(test_support::resample_lines_binary());
        // The link gives the path of the running image with links resolved, which is why it is
        // compared with the canonical path of the program. Until the exec it names the test's own
        // binary.
        const fs::path image = "/proc/" + std::to_string(pid) + "/exe";
        // Bounded, so that a program that ended before it was seen, or never started, cannot hang
        // the test. The error code keeps a vanished process from throwing.
        for (int tries = 0; tries < 100000; ++tries) {
          std::error_code error;
          if (fs::read_symlink(image, error) == program) break;
          std::this_thread::yield();
        }
        std::this_thread::sleep_for(delay);
        kill(pid, signal_number);
      };
      (void)test_support::run_binary(test_support::resample_lines_binary(), o);
      const std::string output = test_support::read_file(dir / output_file_name);
      EXPECT_TRUE(output == old_output || output == new_output) << output.size() << " bytes";
      // The comparison counts as 0 or 1. An output that is neither old nor new raises neither
      // count and has already failed the check above.
      old_seen += output == old_output;
      new_seen += output == new_output;
      // The unnamed temporary file is named just before it is renamed over the
      // output; SIGKILL, which cannot be held, may end the run between the two
      // calls and leave it there, whole: the complete new output under
      // .<output>.<pid>.<n>. Nothing else may be left.
      std::vector<std::string> left = names(dir.path());
      // Takes the one permitted leftover out of the list: after SIGKILL only, under the temporary
      // name, and with the complete new bytes. A partial file, or any extra file after SIGTERM,
      // stays in the list and fails the comparison.
      std::erase_if(left, [&](const std::string& name) {
        const bool named_new = signal_number == SIGKILL &&
                               name.starts_with("." + std::string(output_file_name) + ".") &&
                               test_support::read_file(dir / name) == new_output;
        named_left += named_new ? 1 : 0;
        return named_new;
      });
      EXPECT_EQ(left, two_files);
    }
    std::printf(
        "signal %d: the old output %d times, the new %d times, the new one left named %d times\n",
        signal_number, old_seen, new_seen, named_left);
  }
}

// A --strict run killed between naming its complete temporary file and
// renaming it leaves that file: the check notes it, and the next --strict
// removes it when the process that made it no longer runs.
// Where the output cannot be replaced all at once, --strict refuses with 7
// before it writes anything, its table on standard error with the note that
// says why; --check notes the same and ends with 0, and a plain run writes
// the output in place, as the note says.
TEST(Strict, AnOutputThatCannotBeReplacedAtOnceIsRefusedWithNothingTouched) {
  const std::string old_output = "the output of an earlier run\n";
  const std::string new_output =
      test_support::example_file(std::string("expected/") + output_file_name);
  const std::optional<uid_t> user =
      geteuid() == 0 ? test_support::unprivileged_user() : std::optional<uid_t>(geteuid());
  // The other user needs the execute bit on the program and on each directory above it; one
  // missing bit makes the whole path unusable.
  bool reachable = true;
  for (fs::path p = test_support::resample_lines_binary(); p != p.root_path(); p = p.parent_path())
    reachable =
        reachable && (fs::status(p).permissions() & fs::perms::others_exec) != fs::perms::none;

  // One obstacle to replacing the output at once. It must leave the existing output writable,
  // because the plain run at the end of each case has to succeed in place.
  struct refusal_case {
    const char* why;
    // Makes the directory's obstacle; false when this machine cannot.
    std::function<bool(const fs::path&)> make;
    // Takes it away again, so that the directory can be removed.
    std::function<void(const fs::path&)> clear;
    // Only a beginning is compared, so the wording after it may change.
    std::string detail;  // the note's detail starts so
    bool as_user = false;
  };
  // Sets or clears a file attribute through the shell; true means that chattr ended with 0. An
  // append-only directory takes new files but lets none be renamed or removed, and an immutable
  // one takes no new files either. The existing output can be written in both.
  const auto attribute = [](const char* flag) {
    return [flag](const fs::path& d) {
      return std::system(
                 ("chattr " + std::string(flag) + " '" + d.string() + "' 2>/dev/null").c_str()) ==
             0;
    };
  };
  const refusal_case cases[] = {
      {"another hard link to the output",
       [](const fs::path& d) {
         // A rename would give the output's name a new file and leave the other name with the old
         // bytes, so the two would no longer be one file.
         fs::create_hard_link(d / output_file_name, d / "other_name.dat");
         return true;
       },
       [](const fs::path&) {}, "the output has 1 other hard link: "},
      {"a directory the user cannot write, an output they can",
       [](const fs::path& d) {
         fs::permissions(d / input_file_name, fs::perms::others_read, fs::perm_options::add);
         fs::permissions(d / output_file_name, fs::perms::all);
         // Mode 0705: a user who is neither the owner nor in the group can enter and list the
         // directory but cannot create a temporary file in it, while the output itself, open to
         // all, can be written.
         fs::permissions(d, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
         return true;
       },
       [](const fs::path&) {},
       "the output's directory takes no new file (Permission denied), so --strict", true},
      {"an append-only directory", attribute("+a"), attribute("-a"),
       "the output's directory is append-only: "},
      {"an immutable directory", attribute("+i"), attribute("-i"),
       "the output's directory takes no new file (Operation not permitted)"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.why);
    // Printed instead of using GTEST_SKIP, which would leave the test and drop the remaining
    // cases.
    if (c.as_user && !(user && reachable)) {
      std::printf(
          "[  SKIPPED ] %s: no unprivileged user, or the program is not reachable for one\n",
          c.why);
      continue;
    }
    test_support::temp_dir dir;
    put_input(dir.path(), example());
    test_support::write_file(dir / output_file_name, old_output);
    if (!c.make(dir.path())) {
      std::printf(
          "[  SKIPPED ] %s: chattr is refused here (file system, privileges or no "
          "chattr)\n",
          c.why);
      continue;
    }
    // Taken with the obstacle in place, so the second link of the first case belongs to the state
    // that must not change.
    const auto before = snapshot(dir.path());
    const auto run = [&](std::vector<std::string> arguments) {
      return run_in(dir.path(), std::move(arguments), c.as_user ? user : std::nullopt);
    };
    const std::string note = "note\t-\t-\tno_replacement\t" + c.detail;

    const run_result check = run({"--check"});
    EXPECT_EQ(check.exit_status, 0) << check.err;
    EXPECT_NE(check.out.find(note), std::string::npos) << check.out;

    // Runs before the plain run, while the old output is still there to be compared. The table
    // must begin standard error, and no summary may go out, since nothing was converted.
    const run_result strict = run({"--strict"});
    EXPECT_EQ(strict.exit_status, 7) << strict.err;
    EXPECT_EQ(strict.out, "") << "no summary before the refusal";
    EXPECT_TRUE(strict.err.starts_with("#block\t")) << strict.err;
    EXPECT_NE(strict.err.find(note), std::string::npos) << strict.err;
    // Compared inside EXPECT_TRUE, so a failure prints the message and not two whole directories
    // of file contents.
    EXPECT_TRUE(snapshot(dir.path()) == before) << "a file changed or was left behind";

    const run_result plain = run({});
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_TRUE(test_support::read_file(dir / output_file_name) == new_output);
    // Must be reached before the temporary directory is removed, which the attributes would
    // prevent. The checks above are EXPECTs for this reason as well: an ASSERT would return and
    // leave the attribute set.
    c.clear(dir.path());
  }
}

// Two leftovers differ in the process their names carry: one has ended, the other is the test
// itself. --check may only report, and --strict must remove the first and keep the second.
TEST(Strict, ALeftoverTemporaryFileIsNotedAndRemovedOnceItsProcessIsGone) {
  test_support::temp_dir dir;
  put_input(dir.path(), example());
  const std::string whole = test_support::example_file(std::string("expected/") + output_file_name);
  // A process that has ended: its pid names the leftover of a killed run.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // inherited from the test.
  if (gone == 0) _exit(0);
  // Waiting also reaps the child. Until then it would remain as a zombie whose pid still exists,
  // and the leftover would seem to belong to a live process.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = "." + std::string(output_file_name) + "." + std::to_string(gone) + ".0";
  // The test's own pid, which is sure to be running while the program looks at the file.
  const std::string alive =
      "." + std::string(output_file_name) + "." + std::to_string(getpid()) + ".3";
  test_support::write_file(dir / dead, whole);

  test_support::run_options o = test_support::in_directory(dir.path());
  o.arguments = {"--check"};
  const run_result checked = test_support::run_binary(test_support::resample_lines_binary(), o);
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  // The leftover holds the complete expected output, so the note has to give its size, 202353
  // bytes, and say that this is as many as a whole output.
  EXPECT_NE(checked.out.find("note\t-\t-\tleftover_temporary\t" + dead +
                             ": 202353 bytes, as many "
                             "as a whole output"),
            std::string::npos)
      << checked.out;
  EXPECT_TRUE(fs::exists(dir / dead)) << "--check removes nothing";

  // Added only after --check has run. The content is deliberately not a whole output: it has to
  // stay because its process runs, whatever the file holds.
  test_support::write_file(dir / alive, "part of an output\n");
  o.arguments = {"--strict"};
  const run_result strict = test_support::run_binary(test_support::resample_lines_binary(), o);
  EXPECT_EQ(strict.exit_status, 0) << strict.err;
  EXPECT_FALSE(fs::exists(dir / dead)) << "its process is gone";
  EXPECT_EQ(test_support::read_file(dir / alive), "part of an output\n")
      << "a running process's file stays";
  EXPECT_EQ(test_support::read_file(dir / output_file_name), whole);
}

}  // namespace
