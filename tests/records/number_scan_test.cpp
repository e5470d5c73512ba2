// SPDX-License-Identifier: Apache-2.0
// The one number scan held to its header's contract, field by field, for
// every kind of value and at the boundaries of the grammar: each row gives
// what scan_token must return, worked out from number_scan.h and
// number_grammar.h. A second table converts scanned numbers and compares
// them with strtod.

#include "records/number_scan.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/decimal.h"
#include "support/exact_copy.h"
#include "support/fp_env.h"

namespace records {
namespace {

// The magnitude at which a scanned exponent saturates, wanted with either sign: eighteen nines
// after the e give ceiling, and -1234567890123456789 gives -ceiling. Taking it from the header
// keeps those rows in step with the limit, but the row with seventeen nines expects its exact
// value, so the limit must not drop below 99999999999999999.
constexpr std::int64_t ceiling = exponent_ceiling;

// A digit span as offsets from the start of the record.
struct span {
  // The span is half open, so it is empty when first equals last. An empty span still has a place:
  // the text "1" wants its fraction at {1, 1}, just past the integer digit, and not at {0, 0}.
  std::ptrdiff_t first = 0;
  std::ptrdiff_t last = 0;
  // Compares both offsets, so two empty spans at different places are unequal and a misplaced
  // empty span fails its row.
  bool operator==(const span&) const = default;
};

// A token with its pointers turned into offsets from the start of the
// record. The significand is kept only where it is the digits' value.
struct token_view {
  // The defaults let a row name just the fields that differ from them. Designated initializers
  // must follow declaration order, so moving a field here breaks the rows that name it out of
  // turn, and view_of fills the same fields by position.
  token_kind kind = token_kind::broken;
  // Where the list's rules end the text. The default -1 is an offset no position in the record
  // has, so a row that forgets to state end or stop fails instead of passing by chance.
  std::ptrdiff_t end = -1;
  // Where the number grammar stopped, which may fall on either side of end. "1e5.3" has stop 3 and
  // end 5, because the list's text runs on past the number; "NaN(a_1)" has stop 8 and end 7,
  // because the grammar takes in the closing parenthesis.
  std::ptrdiff_t stop = -1;
  // Whether the grammar found a whole number, which is a separate question from kind. "1.2.3" is
  // broken and still valid, since 1.2 was read before the second point, while "Na" is refused and
  // not valid.
  bool valid = false;
  // Tokens that are not numbers are expected to carry the default too: a lone comma wants form
  // decimal and tag none, so its row leaves both out.
  number_form form = number_form::decimal;
  // Stays open when the parenthesis after NaN is never properly closed, whether the record ends
  // first, as in "NaN(ab", or a byte the tag cannot hold comes up, as in "NaN(a-1)".
  nan_tag tag = nan_tag::none;
  bool negative = false;
  // Records a written plus sign, so "+5" and "5" give different tokens. Just the first sign
  // counts: "+-1" sets plus, leaves negative false and stops at offset 1.
  bool plus = false;
  // Set once a point is read, even with no digits after it: "5." has point true and an empty
  // fraction at {2, 2}.
  bool point = false;
  bool many_digits = false;
  // The byte that opened the exponent, in the case it was written, or 0 when there is none. For a
  // bare-sign exponent it is the sign itself, so "1-2" has '-' both here and in exponent_sign.
  char exponent_mark = 0;
  // Stays 0 when no sign was written, which keeps "1D1234" apart from a text with an explicit plus
  // such as "1d+0".
  char exponent_sign = 0;
  // Counts the digits as written, leading zeros included: "1E-0000000000000000000012" has 22 of
  // them and an exponent of -12. With exponent_mark set, a count of 0 marks a letter without
  // digits, as in "1e".
  std::int64_t exponent_digits = 0;
  // The written exponent with its sign applied, not adjusted for the digits after the point:
  // "1.0+5" gives 5 here beside a significand of 10.
  std::int64_t exponent = 0;
  // The digits on both sides of the point read as one integer, so "4120867.977" gives 4120867977.
  // The sign is left to negative.
  std::uint64_t significand = 0;
  span integer{};
  span fraction{};
  // Being defaulted, this takes in any field added later without further work. The list in
  // differences does not, so a new field needs a line there as well, or its mismatch fails a row
  // without being named.
  bool operator==(const token_view&) const = default;
};

// The record must be the start of the very buffer that was scanned, because subtracting pointers
// is defined only within one array. The offsets count from the record's start even when the scan
// began further in.
token_view view_of(const number_token& token, const char* record) {
  // The values are matched to token_view by position. Swapping two neighbours of one type, such as
  // negative and plus, would still compile and would make the rows compare the wrong fields.
  return {token.kind,
          token.end - record,
          token.stop - record,
          token.valid,
          token.form,
          token.tag,
          token.negative,
          token.plus,
          token.point,
          token.many_digits,
          token.exponent_mark,
          token.exponent_sign,
          token.exponent_digits,
          token.exponent,
          token.many_digits ? 0 : token.significand,
          {token.integer_first - record, token.integer_last - record},
          {token.fraction_first - record, token.fraction_last - record}};
}

// There is no default label, so a compiler that warns about unhandled enumerators can point here
// when token_kind gains one.
const char* name_of(token_kind kind) {
  switch (kind) {
    case token_kind::number: return "number";
    case token_kind::refused_number: return "refused_number";
    case token_kind::repeat_count: return "repeat_count";
    case token_kind::broken: return "broken";
    case token_kind::null: return "null";
    case token_kind::slash: return "slash";
    case token_kind::pair_open: return "pair_open";
    case token_kind::pair_close: return "pair_close";
    case token_kind::character: return "character";
    case token_kind::logical: return "logical";
  }
  // Reached for a value that matches none of the cases, so a bad kind still yields printable text
  // in a failure message instead of running off the end of the function.
  return "?";
}

const char* name_of(number_form form) {
  switch (form) {
    case number_form::decimal: return "decimal";
    case number_form::infinity: return "infinity";
    case number_form::nan: return "nan";
  }
  return "?";
}

const char* name_of(nan_tag tag) {
  switch (tag) {
    case nan_tag::none: return "none";
    case nan_tag::closed: return "closed";
    case nan_tag::open: return "open";
  }
  return "?";
}

// The overloads of shown give the generic lambda in differences one name to call, and the field's
// type picks the text. A field of a new type needs an overload here before it can be listed there.
std::string shown(token_kind kind) { return name_of(kind); }
std::string shown(number_form form) { return name_of(form); }
std::string shown(nan_tag tag) { return name_of(tag); }
std::string shown(bool value) { return value ? "true" : "false"; }
// A zero prints as a bare 0 and other characters in quotes, so an absent mark cannot be mistaken
// for the digit '0', and no null byte gets into the message.
std::string shown(char c) { return c == 0 ? "0" : std::string("'") + c + "'"; }
std::string shown(std::int64_t value) { return std::to_string(value); }
std::string shown(std::uint64_t value) { return std::to_string(value); }
// Prints the half-open form: the fraction of "4120867.977" appears as [8, 11).
std::string shown(span s) {
  return "[" + std::to_string(s.first) + ", " + std::to_string(s.last) + ")";
}

// One line for each field that differs.
std::string differences(const token_view& want, const token_view& got) {
  // The result is empty when the two views agree. Otherwise each entry starts with its own line
  // break, so the text can be streamed straight after the assertion's message.
  std::ostringstream out;
  // Generic, so that one body serves enums, flags, characters, integers and spans: it needs only
  // an equality operator and an overload of shown for the type.
  const auto field = [&out](const char* name, const auto& wanted, const auto& found) {
    if (!(wanted == found))
      out << "\n  " << name << ": want " << shown(wanted) << ", got " << shown(found);
  };
  field("kind", want.kind, got.kind);
  // The offsets are ptrdiff_t, which need not be the same type as int64_t. Where they differ, a
  // call to shown would be ambiguous between its integer overloads, so the value is converted
  // first; the braces reject a narrowing conversion.
  field("end", std::int64_t{want.end}, std::int64_t{got.end});
  field("stop", std::int64_t{want.stop}, std::int64_t{got.stop});
  field("valid", want.valid, got.valid);
  field("form", want.form, got.form);
  field("tag", want.tag, got.tag);
  field("negative", want.negative, got.negative);
  field("plus", want.plus, got.plus);
  field("point", want.point, got.point);
  field("many_digits", want.many_digits, got.many_digits);
  field("exponent_mark", want.exponent_mark, got.exponent_mark);
  field("exponent_sign", want.exponent_sign, got.exponent_sign);
  field("exponent_digits", want.exponent_digits, got.exponent_digits);
  field("exponent", want.exponent, got.exponent);
  field("significand", want.significand, got.significand);
  field("integer", want.integer, got.integer);
  field("fraction", want.fraction, got.fraction);
  return out.str();
}

// The record with its control bytes made visible, and where the value starts.
std::string traced(const std::string& record, std::ptrdiff_t at) {
  // Builds the text for the failure trace: the record "1,,2" scanned from offset 2 is shown in
  // quotes followed by " at 2".
  std::string shown_record = "\"";
  for (const char c : record) {
    // Tab and carriage return matter to the scan, the one ending a value and the other breaking
    // it, yet both look like blank space in test output. The offset printed at the end counts
    // bytes of the real record, where an escape shown as two characters is one byte.
    if (c == '\t') {
      shown_record += "\\t";
    } else if (c == '\r') {
      shown_record += "\\r";
    } else {
      shown_record += c;
    }
  }
  return shown_record + "\" at " + std::to_string(at);
}

// One record, the place in it to scan from, and the token wanted. The offsets in want do not
// restart at the value: "1 -25)" is scanned from 2 and wants its integer digits at {3, 5}.
struct scan_row {
  std::string record;
  std::ptrdiff_t at;  // where the value starts
  token_view want;
};

// Each row is scanned from its start offset to the record's end, turned into a token_view and
// compared as a whole. Fields a row omits are still checked, against their defaults; "INF" leaves
// out its spans because {0, 0} is where its word starts. The enumerators are brought in inside the
// body so that short names such as nan, open and null stay out of the rest of the namespace.
TEST(NumberScan, EveryFieldOfEveryKindOfToken) {
  using enum token_kind;
  using enum number_form;
  using enum nan_tag;
  // Offsets count from the start of the record.
  const std::vector<scan_row> rows = {
      // clang-format off
      // A number up to each terminator and to the record end.
      {"4120867.977 1", 0, {.kind = number, .end = 11, .stop = 11, .valid = true, .point = true,
                            .significand = 4120867977, .integer = {0, 7}, .fraction = {8, 11}}},
      {"1 2",  0, {.kind = number, .end = 1, .stop = 1, .valid = true, .significand = 1,
                   .integer = {0, 1}, .fraction = {1, 1}}},
      {"1\t2", 0, {.kind = number, .end = 1, .stop = 1, .valid = true, .significand = 1,
                   .integer = {0, 1}, .fraction = {1, 1}}},
      {"1,2",  0, {.kind = number, .end = 1, .stop = 1, .valid = true, .significand = 1,
                   .integer = {0, 1}, .fraction = {1, 1}}},
      {"1/2",  0, {.kind = number, .end = 1, .stop = 1, .valid = true, .significand = 1,
                   .integer = {0, 1}, .fraction = {1, 1}}},
      {"1 -25)", 2, {.kind = number, .end = 5, .stop = 5, .valid = true, .negative = true,
                     .significand = 25, .integer = {3, 5}, .fraction = {5, 5}}},
      {"1",    0, {.kind = number, .end = 1, .stop = 1, .valid = true, .significand = 1,
                   .integer = {0, 1}, .fraction = {1, 1}}},
      // A point with digits on one side only.
      {".5",   0, {.kind = number, .end = 2, .stop = 2, .valid = true, .point = true,
                   .significand = 5, .integer = {0, 0}, .fraction = {1, 2}}},
      {"+.5,", 0, {.kind = number, .end = 3, .stop = 3, .valid = true, .plus = true,
                   .point = true, .significand = 5, .integer = {1, 1}, .fraction = {2, 3}}},
      {"5.",   0, {.kind = number, .end = 2, .stop = 2, .valid = true, .point = true,
                   .significand = 5, .integer = {0, 1}, .fraction = {2, 2}}},
      {"-1.5D3", 0, {.kind = number, .end = 6, .stop = 6, .valid = true, .negative = true,
                     .point = true, .exponent_mark = 'D', .exponent_digits = 1, .exponent = 3,
                     .significand = 15, .integer = {1, 2}, .fraction = {3, 4}}},

      // Digit runs shorter and longer than eight bytes, from the record's
      // start and from within it.
      {"12345678",   0, {.kind = number, .end = 8, .stop = 8, .valid = true,
                         .significand = 12345678, .integer = {0, 8}, .fraction = {8, 8}}},
      {"123456789 ", 0, {.kind = number, .end = 9, .stop = 9, .valid = true,
                         .significand = 123456789, .integer = {0, 9}, .fraction = {9, 9}}},
      {"-1234567",   0, {.kind = number, .end = 8, .stop = 8, .valid = true, .negative = true,
                         .significand = 1234567, .integer = {1, 8}, .fraction = {8, 8}}},
      {"9876543.21", 0, {.kind = number, .end = 10, .stop = 10, .valid = true, .point = true,
                         .significand = 987654321, .integer = {0, 7}, .fraction = {8, 10}}},
      {"  12345678.87654321", 2, {.kind = number, .end = 19, .stop = 19, .valid = true,
                                  .point = true, .significand = 1234567887654321,
                                  .integer = {2, 10}, .fraction = {11, 19}}},

      // Significant digits: 19 fit, a 20th makes many; leading zeros on
      // either side of the point do not count, trailing zeros do.
      {"1234567890123456789",  0, {.kind = number, .end = 19, .stop = 19, .valid = true,
                                   .significand = 1234567890123456789,
                                   .integer = {0, 19}, .fraction = {19, 19}}},
      {"12345678901234567890", 0, {.kind = number, .end = 20, .stop = 20, .valid = true,
                                   .many_digits = true,
                                   .integer = {0, 20}, .fraction = {20, 20}}},
      {"01234567890123456789", 0, {.kind = number, .end = 20, .stop = 20, .valid = true,
                                   .significand = 1234567890123456789,
                                   .integer = {0, 20}, .fraction = {20, 20}}},
      {"10000000000000000000", 0, {.kind = number, .end = 20, .stop = 20, .valid = true,
                                   .many_digits = true,
                                   .integer = {0, 20}, .fraction = {20, 20}}},
      {"1234567890.1234567891", 0, {.kind = number, .end = 21, .stop = 21, .valid = true,
                                    .point = true, .many_digits = true,
                                    .integer = {0, 10}, .fraction = {11, 21}}},
      {"000.1234567890123456789", 0, {.kind = number, .end = 23, .stop = 23, .valid = true,
                                      .point = true, .significand = 1234567890123456789,
                                      .integer = {0, 3}, .fraction = {4, 23}}},
      {"0.00000000000000000000001", 0, {.kind = number, .end = 25, .stop = 25, .valid = true,
                                        .point = true, .significand = 1,
                                        .integer = {0, 1}, .fraction = {2, 25}}},
      {"0.123456789012345678", 0, {.kind = number, .end = 20, .stop = 20, .valid = true,
                                   .point = true, .significand = 123456789012345678,
                                   .integer = {0, 1}, .fraction = {2, 20}}},
      {"0.0e999999", 0, {.kind = number, .end = 10, .stop = 10, .valid = true, .point = true,
                         .exponent_mark = 'e', .exponent_digits = 6, .exponent = 999999,
                         .significand = 0, .integer = {0, 1}, .fraction = {2, 3}}},

      // Exponents: every letter as written, with and without a sign; a bare
      // sign; a letter alone; digits up to and past the ceiling.
      {"1e5",      0, {.kind = number, .end = 3, .stop = 3, .valid = true, .exponent_mark = 'e',
                       .exponent_digits = 1, .exponent = 5, .significand = 1,
                       .integer = {0, 1}, .fraction = {1, 1}}},
      {"1E-5",     0, {.kind = number, .end = 4, .stop = 4, .valid = true, .exponent_mark = 'E',
                       .exponent_sign = '-', .exponent_digits = 1, .exponent = -5,
                       .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"1d+0",     0, {.kind = number, .end = 4, .stop = 4, .valid = true, .exponent_mark = 'd',
                       .exponent_sign = '+', .exponent_digits = 1, .exponent = 0,
                       .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"1D1234",   0, {.kind = number, .end = 6, .stop = 6, .valid = true, .exponent_mark = 'D',
                       .exponent_digits = 4, .exponent = 1234, .significand = 1,
                       .integer = {0, 1}, .fraction = {1, 1}}},
      {"1q-12345", 0, {.kind = number, .end = 8, .stop = 8, .valid = true, .exponent_mark = 'q',
                       .exponent_sign = '-', .exponent_digits = 5, .exponent = -12345,
                       .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"1Q0",      0, {.kind = number, .end = 3, .stop = 3, .valid = true, .exponent_mark = 'Q',
                       .exponent_digits = 1, .exponent = 0, .significand = 1,
                       .integer = {0, 1}, .fraction = {1, 1}}},
      {"1.0+5",    0, {.kind = number, .end = 5, .stop = 5, .valid = true, .point = true,
                       .exponent_mark = '+', .exponent_sign = '+', .exponent_digits = 1,
                       .exponent = 5, .significand = 10, .integer = {0, 1}, .fraction = {2, 3}}},
      {"1-2",      0, {.kind = number, .end = 3, .stop = 3, .valid = true, .exponent_mark = '-',
                       .exponent_sign = '-', .exponent_digits = 1, .exponent = -2,
                       .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e",       0, {.kind = number, .end = 2, .stop = 2, .valid = true, .exponent_mark = 'e',
                       .exponent_digits = 0, .exponent = 0, .significand = 1,
                       .integer = {0, 1}, .fraction = {1, 1}}},
      // 10^17 - 1 is below the ceiling; 18 digits and more reach it.
      {"1e99999999999999999", 0, {.kind = number, .end = 19, .stop = 19, .valid = true,
                                  .exponent_mark = 'e', .exponent_digits = 17,
                                  .exponent = 99999999999999999, .significand = 1,
                                  .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e999999999999999999", 0, {.kind = number, .end = 20, .stop = 20, .valid = true,
                                   .exponent_mark = 'e', .exponent_digits = 18,
                                   .exponent = ceiling, .significand = 1,
                                   .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e-1234567890123456789", 0, {.kind = number, .end = 22, .stop = 22, .valid = true,
                                     .exponent_mark = 'e', .exponent_sign = '-',
                                     .exponent_digits = 19, .exponent = -ceiling,
                                     .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"-0e99999999999999999999", 0, {.kind = number, .end = 23, .stop = 23, .valid = true,
                                      .negative = true, .exponent_mark = 'e',
                                      .exponent_digits = 20, .exponent = ceiling,
                                      .significand = 0, .integer = {1, 2}, .fraction = {2, 2}}},
      // Many digits of a small value: the value saturates, not the count.
      {"1E-0000000000000000000012", 0, {.kind = number, .end = 25, .stop = 25, .valid = true,
                                        .exponent_mark = 'E', .exponent_sign = '-',
                                        .exponent_digits = 22, .exponent = -12,
                                        .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},

      // The words, in either case and with either sign; their spans are
      // empty at the first letter.
      {"INF",       0, {.kind = number, .end = 3, .stop = 3, .valid = true, .form = infinity}},
      {"inf",       0, {.kind = number, .end = 3, .stop = 3, .valid = true, .form = infinity}},
      {"INFINITY",  0, {.kind = number, .end = 8, .stop = 8, .valid = true, .form = infinity}},
      {"-Infinity", 0, {.kind = number, .end = 9, .stop = 9, .valid = true, .form = infinity,
                        .negative = true, .integer = {1, 1}, .fraction = {1, 1}}},
      {"-inf)",     0, {.kind = number, .end = 4, .stop = 4, .valid = true, .form = infinity,
                        .negative = true, .integer = {1, 1}, .fraction = {1, 1}}},
      {"+NaN",      0, {.kind = number, .end = 4, .stop = 4, .valid = true, .form = nan,
                        .plus = true, .integer = {1, 1}, .fraction = {1, 1}}},
      {"nan",       0, {.kind = number, .end = 3, .stop = 3, .valid = true, .form = nan}},
      // A closed tag: the text takes in its ')', and the list goes on from it.
      {"NaN(a_1)",  0, {.kind = number, .end = 7, .stop = 8, .valid = true, .form = nan,
                        .tag = closed}},
      {"NaN(a) 1",  0, {.kind = number, .end = 5, .stop = 6, .valid = true, .form = nan,
                        .tag = closed}},
      {"NaN()",     0, {.kind = number, .end = 4, .stop = 5, .valid = true, .form = nan,
                        .tag = closed}},
      {"NaN(a_1)b", 0, {.kind = number, .end = 7, .stop = 8, .valid = true, .form = nan,
                        .tag = closed}},
      // Words cut by the record end, or going on past their letters.
      {"NaN(",      0, {.kind = refused_number, .end = 4, .stop = 4, .form = nan, .tag = open}},
      {"NaN(ab",    0, {.kind = refused_number, .end = 6, .stop = 6, .form = nan, .tag = open}},
      {"Na",        0, {.kind = refused_number, .end = 2, .stop = 2, .form = nan}},
      {"I",         0, {.kind = refused_number, .end = 1, .stop = 1, .form = infinity}},
      {"INFIN",     0, {.kind = refused_number, .end = 5, .stop = 5, .form = infinity}},
      {"Inlet",     0, {.kind = refused_number, .end = 5, .stop = 2, .form = infinity}},
      {"INFx",      0, {.kind = refused_number, .end = 4, .stop = 3, .valid = true,
                        .form = infinity}},
      {"INFINITYX", 0, {.kind = refused_number, .end = 9, .stop = 8, .valid = true,
                        .form = infinity}},
      // A broken tag: the text runs on to the next terminator, here its ')'.
      {"NaN(a-1)",  0, {.kind = refused_number, .end = 7, .stop = 5, .form = nan, .tag = open}},
      {"NaN(a b",   0, {.kind = refused_number, .end = 5, .stop = 5, .form = nan, .tag = open}},

      // Texts the list takes up to a terminator and the grammar stops short of.
      {"1-2-3", 0, {.kind = refused_number, .end = 5, .stop = 3, .valid = true,
                    .exponent_mark = '-', .exponent_sign = '-', .exponent_digits = 1,
                    .exponent = -2, .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e5.3", 0, {.kind = refused_number, .end = 5, .stop = 3, .valid = true,
                    .exponent_mark = 'e', .exponent_digits = 1, .exponent = 5,
                    .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},
      // The list allows a letter after a bare-sign exponent; the grammar does not.
      {"1+3E2", 0, {.kind = refused_number, .end = 5, .stop = 3, .valid = true,
                    .exponent_mark = '+', .exponent_sign = '+', .exponent_digits = 1,
                    .exponent = 3, .significand = 1, .integer = {0, 1}, .fraction = {1, 1}}},

      // Repeat counts: `end` at the asterisk, whatever the grammar made of
      // the text before it.
      {"12*4",  0, {.kind = repeat_count, .end = 2, .stop = 2, .valid = true,
                    .significand = 12, .integer = {0, 2}, .fraction = {2, 2}}},
      {"+5*",   0, {.kind = repeat_count, .end = 2, .stop = 2, .valid = true, .plus = true,
                    .significand = 5, .integer = {1, 2}, .fraction = {2, 2}}},
      {"-0*5",  0, {.kind = repeat_count, .end = 2, .stop = 2, .valid = true, .negative = true,
                    .significand = 0, .integer = {1, 2}, .fraction = {2, 2}}},
      {"1.5*2", 0, {.kind = repeat_count, .end = 3, .stop = 3, .valid = true, .point = true,
                    .significand = 15, .integer = {0, 1}, .fraction = {2, 3}}},
      {"1e*",   0, {.kind = repeat_count, .end = 2, .stop = 2, .valid = true,
                    .exponent_mark = 'e', .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"5-3*2", 0, {.kind = repeat_count, .end = 3, .stop = 3, .valid = true,
                    .exponent_mark = '-', .exponent_sign = '-', .exponent_digits = 1,
                    .exponent = -3, .significand = 5, .integer = {0, 1}, .fraction = {1, 1}}},
      {"0000000000000000000000005*3", 0, {.kind = repeat_count, .end = 25, .stop = 25,
                                          .valid = true, .significand = 5,
                                          .integer = {0, 25}, .fraction = {25, 25}}},

      // Broken texts: `end` at the byte that breaks the list's rules, or at
      // the record end when the text stops before its number is whole.
      {"1.2.3", 0, {.kind = broken, .end = 3, .stop = 3, .valid = true, .point = true,
                    .significand = 12, .integer = {0, 1}, .fraction = {2, 3}}},
      {"12abc", 0, {.kind = broken, .end = 2, .stop = 2, .valid = true, .significand = 12,
                    .integer = {0, 2}, .fraction = {2, 2}}},
      {"2NaN",  0, {.kind = broken, .end = 1, .stop = 1, .valid = true, .significand = 2,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e5e6", 0, {.kind = broken, .end = 3, .stop = 3, .valid = true, .exponent_mark = 'e',
                    .exponent_digits = 1, .exponent = 5, .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"+",     0, {.kind = broken, .end = 1, .stop = 1, .plus = true,
                    .integer = {1, 1}, .fraction = {1, 1}}},
      {"-",     0, {.kind = broken, .end = 1, .stop = 1, .negative = true,
                    .integer = {1, 1}, .fraction = {1, 1}}},
      {"+-1",   0, {.kind = broken, .end = 1, .stop = 1, .plus = true,
                    .integer = {1, 1}, .fraction = {1, 1}}},
      {".",     0, {.kind = broken, .end = 1, .stop = 1, .point = true,
                    .integer = {0, 0}, .fraction = {1, 1}}},
      {"1+",    0, {.kind = broken, .end = 2, .stop = 2, .exponent_mark = '+',
                    .exponent_sign = '+', .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1+-2",  0, {.kind = broken, .end = 2, .stop = 2, .exponent_mark = '+',
                    .exponent_sign = '+', .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      // "1e+" is a whole number, but a list value cannot end on a sign.
      {"1e+",   0, {.kind = broken, .end = 3, .stop = 3, .valid = true, .exponent_mark = 'e',
                    .exponent_sign = '+', .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1e+*",  0, {.kind = broken, .end = 3, .stop = 3, .valid = true, .exponent_mark = 'e',
                    .exponent_sign = '+', .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      // Separators the list does not know, and a carriage return, which is
      // not a terminator.
      {"1;2",   0, {.kind = broken, .end = 1, .stop = 1, .valid = true, .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1:2",   0, {.kind = broken, .end = 1, .stop = 1, .valid = true, .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1|2",   0, {.kind = broken, .end = 1, .stop = 1, .valid = true, .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"1\r2",  0, {.kind = broken, .end = 1, .stop = 1, .valid = true, .significand = 1,
                    .integer = {0, 1}, .fraction = {1, 1}}},
      {"e5",    0, {.kind = broken, .end = 0, .stop = 0}},
      {"*5",    0, {.kind = broken, .end = 0, .stop = 0}},
      {"+T",    0, {.kind = broken, .end = 1, .stop = 1, .plus = true,
                    .integer = {1, 1}, .fraction = {1, 1}}},

      // The values of one byte.
      {",",       0, {.kind = null, .end = 1, .stop = 0}},
      {"1,,2",    2, {.kind = null, .end = 3, .stop = 2, .integer = {2, 2}, .fraction = {2, 2}}},
      {"/",       0, {.kind = slash, .end = 1, .stop = 0}},
      {"(",       0, {.kind = pair_open, .end = 1, .stop = 0}},
      {")",       0, {.kind = pair_close, .end = 1, .stop = 0}},
      {"'",       0, {.kind = character, .end = 1, .stop = 0}},
      {"\"",      0, {.kind = character, .end = 1, .stop = 0}},
      {"T",       0, {.kind = logical, .end = 1, .stop = 0}},
      {"f",       0, {.kind = logical, .end = 1, .stop = 0}},
      {".T",      0, {.kind = logical, .end = 1, .stop = 0}},
      {".false.", 0, {.kind = logical, .end = 1, .stop = 0}},
      // clang-format on
  };
  // The checks in this loop are EXPECTs, so a failing row is reported and the rows after it still
  // run.
  for (const scan_row& row : rows) {
    SCOPED_TRACE(traced(row.record, row.at));
    // The token's pointers refer to these bytes, so the copy has to stay alive until view_of has
    // turned them into offsets. A std::string's own buffer holds a null after its last character,
    // which could hide a scan that reads past the end.
    const std::unique_ptr<char[]> record = test_support::exact_copy(row.record);
    const char* const first = record.get() + row.at;
    // The second argument is the end of the record, not of the value. The scan has to find the
    // value's end itself, and for "1,,2" from offset 2 it sees the second comma with the 2 still
    // behind it.
    const number_token token = scan_token(first, record.get() + row.record.size());
    // Checked on its own because token_view has no field for the token's first pointer.
    EXPECT_EQ(token.first, first);
    const token_view got = view_of(token, record.get());
    // The views are compared inside EXPECT_TRUE so that the message is the list of differing
    // fields; EXPECT_EQ would print a type it has no printer for as raw bytes. The differences are
    // worked out only when the check fails.
    EXPECT_TRUE(got == row.want) << differences(row.want, got);
  }
}

// Comparing bits instead of doubles lets a NaN equal itself and tells -0 from +0. The rows for
// "-nan" and "-0" need this, as == fails on the first and would accept the wrong sign on the
// second.
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// A record to scan from an offset, with the number spelled for strtod. The reason in why goes into
// the failure trace, where it says which case broke.
struct conversion_row {
  std::string record;
  std::ptrdiff_t at;
  const char* oracle;  // the same number as strtod reads it
  const char* why;
};

using NumberScanConversion = test_support::run_fp_mode_test;

// Each row's value is a number to the list. Its conversions agree with each
// other and with glibc's strtod, which rounds correctly and, in the C locale
// the tests run in, reads the point; it knows no D or Q, no bare-sign
// exponent and no letter without digits, so those rows give it the same
// number written its way. strtod's NaN of "-nan" is the one this system
// gives every NaN not written with a plus sign. The conversion of the text
// from the value to the record end stops where the scan stopped.
TEST_F(NumberScanConversion, ScannedNumbersConvertAsTheirTexts) {
  // A decimal row's value is its significand times ten to the exponent less the count of fraction
  // digits. "1.0+5" is 10 times 10^(5-1), or 100000, and "-2.5D-3" is -25 times 10^(-3-1), or
  // -0.0025. 10^22 is exact in a double and 10^23 is not, hence the neighbouring rows.
  // 9007199254740993 lies midway between two doubles and rounds to 9007199254740992.
  const std::vector<conversion_row> rows = {
      {"4120867.977 1", 0, "4120867.977", "a coordinate followed by the next"},
      {"1 -25)", 2, "-25", "inside the record, before a ')'"},
      {"+.5,", 0, "+.5", "plus sign and no integer digits"},
      {"1.0+5 ", 0, "1.0e+5", "bare-sign exponent"},
      {"-2.5D-3\t", 0, "-2.5e-3", "letter D"},
      {"1q22", 0, "1e22", "the largest exact power of ten"},
      {"1Q23", 0, "1e23", "past it: the exact path"},
      {"1e", 0, "1", "a letter without digits is exponent 0"},
      {"9007199254740993", 0, "9007199254740993", "2^53 + 1, halfway, ties to even"},
      {"12345678901234567890", 0, "12345678901234567890", "many digits"},
      {"1234567890.123456789", 0, "1234567890.123456789", "19 digits across the point"},
      {"0.00000000000000000000001", 0, "0.00000000000000000000001", "scale -23"},
      {"4.9406564584124654e-324", 0, "4.9406564584124654e-324", "the smallest subnormal"},
      {"-0e99999999999999999999", 0, "-0", "zero of a saturated exponent keeps its sign"},
      {"1e-99999999999999999999", 0, "1e-99999999999999999999", "underflow to zero"},
      {"1e99999999999999999999", 0, "1e99999999999999999999", "overflow"},
      {"-Infinity)", 0, "-inf", "a word before a ')'"},
      {"+nan ", 0, "nan", "a NaN written with a plus sign"},
      {"NaN(a_1)b", 0, "-nan", "the closed tag is the whole number, the b is not"},
  };
  for (const conversion_row& row : rows) {
    SCOPED_TRACE(traced(row.record, row.at) + ": " + row.why);
    const std::unique_ptr<char[]> record = test_support::exact_copy(row.record);
    const char* const first = record.get() + row.at;
    const char* const last = record.get() + row.record.size();
    const number_token token = scan_token(first, last);
    // An ASSERT, because the conversions below are meant for number tokens; a failure ends the
    // whole test, later rows included. Texts of any other kind, such as "INFx", belong in the
    // first table.
    ASSERT_EQ(token.kind, token_kind::number);

    // strtod sets errno on a range error but never clears it. Without this reset the ERANGE of the
    // overflow row would carry over to "-Infinity)", whose infinite value would then be taken for
    // an overflow.
    errno = 0;
    // The oracle's end is not asked for, as its spelling may differ in length from the scanned
    // text: "1e" is one byte longer than its oracle "1". The ends are checked against token.stop
    // instead.
    const double expected = std::strtod(row.oracle, nullptr);
    // Both conditions are needed. ERANGE alone also reports underflow, as for
    // 1e-99999999999999999999, where ok is wanted; an infinite value alone also comes from the
    // written word "-inf", which is no overflow.
    const decimal_status status =
        errno == ERANGE && std::isinf(expected) ? decimal_status::overflow : decimal_status::ok;

    const decimal_result exact = exact_conversion(token);
    // EXPECT_EQ prints the two bit patterns in decimal, so the message adds the result in
    // hexadecimal, where sign, exponent and fraction are easier to pick out.
    EXPECT_EQ(bits_of(exact.value), bits_of(expected)) << std::hex << bits_of(exact.value);
    EXPECT_EQ(exact.status, status);
    // Measured against stop and not end, since the two differ for a closed tag: "NaN(a_1)b"
    // converts up to offset 8 while its end is 7.
    EXPECT_EQ(exact.end, token.stop);

    // The length of the number alone, its sign included. Measuring to end instead would cut the
    // closing parenthesis from "NaN(a_1)" and leave the tag open.
    const auto length = static_cast<std::size_t>(token.stop - first);
    // Converts again from the bare text, without the token, so that the two routes to a double
    // must agree on value, status and end.
    const decimal_result text = decimal_to_double(first, length);
    EXPECT_EQ(bits_of(text.value), bits_of(expected)) << std::hex << bits_of(text.value);
    EXPECT_EQ(text.status, status);
    EXPECT_EQ(text.end, token.stop);

    double fast = 0;
    // A false return is not a failure: the row then makes no demand on the fast route. When it
    // does give a value, that value must match the exact one bit for bit.
    if (fast_conversion(token, fast)) {
      EXPECT_EQ(bits_of(fast), bits_of(exact.value)) << "fast";
    }

    // Converts everything up to the record's end, to show that bytes after the number do not move
    // the place where reading stops. For "1 -25)" from offset 2 that place is the closing
    // parenthesis.
    const decimal_result rest = decimal_to_double(first, static_cast<std::size_t>(last - first));
    EXPECT_EQ(rest.end, token.stop);
    // With bytes left over, the text as a whole is not a number, so the status must be invalid
    // though the end is right. When nothing is left over, this call repeats the one for text,
    // whose status was already checked.
    if (token.stop != last) {
      EXPECT_EQ(rest.status, decimal_status::invalid);
    }
  }
}

// The word-at-a-time digit run against std::from_chars on the same digits:
// every run length from 0 to 12 (past one word), followed by every byte that
// can stop it, at every place in a text long enough for the word and at its
// end, where the run is read byte by byte.
TEST(NumberScan, DigitRunsOfEveryLengthBeforeEveryByteGiveTheDigitsValue) {
  // A fixed seed makes each run of the test draw the same digits, so a failure can be repeated.
  std::uint64_t state = 12345;
  const auto next_digit = [&state] {
    // The product is meant to wrap; for an unsigned 64-bit integer that is well defined and
    // amounts to reduction modulo 2^64.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The digit comes from the upper bits because the low bits of a generator with a power-of-two
    // modulus repeat after short cycles. Zeros can be drawn, so some runs begin with them.
    return static_cast<char>('0' + (state >> 33) % 10);
  };
  for (int length = 0; length <= 12; ++length) {
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    // Leaving out the ten digits gives 246 stop bytes, and with 13 lengths and two tails 6396 runs
    // are checked.
    for (int stop = 0; stop < 256; ++stop) {
      const char stop_byte = static_cast<char>(stop);
      // A digit would extend the run instead of stopping it. Bytes from 128 up may be negative as
      // char, and they still fall outside this range.
      if (stop_byte >= '0' && stop_byte <= '9') continue;
      std::string digits;
      for (int i = 0; i < length; ++i)
        digits += next_digit();
      // The first tail is eight bytes, so a full eight remain at the stop byte even when the run
      // is empty. Its nines are digits on purpose: a run that missed the stop byte would swallow
      // them and get both end and value wrong. The empty tail puts the run against the end of the
      // text, and the stop byte then does not occur at all.
      for (const std::string& tail : {std::string(1, stop_byte) + "9999999", std::string()}) {
        const std::string text = digits + tail;
        // With length 0 and the empty tail there are no bytes, so start and last are equal;
        // digit_run must then return that same pointer and leave value as it was.
        const std::unique_ptr<char[]> bytes = test_support::exact_copy(text);
        const char* const last = bytes.get() + text.size();
        // digit_run appends to the value it is given, so 7 followed by the digits 123 must become
        // 7123. Starting from zero would hide a run that forgot to scale up the earlier digits.
        std::uint64_t value = 7;  // what came before the run
        const char* const end = scan_detail::digit_run(bytes.get(), last, value);
        // The stop byte is printed as a number because many of the values have no visible
        // character.
        SCOPED_TRACE("digits '" + digits + "' then byte " + std::to_string(stop) +
                     (tail.empty() ? " at the end" : ""));
        EXPECT_EQ(end - bytes.get(), length);
        std::uint64_t expected = 0;
        // An empty run holds no number for from_chars to read, so expected keeps its 0.
        if (length > 0) std::from_chars(digits.data(), digits.data() + length, expected);
        std::uint64_t scale = 1;
        for (int i = 0; i < length; ++i)
          scale *= 10;
        // Scale is 10 to the run's length, which moves the leading 7 past the new digits: for 123
        // it is 7 * 1000 + 123. The largest case, twelve digits, stays below 8 * 10^12, far from
        // overflowing 64 bits; much longer runs would need that checked again.
        EXPECT_EQ(value, 7 * scale + expected);
      }
    }
  }
}

}  // namespace
}  // namespace records
