// SPDX-License-Identifier: Apache-2.0
#include "records/fields.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/unit.h"
#include "support/fp_env.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;
using namespace std::string_view_literals;

// A record built from `values` by the list, stored with one write_line, as
// the run stores each of its records.
outcome write_fields(int unit, edit_list list, std::span<const field_value> values) {
  // The buffer is left uninitialised because edit_line returns how many characters it put there,
  // and write_line is handed just that prefix. The brace takes the address before edit_line fills
  // the storage, which is harmless since the storage does not move.
  std::array<char, max_line_length> line;
  return write_line(unit, {line.data(), edit_line(list, values, line)});
}

// Three F20.9 fields, as the run writes a resampled record: a list with a
// repeat count, which write_fields takes as any list.
constexpr edit_item xyz_items[] = {{field_kind::fixed, 3, resampled_width, resampled_digits, {}}};
// The list has one item that consumes three values, so its size() is 1 although a record has three
// fields. SummaryAndResampledRecordsKeepTheirWidth relies on that to tell these 60-column records
// from the 65-column summary records.
const edit_list xyz_list{xyz_items};

// Builds a double from its exact bit pattern. The table needs this for values that a decimal
// literal would leave to rounding or cannot name at all, such as 0x3F40000000000001, one step
// above 2^-11, or a NaN with a chosen sign bit.
double bits(std::uint64_t pattern) { return std::bit_cast<double>(pattern); }

// The string starts as question marks, so a column that edit_fixed_out leaves unwritten appears in
// the comparison instead of passing as a blank. The width is converted to an unsigned size and
// must not be negative.
std::string fixed(double value, int width, int digits) {
  std::string out(static_cast<std::size_t>(width), '?');
  edit_fixed_out(value, width, digits, out.data());
  return out;
}

// Returns the field as edit_integer_out leaves it, with the same question mark prefill as fixed():
// padding counts as correct when the editor really wrote the blanks.
std::string integer(std::int32_t value, int width) {
  std::string out(static_cast<std::size_t>(width), '?');
  edit_integer_out(value, width, out.data());
  return out;
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

constexpr double infinity = std::numeric_limits<double>::infinity();

// One call of edit_fixed_out and the text it must give. An empty alternative means that expected
// is the sole right answer. The other rows are exact ties: 0.00048828125 with 10 digits lies
// midway between 0.0004882812 and 0.0004882813, so either text is accepted and the test does not
// fix a tie-breaking rule.
struct fixed_row {
  double value;
  int width;
  int digits;
  std::string_view expected;
  std::string_view alternative;  // the other neighbour of an exact halfway value
  const char* why;
};

// Every row's field text is exactly `width` characters. Values written as
// bits are the doubles nearest to the decimal named in `why`.
const fixed_row fixed_rows[] = {
    // clang-format off
    {0.0,                        20, 10, "        0.0000000000", "", "zero"},
    {-0.0,                       20, 10, "        0.0000000000", "", "negative zero has no sign"},
    {-1e-12,                     20, 10, "        0.0000000000", "", "rounds to zero: no sign"},
    {bits(0xBDCB7CDFD9D7BDBB),   20, 10, "       -0.0000000001", "",
     "-5e-11: the double lies slightly beyond it and rounds away from zero"},
    {0.5,                        20, 10, "        0.5000000000", "", "below one keeps its 0"},
    {-1.0,                       20, 10, "       -1.0000000000", "", "minus sign"},
    {bits(0x405EDD2F1A9FBE77),   20, 10, "      123.4560000000", "", "123.456"},
    {bits(0x419D6F3454666666),   20, 10, "123456789.0999999940", "",
     "123456789.1: a 17-digit cut would give ...0999999900"},
    {bits(0x41CDCD64FFFFFFFF),   20, 10, "999999999.9999998808", "", "largest double below 10^9"},
    {1e9,                        20, 10, "********************", "", "10 integer digits"},
    {bits(0xC197D783FFFFFFFF),   20, 10, "-99999999.9999999851", "", "-99999999.99999999"},
    {-1e8,                       20, 10, "********************", "", "sign and 9 integer digits"},
    {bits(0x4023FFFFFFFF920D),   20, 10, "       10.0000000000", "",
     "9.99999999995, slightly above it: the carry adds an integer digit"},
    {1e300,                      20, 10, "********************", "", "far too wide"},
    {-1e300,                     20, 10, "********************", "", "far too wide, negative"},
    {bits(0x0000000000000001),   20, 10, "        0.0000000000", "", "smallest subnormal"},
    {bits(0x8000000000000001),   20, 10, "        0.0000000000", "", "smallest negative subnormal"},
    {infinity,                   20, 10, "            Infinity", "", "positive infinity"},
    {-infinity,                  20, 9,  "           -Infinity", "", "negative infinity"},
    {bits(0x7FF8000000000000),   20, 10, "                 NaN", "", "quiet NaN"},
    {bits(0xFFF8000000000001),   20, 9,  "                 NaN", "", "NaN with the sign bit set"},
    {bits(0x7FF0000000000001),   20, 9,  "                 NaN", "", "signalling NaN"},
    {bits(0x3FC999999999999A),   20, 9,  "         0.200000000", "", "0.2"},
    {bits(0x3FE3333333333334),   20, 9,  "         0.600000000", "", "3 x 0.2 in doubles"},
    {bits(0x4063F9999999999A),   20, 9,  "       159.800000000", "",
     "299 x 0.2 + 100.0 in doubles"},
    {bits(0x4202A05F1FFFFFFF),   20, 9,  "9999999999.999998093", "", "largest double below 10^10"},
    {1e10,                       20, 9,  "********************", "", "11 integer digits"},
    {-bits(0x41CDCD64FFFFFFFF),  20, 9,  "-999999999.999999881", "", "largest below 10^9, negated"},
    {-1e9,                       20, 9,  "********************", "", "sign and 10 integer digits"},

    // Exact halfway values: either neighbour is right; just off them only one is.
    {0.00048828125,              20, 10, "        0.0004882812", "        0.0004882813",
     "2^-11, halfway"},
    {bits(0x3F3FFFFFFFFFFFFF),   20, 10, "        0.0004882812", "", "just below 2^-11"},
    {bits(0x3F40000000000001),   20, 10, "        0.0004882813", "", "just above 2^-11"},
    {0.0009765625,               20, 9,  "         0.000976562", "         0.000976563",
     "2^-10, halfway"},
    {0.0029296875,               20, 9,  "         0.002929688", "         0.002929687",
     "3 x 2^-10, halfway"},
    {-0.0029296875,              20, 9,  "        -0.002929688", "        -0.002929687",
     "negative halfway"},
    {1.5,                         3, 0,  " 2.", " 1.", "halfway with no digits"},

    // Narrow fields: the leading 0, the shortened infinity and the asterisk fill.
    {0.5,                         3, 2,  ".50", "", "no room for the 0 before the point"},
    {0.5,                         4, 2,  "0.50", "", "room for the 0"},
    {-0.5,                        4, 2,  "-.50", "", "sign but no room for the 0"},
    {-0.004,                      3, 2,  ".00", "", "rounded zero: neither sign nor 0"},
    {-0.006,                      3, 2,  "***", "", "-.01 needs 4 columns"},
    {0.5,                         2, 2,  "**", "", "the point and digits alone overflow"},
    {2.0,                         3, 0,  " 2.", "", "no digits still writes the point"},
    {-0.4,                        2, 0,  "0.", "", "rounds to zero with no digits"},
    {-0.4,                        1, 0,  ".", "", "only the point fits"},
    {9.9994,                      5, 3,  "9.999", "", "rounded result fits"},
    {9.9996,                      5, 3,  "*****", "",
     "rounding carries to 10.000, one column too many"},
    {-9.9996,                     7, 3,  "-10.000", "", "negative carry that fits"},
    {infinity,                    8, 1,  "Infinity", "", "exactly fits"},
    {infinity,                    7, 1,  "    Inf", "", "shortened"},
    {-infinity,                   8, 1,  "    -Inf", "", "negative, shortened"},
    {-infinity,                   3, 1,  "***", "", "not even -Inf fits"},
    {infinity,                    2, 1,  "**", "", "not even Inf fits"},
    {std::nan(""),                3, 1,  "NaN", "", "exactly fits"},
    {std::nan(""),                2, 1,  "**", "", "NaN does not fit"},
    {12345.0,                    26, 0,  "                    12345.", "",
     "26 columns: the limit above the exact powers of ten"},
    {1e25,                       30, 2,  " 10000000000000000905969664.00", "",
     "1e25 is 10000000000000000905969664: beyond the exact powers of ten"},
    {1e26,                       30, 2,  "100000000000000004764729344.00", "",
     "27 integer digits fit"},
    {1e27,                       30, 2,  "******************************", "", "28 integer digits"},
    // clang-format on
};

// Under the run's mode a subnormal reads as zero in arithmetic; the editor
// must still see the value's sign and bits as they are.
TEST(EditFixedOut, FollowsTheFieldRules) {
  // The whole table runs once in each mode against the same expected texts, so a result that
  // depends on the floating-point mode fails in one pass and is named by the trace.
  for (const bool in_run_mode : {false, true}) {
    SCOPED_TRACE(in_run_mode ? "run's floating-point mode" : "default floating-point mode");
    // The guard sits in an optional because it has to live until the end of the iteration.
    // Declared inside the if, it would be destroyed before the first row is edited, and the second
    // pass would repeat the first.
    std::optional<test_support::scoped_run_fp_mode> mode;
    if (in_run_mode) mode.emplace();
    for (const fixed_row& row : fixed_rows) {
      SCOPED_TRACE(row.why);
      const std::string got = fixed(row.value, row.width, row.digits);
      // A row without an alternative is compared with EXPECT_EQ, which prints both strings on
      // failure. Only the halfway rows take the looser check below.
      if (row.alternative.empty()) {
        EXPECT_EQ(got, row.expected);
      } else {
        // EXPECT_TRUE reports just that the condition was false, so the message has to supply the
        // field received and both accepted texts.
        EXPECT_TRUE(got == row.expected || got == row.alternative)
            << "got \"" << got << "\", want \"" << row.expected << "\" or \"" << row.alternative
            << "\"";
      }
    }
  }
}

// The field is placed at offset 10 of a 40-character buffer, leaving ten guard characters on each
// side of its 20 columns. A write before the field, past its end or one that adds a terminating
// null changes a guard.
TEST(EditFixedOut, WritesExactlyTheFieldAndNothingBeyond) {
  std::string out(40, '#');
  // The values cover different outcomes of the editor: zero, an ordinary negative number, asterisk
  // fill, the infinity and NaN words, and a number that fills the field. 123456789.125 takes 9
  // digits, the point and 10 decimals, exactly 20 columns, so there is no padding to hide an
  // off-by-one.
  for (double value : {0.0, -1.5, 1e300, infinity, std::nan(""), 123456789.125}) {
    SCOPED_TRACE(value);
    edit_fixed_out(value, 20, 10, out.data() + 10);
    EXPECT_EQ(out.substr(0, 10), std::string(10, '#'));
    EXPECT_EQ(out.substr(30), std::string(10, '#'));
    // The marker is a character that none of these results contains; even an overflowing field is
    // filled with asterisks. A marker found between offsets 10 and 29 is therefore a column that
    // was skipped.
    EXPECT_EQ(out.substr(10, 20).find('#'), std::string::npos);
  }
}

// An integer field has no shortened form: the digits and a minus sign fit, or the whole field
// turns into asterisks. In 6 columns -99999 just fits, while -123456 needs 7 and leaves no partial
// number behind.
TEST(EditIntegerOut, RightJustifiesOrFillsWithAsterisks) {
  struct row {
    std::int32_t value;
    int width;
    std::string_view expected;
    const char* why;
  };
  // INT32_MIN is tried at both 11 and 10 columns because its magnitude, 2147483648, is one more
  // than a 32-bit signed integer can hold. Negating the value in its own type would overflow
  // before any digit is written.
  const row rows[] = {
      {0, 6, "     0", "zero shows one digit"},
      {-5, 6, "    -5", "minus before the first digit"},
      {1000, 6, "  1000", "right-justified"},
      {999999, 6, "999999", "largest that fits"},
      {-99999, 6, "-99999", "most negative that fits"},
      {1234567, 6, "******", "seven digits"},
      {-123456, 6, "******", "sign and six digits"},
      {INT32_MIN, 11, "-2147483648", "magnitude taken without overflow"},
      {INT32_MIN, 10, "**********", "one column short"},
      {7, 1, "7", "one column"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(integer(r.value, r.width), r.expected);
  }
}

// Text differs from numbers when it is too long: the leading columns are kept and the rest is
// dropped, with no asterisks. Short text is padded on the left, so "abc" in 5 columns gives two
// blanks first.
TEST(EditTextOut, RightJustifiesShortTextAndCutsLongText) {
  struct row {
    std::string_view text;
    int width;
    std::string_view expected;
  };
  // The row with control bytes needs the sv suffix on both literals. A string_view made from a
  // plain character pointer would stop at the embedded null and test 3 characters instead of 5.
  const row rows[] = {
      {"abc", 5, "  abc"},
      {"abcdef", 4, "abcd"},
      {"ab\t\0\xff"sv, 5, "ab\t\0\xff"sv},
      {"", 3, "   "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    std::string out(static_cast<std::size_t>(r.width), '?');
    edit_text_out(r.text, r.width, out.data());
    EXPECT_EQ(out, r.expected);
  }
}

// Two lengths matter here, the field's and the target's. With a field of 5 columns and a target of
// 3, the first 2 columns are skipped and "abcdefgh" gives "cde". With the record "ab" and a target
// of 2, the columns wanted are 4 and 5, both past the record's end, so the target becomes blank.
TEST(EditTextIn, FillsTheTargetFromTheFirstColumns) {
  struct row {
    std::string_view record;
    int width;
    std::size_t target_length;
    std::string_view expected;
    const char* why;
  };
  const row rows[] = {
      {"abc", 5, 5, "abc  ", "short record: blanks past its end"},
      {"abcdefgh", 5, 5, "abcde", "columns past the field are ignored"},
      {"abc", 5, 7, "abc    ", "target longer than the field"},
      {"abcdefgh", 5, 3, "cde", "target shorter: rightmost part of the field"},
      {"ab", 5, 2, "  ", "rightmost part lies past the record's end"},
      {"", 4, 4, "    ", "empty record"},
      {"a\tb\r,", 5, 5, "a\tb\r,", "every byte is data"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // The question marks make sure that blanks in the expected text were stored by edit_text_in. A
    // target that was merely left alone past the record's end would still show them.
    std::string target(r.target_length, '?');
    edit_text_in(r.record, r.width, target);
    EXPECT_EQ(target, r.expected);
  }
}

// Units 2 and 3 connected to files in a fresh directory; both are
// disconnected again afterwards so that every test starts unconnected.
class RecordFiles : public ::testing::Test {
 protected:
  // Both units are disconnected even when a test opened just one of them. TearDown runs before the
  // fixture's members are destroyed, so the units let go of their files while dir_ still exists.
  void TearDown() override {
    disconnect_unit(input_unit);
    disconnect_unit(output_unit);
  }

  // The file is written in full before the unit is connected. A failed ASSERT_EQ returns from this
  // helper alone and the test body goes on, so later failures in the same test may be mere
  // consequences of this one.
  void open_input(std::string_view bytes) {
    write_file(input_path_, bytes);
    ASSERT_EQ(open_unit(input_unit, input_path_.string(), open_status::old_file), outcome::done());
  }
  // No file exists at this path when a test starts, so the unit is opened with the unknown status
  // and the call is expected to create it.
  void open_output() {
    ASSERT_EQ(open_unit(output_unit, output_path_.string(), open_status::unknown), outcome::done());
  }
  // The file is read while unit 3 is still connected. The tests that compare this text thus also
  // require that each record has reached the file by the time its write returns.
  std::string output() const { return read_file(output_path_); }

  // dir_ has to stay ahead of the two paths, because members are initialised in declaration order
  // and both paths are built from it.
  temp_dir dir_;
  std::filesystem::path input_path_ = dir_ / "in.dat";
  std::filesystem::path output_path_ = dir_ / "out.dat";
};

TEST_F(RecordFiles, HeaderRecordsPassThroughAsEightyColumns) {
  const std::string exactly_80(80, 'x');
  const std::string long_100 = std::string(80, 'y') + std::string(20, 'z');
  const std::string tabs = "a\tb\t\tc";
  open_input("\n" + long_100 + "\n" + tabs + "\n" + exactly_80 + "\n" + "short   \n");
  open_output();

  // The same 80 characters serve all five records and are not cleared in between. The six
  // characters of the tab record follow a record of 80 y's, so the 74 blanks after them in the
  // output show that the read overwrote the whole target.
  std::array<char, 80> file1{};
  const std::span<char> target{file1};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(read_fields(input_unit, header_list, {&target, 1}), outcome::done());
    // The value holds a span over file1, not a copy made here, so the record has to be written
    // before the next read replaces those characters.
    const field_value text{std::span<const char>{file1}};
    ASSERT_EQ(write_fields(output_unit, header_list, {&text, 1}), outcome::done());
  }
  EXPECT_EQ(output(), blanks(80) + "\n" +                           // empty record
                          std::string(80, 'y') + "\n" +             // cut after column 80
                          tabs + blanks(80 - tabs.size()) + "\n" +  // tabs stay in place
                          exactly_80 + "\n" +                       // unchanged
                          "short" + blanks(75) + "\n");             // trailing blanks kept
}

// The first read leaves "only" and 76 blanks in the target. Comparing all 80 columns after the
// second read shows that reaching the end neither clears the target nor stores part of a record.
TEST_F(RecordFiles, ReadAtEndOfFileLeavesTheTargetAlone) {
  open_input("only\n");
  std::array<char, 80> file1{};
  const std::span<char> target{file1};
  ASSERT_EQ(read_fields(input_unit, header_list, {&target, 1}), outcome::done());
  EXPECT_EQ(read_fields(input_unit, header_list, {&target, 1}), outcome::end_of_file());
  EXPECT_EQ(std::string_view(file1.data(), file1.size()), "only" + blanks(76));
}

TEST_F(RecordFiles, SummaryAndResampledRecordsKeepTheirWidth) {
  open_output();
  struct row {
    std::vector<field_value> values;
    edit_list list;
    std::string expected;
    const char* why;
  };
  // A value too wide for its field costs that field alone: the write still ends in done and the
  // neighbours keep their columns. In the last row 1e10 and -1e9 each need 21 columns with 9
  // decimals, whereas 9999999999.5 needs 10 + 1 + 9 = 20 and fits.
  const row rows[] = {
      {{std::int32_t{12}, 1.5, 0.25},
       summary_list,
       " n, deltaz, zmin =     12        1.5000000000        0.2500000000",
       "n 12, deltaz 1.5, last 0.25"},
      {{std::int32_t{3}, 1e9, 0.25},
       summary_list,
       " n, deltaz, zmin =      3" + std::string(20, '*') + "        0.2500000000",
       "deltaz too wide: only columns 26 to 45 are asterisks"},
      {{std::int32_t{1000}, -infinity, std::nan("")},
       summary_list,
       " n, deltaz, zmin =   1000           -Infinity                 NaN",
       "no finite values"},
      {{1.0, -2.5, 100.0},
       xyz_list,
       "         1.000000000        -2.500000000       100.000000000",
       "plain values"},
      {{1e10, -1e9, 9999999999.5},
       xyz_list,
       std::string(40, '*') + "9999999999.500000000",
       "x and y too wide, z just fits"},
  };
  std::string expected;
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // This checks the table rather than the editor, so that a miscounted blank in an expected
    // string is reported as such. The one-item list gives 3 x 20 = 60 columns; the summary gives
    // 25 for its label and count plus 2 x 20.
    EXPECT_EQ(r.expected.size(), r.list.size() == 1 ? 60u : 65u);
    ASSERT_EQ(write_fields(output_unit, r.list, r.values), outcome::done());
    expected += r.expected + "\n";
  }
  // The records go to one connected unit and are compared once at the end, which also covers their
  // order and the single newline after each of them.
  EXPECT_EQ(output(), expected);
}

// On Linux /dev/full opens normally and refuses every write for lack of space. The error must come
// back from write_fields itself, so a write that only buffered the record and failed at disconnect
// would not pass.
TEST_F(RecordFiles, WriteFailurePassesThrough) {
  ASSERT_EQ(open_unit(output_unit, "/dev/full", open_status::unknown), outcome::done());
  const field_value values[] = {1.0, 2.0, 3.0};
  const outcome written = write_fields(output_unit, xyz_list, values);
  EXPECT_EQ(written.kind, outcome_kind::error);
  EXPECT_EQ(base::number_of(written.name), 38);
}

// Looks for a locale whose decimal mark is a comma: an installed one, else
// one built with localedef into `scratch` (LOCPATH points there).
bool set_comma_locale(const std::filesystem::path& scratch) {
  // The locale's name is no proof of its conventions, so the decimal mark actually in force is
  // checked after each setlocale call.
  auto comma_decimal = [] {
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && std::string_view(conventions->decimal_point) == ",";
  };
  // setlocale returns null and changes nothing when a name is not installed, so the names can be
  // tried in turn. On success the locale stays in force for the whole process, and the caller has
  // to restore it.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && comma_decimal()) return true;
  }
  // The output is discarded because a missing or failing localedef is an expected case: the
  // nonzero status alone makes this function return false and the test skip. The quotes keep a
  // path with blanks in one piece.
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // The variable is set just for the one setlocale call that has to find the new locale. The
  // locale, once loaded, remains in force after the variable is removed.
  setenv("LOCPATH", scratch.c_str(), 1);
  const bool found = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && comma_decimal();
  unsetenv("LOCPATH");
  return found;
}

TEST(EditFixedOut, IgnoresTheProcessLocale) {
  temp_dir scratch;
  if (!set_comma_locale(scratch.path())) {
    GTEST_SKIP() << "no comma-decimal locale is installed and localedef could not build one";
  }
  char oracle[32];
  // snprintf follows the process locale, so "1,50" proves that the comma is really active. Without
  // this check the test could pass under the C locale and show nothing about the editor.
  std::snprintf(oracle, sizeof oracle, "%.2f", 1.5);
  const std::string got = fixed(-1234.5, 20, 10);
  const std::string zero = fixed(-0.0, 6, 3);
  // The C locale is restored before any assertion. ASSERT_STREQ returns from the test when it
  // fails, and a restore placed after it would then be skipped, leaving the comma mark to every
  // later test in the process.
  std::setlocale(LC_ALL, "C");
  ASSERT_STREQ(oracle, "1,50") << "the locale is in force for the C library";
  EXPECT_EQ(got, "    -1234.5000000000");
  EXPECT_EQ(zero, " 0.000");
}

}  // namespace
}  // namespace records
