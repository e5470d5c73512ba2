// SPDX-License-Identifier: Apache-2.0
#include "records/decimal.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/exact_copy.h"
#include "support/fp_env.h"

namespace records {
namespace {

// Converts decimal texts with decimal_to_double and compares the bits of the value, the status and
// the stop offset with tables of literal expectations. Most tests hand their table to
// expect_conversions, which runs a copy of each text through the converter. The NaN tag test calls
// the converter itself, because its texts must have further bytes right behind them. The fixture
// sets the floating-point mode, and the first test checks that a subnormal operand really yields
// zero there, so the subnormal rows are known to run under that mode.
constexpr std::uint64_t plus_infinity = 0x7FF0000000000000;
constexpr std::uint64_t minus_infinity = 0xFFF0000000000000;
// Differs from unsigned_nan in the top bit alone, so the NaN rows can tell whether a written plus
// sign had its effect.
constexpr std::uint64_t signed_nan = 0xFFF8000000000000;
constexpr std::uint64_t unsigned_nan = 0x7FF8000000000000;
constexpr std::uint64_t minus_zero = 0x8000000000000000;
// Exponent field 0x7FE with every fraction bit set; one more in the pattern is plus_infinity. The
// overflow rows therefore probe the step between two adjacent patterns.
constexpr std::uint64_t largest_finite = 0x7FEFFFFFFFFFFFFF;
// Adjacent to smallest_normal as well: (2^52 - 1) * 2^-1074 against 2^52 * 2^-1074. Their
// midpoint, (2^53 - 1) * 2^-1075, is the long tie used in the rounding test.
constexpr std::uint64_t largest_subnormal = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t smallest_normal = 0x0010000000000000;

constexpr decimal_status ok = decimal_status::ok;
constexpr decimal_status invalid = decimal_status::invalid;
constexpr decimal_status overflow = decimal_status::overflow;

// Results are compared as integers because a comparison of doubles would call -0 equal to +0, a
// NaN unequal to itself, and, with denormals-are-zero, a subnormal equal to zero.
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// Lets a status mismatch print words instead of numbers. With no default label, a compiler that
// checks switches over enums can point out an enumerator added later.
const char* name_of(decimal_status status) {
  switch (status) {
    case decimal_status::ok: return "ok";
    case decimal_status::invalid: return "invalid";
    case decimal_status::overflow: return "overflow";
  }
  return "?";
}

// Where a conversion stops when it takes the whole text.
constexpr std::size_t whole_text = static_cast<std::size_t>(-1);

// One row of a table, filled by position. A row that leaves out the last field expects the
// conversion to take the whole text; the invalid rows give their offset explicitly, even where it
// equals the text's length.
struct conversion_case {
  std::string text;
  std::uint64_t bits;
  decimal_status status;
  const char* why;
  std::size_t end = whole_text;  // offset of the byte the conversion stopped at
};

// The text, shortened for traces when it is thousands of digits long.
std::string traced(const std::string& text) {
  // Up to 80 bytes pass unchanged. Beyond that the first 40 and last 30 remain, so that the
  // exponent at the end stays visible: "1", 2000 sevens and "E-2000" end in "E-2000 (2007 bytes)".
  if (text.size() <= 80) return text;
  return text.substr(0, 40) + "..." + text.substr(text.size() - 30) + " (" +
         std::to_string(text.size()) + " bytes)";
}

// Checks value, status and end for each row, invalid rows included, since the value returned with
// a failure is part of what is tested. EXPECT rather than ASSERT lets the remaining rows run after
// a mismatch.
void expect_conversions(const std::vector<conversion_case>& cases) {
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(traced(c.text) + ": " + c.why);
    // Must live until the end of the iteration: result.end is compared with this buffer's start
    // below.
    const std::unique_ptr<char[]> text = test_support::exact_copy(c.text);
    const decimal_result result = decimal_to_double(text.get(), c.text.size());
    EXPECT_EQ(bits_of(result.value), c.bits) << std::hex << "expected " << c.bits;
    EXPECT_STREQ(name_of(result.status), name_of(c.status));
    // Resolves the sentinel, so "1.5" without an offset expects 3. Zero could not serve as the
    // sentinel, because "e5" and the empty text really stop at offset 0.
    const std::size_t end = c.end == whole_text ? c.text.size() : c.end;
    EXPECT_EQ(result.end - text.get(), static_cast<std::ptrdiff_t>(end)) << "end";
  }
}

// The string constructor takes the count first. Both arguments are integral, so swapping them
// would still compile and build a different string.
std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// The decimal digits of m * 5^1075, so that "<digits>e-1075" is exactly
// m * 2^-1075: odd m gives a midpoint between two neighbouring doubles, with
// as many significant digits as such a midpoint can have (about 767).
std::string digits_of_times_five_to_1075(std::uint64_t m) {
  // Least significant digit first, so a carry out of the top digit is a cheap append at the back.
  std::vector<int> little_endian;
  for (; m != 0; m /= 10)
    little_endian.push_back(static_cast<int>(m % 10));
  // Multiplying by 5^1075 and scaling by 10^-1075 leaves 2^-1075, which is why the callers'
  // exponents start from -1075.
  for (int i = 0; i < 1075; ++i) {
    int carry = 0;
    // The carry never exceeds 4, as 9 * 5 + 4 = 49, so one append after the loop is enough. For
    // 12, stored as 2, 1: 2 * 5 = 10 leaves 0 and carries 1, then 1 * 5 + 1 = 6, giving 0, 6,
    // which is 60.
    for (int& digit : little_endian) {
      const int product = digit * 5 + carry;
      digit = product % 10;
      carry = product / 10;
    }
    if (carry != 0) little_endian.push_back(carry);
  }
  std::string digits;
  for (auto it = little_endian.rbegin(); it != little_endian.rend(); ++it) {
    digits += static_cast<char>('0' + *it);
  }
  return digits;
}

using DecimalToDouble = test_support::run_fp_mode_test;

TEST_F(DecimalToDouble, RunsUnderTheRunsFlushMode) {
  // Without denormals-are-zero the subnormal cases below would prove less.
  volatile double smallest_subnormal = std::bit_cast<double>(std::uint64_t{1});
  // Both operands are volatile so that the product is computed at run time, in the mode under
  // test. Folded by the compiler, it would keep the bit pattern 1.
  volatile double one = 1.0;
  EXPECT_EQ(bits_of(smallest_subnormal * one), 0u);
}

// Expected bits come mostly from the compiler's reading of a C++ literal of the same value, which
// keeps them independent of the converter. The zero rows use exponents that would overflow with
// any nonzero digit.
TEST_F(DecimalToDouble, PlainFormsGiveTheirNearestDouble) {
  expect_conversions({
      {"1.5", bits_of(1.5), ok, "exact"},
      {"0.1", bits_of(0.1), ok, "rounded"},
      {"123", bits_of(123.0), ok, "integer"},
      {".5", bits_of(0.5), ok, "no digit before the point"},
      {"5.", bits_of(5.0), ok, "no digit after the point"},
      {"+5", bits_of(5.0), ok, "plus sign, which from_chars alone refuses"},
      {"-4123.75", bits_of(-4123.75), ok, "minus sign"},
      {"1.e5", bits_of(1e5), ok, "point then exponent"},
      {"1.d-3", bits_of(1e-3), ok, "letter D with a sign"},
      {"-0", minus_zero, ok, "negative zero keeps its sign"},
      {"-0.0E5", minus_zero, ok, "negative zero with an exponent"},
      {"0E400", 0, ok, "zero whatever the exponent"},
      {"-0E4294967297", minus_zero, ok, "zero whatever the exponent"},
      {"000123.4500", bits_of(123.45), ok, "leading and trailing zeros"},
  });
}

// After a letter the digits may be missing and the exponent is then 0; after a bare sign they are
// required, which is why "1+" stands among the malformed numbers instead.
TEST_F(DecimalToDouble, ExponentFormsAndLetters) {
  expect_conversions({
      {"1.0+5", bits_of(100000.0), ok, "a sign alone starts the exponent"},
      {"1.0-5", bits_of(0.00001), ok, "a sign alone starts the exponent"},
      {"1+2", bits_of(100.0), ok, "bare sign after an integer"},
      {"1e", bits_of(1.0), ok, "letter without digits is exponent 0"},
      {"1e+", bits_of(1.0), ok, "letter and sign without digits is exponent 0"},
      {"2.5D-", bits_of(2.5), ok, "letter and sign without digits is exponent 0"},
      {"1D3", bits_of(1000.0), ok, "D"},
      {"1d3", bits_of(1000.0), ok, "d"},
      {"1Q3", bits_of(1000.0), ok, "Q"},
      {"1q3", bits_of(1000.0), ok, "q"},
      {"1E3", bits_of(1000.0), ok, "E"},
      {"1e+0003", bits_of(1000.0), ok, "exponent with leading zeros"},
  });
}

// The end is the offset of the first byte that cannot continue the number, or the text's length
// when the text runs out. In "1.5+3E2" the exponent +3 is read first, so the E at offset 5 is the
// offender.
TEST_F(DecimalToDouble, MalformedNumbersAreInvalidWithPlusZero) {
  expect_conversions({
      {"1-2-3", 0, invalid, "a sign after the exponent's digits", 3},
      {"-1-2-3", 0, invalid, "+0 even after a minus sign", 4},
      {"1E5.5", 0, invalid, "a point in the exponent", 3},
      {"1+5.5", 0, invalid, "a point in the bare-sign exponent", 3},
      {"1e5+3", 0, invalid, "a second exponent", 3},
      {"1.5+3E2", 0, invalid, "a letter after a bare-sign exponent", 5},
      {"1e+-3", 0, invalid, "two signs in the exponent", 3},
      {"1+", 0, invalid, "a bare sign needs digits: the text ends first", 2},
      {"1.2.3", 0, invalid, "two points", 3},
      {".", 0, invalid, "no digit: the text ends first", 1},
      {"-", 0, invalid, "no digit: the text ends first", 1},
      {"+-1", 0, invalid, "sign after sign", 1},
      {"e5", 0, invalid, "no digit before the letter", 0},
      {"1x", 0, invalid, "a stray letter", 1},
      {"1 ", 0, invalid, "a trailing blank", 1},
      {"", 0, invalid, "no text at all", 0},
  });
}

TEST_F(DecimalToDouble, InfinityWords) {
  expect_conversions({
      {"INF", plus_infinity, ok, ""},
      {"inf", plus_infinity, ok, ""},
      {"Infinity", plus_infinity, ok, ""},
      {"INFINITY", plus_infinity, ok, ""},
      {"+Inf", plus_infinity, ok, ""},
      {"-INF", minus_infinity, ok, ""},
      {"-infinity", minus_infinity, ok, ""},
      {"INFx", plus_infinity, invalid, "INF followed by a letter other than I", 3},
      {"-INF5", minus_infinity, invalid, "INF followed by a digit keeps the sign", 4},
      {"INFINITYX", plus_infinity, invalid, "INFINITY followed by more", 8},
      {"INFIN", 0, invalid, "a cut INFINITY", 5},
      {"Infinit", 0, invalid, "a cut INFINITY", 7},
      {"-INFI", 0, invalid, "a cut INFINITY gives +0 whatever the sign", 5},
      {"INFIX", 0, invalid, "a broken INFINITY", 4},
      {"Inlet", 0, invalid, "a word that is not INF", 2},
      {"I", 0, invalid, "a lone I", 1},
      {"IN", 0, invalid, "a cut INF", 2},
  });
}

// Unlike a cut INFINITY, a failure after the three letters still returns the NaN, with the sign it
// would have had. Only a word that breaks off earlier, such as "Name", gives +0.
TEST_F(DecimalToDouble, NanWords) {
  expect_conversions({
      {"NaN", signed_nan, ok, "the default NaN carries the sign bit"},
      {"nan", signed_nan, ok, ""},
      {"-NaN", signed_nan, ok, ""},
      {"+NaN", unsigned_nan, ok, "only a written plus sign clears it"},
      {"NaN(12)", signed_nan, ok, "tag of digits"},
      {"NaN(a_b)", signed_nan, ok, "tag of letters and an underscore"},
      {"+nan(X9)", unsigned_nan, ok, "tag after a plus sign"},
      {"NaN()", signed_nan, ok, "empty tag"},
      {"NaNx", signed_nan, invalid, "NAN followed by a letter", 3},
      {"+NaNx", unsigned_nan, invalid, "the invalid NaN keeps the plus sign", 4},
      {"NaN(a-b)", signed_nan, invalid, "a minus inside the tag", 5},
      {"NaN(ab", signed_nan, invalid, "no closing parenthesis in the text", 6},
      {"NaN(ab)c", signed_nan, invalid, "text after the tag", 7},
      {"NaN(", signed_nan, invalid, "open tag at the end", 4},
      {"NaN(a)(b)", signed_nan, invalid, "a second tag", 6},
      {"Name", 0, invalid, "a word that is not NAN", 2},
      {"N", 0, invalid, "a lone N", 1},
  });
}

// The text given to the conversion ends at `$`; the rest of the row is the
// record the text came from. The caller decides where a number's text ends,
// a NaN tag's parentheses included, and nothing past the text is read: a
// parenthesis after the `$` does not close the tag of a text cut before it.
TEST_F(DecimalToDouble, NanTagIsReadFromTheTextAlone) {
  // The end is counted in the text without the `$`, so it can never exceed the position of that
  // mark.
  struct row {
    const char* record;
    decimal_status status;
    std::ptrdiff_t end;
    const char* why;
  };
  const row rows[] = {
      {"NaN(12)$ 1 2", ok, 7, "the text takes in the tag's parenthesis"},
      {"NaN(a_b)$", ok, 8, "the parenthesis is the text's last byte"},
      {"NaN(12$) 1 2", invalid, 6, "the text ends before its tag closes"},
      {"NaN(12$ 1)", invalid, 6, "the text ends before its tag closes"},
      {"NaN(1$2)", invalid, 5, "the tag does not run on past the text"},
      {"NaN$(12)", ok, 3, "the text alone is the word"},
      {"NaN(1)$)", ok, 6, "closed inside the text; what follows is not looked at"},
      {"-NaN(1)$)", ok, 7, "after a sign"},
      {"NaN($)", invalid, 4, "an open tag is cut by the end of the text"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.record) + ": " + r.why);
    std::string record = r.record;
    // Every row needs a `$`: without one, find returns npos and erase throws. Its position is the
    // text's length, and erasing it moves the rest of the record directly behind the text.
    // "NaN(12$) 1 2" gives length 6 with the parenthesis at offset 6, where a read past the end
    // would find it and wrongly close the tag.
    const std::size_t length = record.find('$');
    record.erase(length, 1);
    const decimal_result result = decimal_to_double(record.data(), length);
    // Holds for invalid rows too. No row has a plus sign; one that did would need unsigned_nan
    // here.
    EXPECT_EQ(bits_of(result.value), signed_nan);
    EXPECT_STREQ(name_of(result.status), name_of(r.status));
    EXPECT_EQ(result.end - record.data(), r.end) << "end";
  }
}

// Too large a value has its own status, while too small a value is ok with a signed zero. The huge
// exponents are chosen to expose wrapping: 4294967297 is 2^32 + 1, so cut to 32 bits 1E4294967297
// would read as 10. The long rows place the magnitude in the digits instead, so neither the
// exponent nor the digit count alone can decide: 2 with 320 zeros and E-12 is 2E308.
TEST_F(DecimalToDouble, EndsOfTheRange) {
  expect_conversions({
      {"1.7976931348623157e308", largest_finite, ok, "the largest double"},
      {"1.7976931348623158e308", largest_finite, ok, "below the overflow threshold"},
      {"1.7976931348623159e308", plus_infinity, overflow, "above the overflow threshold"},
      {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946"
       "649017977587207096330286416692887910946555547851940402630657488671505820681908902000"
       "708383676273854845817711531764475730270069855571366959622842914819860834936475292719"
       "074168444365510704342711559699508093042880177904174497791.9999999999999999999",
       largest_finite, ok, "just below the threshold 2^1024 - 2^970, in full"},
      {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946"
       "649017977587207096330286416692887910946555547851940402630657488671505820681908902000"
       "708383676273854845817711531764475730270069855571366959622842914819860834936475292719"
       "074168444365510704342711559699508093042880177904174497792",
       plus_infinity, overflow, "the threshold itself rounds to even, which is beyond"},
      {"1e309", plus_infinity, overflow, ""},
      {"-1e309", minus_infinity, overflow, "overflow keeps the sign"},
      {"1E4294967297", plus_infinity, overflow, "an exponent beyond 32 bits does not wrap"},
      {"1E18446744073709551617", plus_infinity, overflow, "nor beyond 64 bits"},
      {"1" + repeated('0', 40) + "E+99999999999999999999999999", plus_infinity, overflow,
       "a saturated exponent"},
      {"2" + repeated('0', 320) + "E-12", plus_infinity, overflow, "2E308 written with 321 digits"},
      {"2.2250738585072011e-308", largest_subnormal, ok, "the largest subnormal"},
      {"2.2250738585072014e-308", smallest_normal, ok, "the smallest normal"},
      {"4.9406564584124654e-324", 1, ok, "the smallest subnormal"},
      {"3E-324", 1, ok, "rounds up to the smallest subnormal"},
      {"2.4703282292062328e-324", 1, ok, "just above half the smallest subnormal"},
      {"2.4703282292062327e-324", 0, ok, "just below half the smallest subnormal"},
      {"-2.4703282292062327e-324", minus_zero, ok, "underflow keeps the sign"},
      {"1e-320", 0x7E8, ok, "a subnormal under denormals-are-zero"},
      {"-1e-320", 0x80000000000007E8, ok, "a negative subnormal"},
      {"1e-400", 0, ok, "far below the range"},
      {"1E-2147483649", 0, ok, "an exponent beyond 32 bits does not wrap"},
      {"-1E-324", minus_zero, ok, "zero of the text's sign"},
      {"0." + repeated('0', 323) + "2", 0, ok, "2E-324 written without an exponent"},
      {"0." + repeated('0', 323) + "5", 1, ok, "5E-324 written without an exponent"},
  });
}

TEST_F(DecimalToDouble, RoundsToNearestWithTiesToEven) {
  // From 2^53 on, neighbouring doubles are 2 apart, so 2^53 + 1 is exactly halfway and goes to the
  // even significand.
  const std::uint64_t two_to_53 = bits_of(9007199254740992.0);
  const std::string midpoint = digits_of_times_five_to_1075((std::uint64_t{1} << 53) - 1);
  // Stops the test if the digits came out short, since the rows built from them would no longer
  // exercise a long tie.
  ASSERT_GE(midpoint.size(), 760u);
  // The midpoint's digits form an odd multiple of 5 and so end in 5; lowering that to 4 needs no
  // borrow. With 999 appended, the end reads 4.999 instead of 5, just under the tie.
  const std::string below =
      midpoint.substr(0, midpoint.size() - 1) + static_cast<char>(midpoint.back() - 1) + "999";
  // Each digit appended to a text must lower its exponent by one to keep the scale: 200 zeros turn
  // e-1075 into e-1275, and one more digit into e-1276. Without that a row would test another
  // magnitude, not the tie.
  expect_conversions({
      {"9007199254740993", two_to_53, ok, "2^53 + 1, a tie, goes down to even"},
      {"9007199254740993E0", two_to_53, ok, "the same with an exponent"},
      {"900719925474099.3E1", two_to_53, ok, "the same with a point"},
      {"9007199254740993.0", two_to_53, ok, "ties to even, not the odd neighbour"},
      {"9007199254740995", bits_of(9007199254740996.0), ok, "2^53 + 3 goes up to even"},
      {"9007199254740993.00000000000000000000001", bits_of(9007199254740994.0), ok,
       "just above the tie"},
      {"4503599627370496.5", bits_of(4503599627370496.0), ok, "2^52 + 0.5 ties to even"},
      {"9007199254740993" + repeated('0', 900) + "e-900", two_to_53, ok,
       "a tie written with 916 digits: the dropped zeros leave it a tie"},
      {"9007199254740993" + repeated('0', 900) + "1e-901", bits_of(9007199254740994.0), ok,
       "a nonzero digit beyond the kept ones breaks the tie"},
      {midpoint + "e-1075", smallest_normal, ok,
       "the exact midpoint below the smallest normal, about 767 digits, ties to even"},
      {midpoint + "0001e-1079", smallest_normal, ok, "just above that midpoint"},
      {below + "e-1078", largest_subnormal, ok, "just below that midpoint"},
      {midpoint + repeated('0', 200) + "e-1275", smallest_normal, ok,
       "the midpoint padded past the digit cut is still a tie"},
      {midpoint + repeated('0', 200) + "1e-1276", smallest_normal, ok,
       "and a nonzero digit past the cut breaks it upward"},
      {below + repeated('9', 200) + "e-1278", largest_subnormal, ok,
       "nines past the cut do not reach the midpoint"},
  });
}

// 1.777... is 1 + 7/9 = 16/9, and cutting it after 2000 decimals changes it far too little to
// affect the nearest double. A converter that drops digits without counting them would be off by a
// factor of ten for each one. In the second row the first significant digit is at place 3001 after
// the point, which E3001 cancels.
TEST_F(DecimalToDouble, LongSignificandsAreReadInFullForTheirScale) {
  expect_conversions({
      {"1" + repeated('7', 2000) + "E-2000", bits_of(16.0 / 9.0), ok,
       "2001 digits: the scale counts every one"},
      {"0." + repeated('0', 3000) + "1" + repeated('7', 2000) + "E3001", bits_of(16.0 / 9.0), ok,
       "leading zeros after the point are not significant"},
      {repeated('0', 5000) + "1.5", bits_of(1.5), ok, "leading zeros before the point"},
      {"3.14159265358979323846264338327950288419716939937510", 0x400921FB54442D18, ok,
       "pi to 50 decimals"},
      {"1" + repeated('0', 400) + "E-400", bits_of(1.0), ok, "trailing zeros keep the scale"},
  });
}

}  // namespace
}  // namespace records
