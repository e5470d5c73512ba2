// SPDX-License-Identifier: Apache-2.0
// Differential test of the fixed-field fast path against the exact path it
// bypasses: for every value the fast path takes, both write the same bytes;
// what it refuses is listed, so that a fast path that took nothing would fail.
// Runs in the run's floating-point mode (flush-to-zero, denormals-are-zero).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/exact_paths.h"
#include "records/fields.h"
#include "support/fp_env.h"

namespace records {
namespace {

struct format {
  int width;
  int digits;
};
constexpr format fast_formats[] = {{20, 9}, {20, 10}};

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

class FixedFieldFastPath : public test_support::run_fp_mode_test {
 protected:
  // Both paths on `value`; returns whether the fast one took it.
  bool same_field(double value, format f) {
    char fast[20];
    char exact[20];
    const bool taken = edit_fixed_fast(value, f.width, f.digits, fast);
    edit_fixed_out_exact(value, f.width, f.digits, exact);
    char through_editor[20];
    edit_fixed_out(value, f.width, f.digits, through_editor);
    const std::string expected(exact, f.width);
    EXPECT_EQ(std::string(through_editor, f.width), expected)
        << "bits " << std::hex << std::bit_cast<std::uint64_t>(value);
    // The inline editor of the run's loop, for the formats it has.
    if (f.width == 20 && (f.digits == 9 || f.digits == 10)) {
      char inline_editor[20];
      if (f.digits == 9) {
        edit_fixed_out<20, 9>(value, inline_editor);
      } else {
        edit_fixed_out<20, 10>(value, inline_editor);
      }
      EXPECT_EQ(std::string(inline_editor, f.width), expected)
          << "F20." << f.digits << " inline, bits " << std::hex
          << std::bit_cast<std::uint64_t>(value);
    }
    if (taken) {
      EXPECT_EQ(std::string(fast, f.width), expected)
          << "F" << f.width << "." << f.digits << " bits " << std::hex
          << std::bit_cast<std::uint64_t>(value);
    }
    return taken;
  }
};

TEST_F(FixedFieldFastPath, RandomBitPatternsOfEveryExponentGiveTheExactPathsBytes) {
  std::mt19937_64 random(17);
  for (const format f : fast_formats) {
    long taken = 0;
    for (std::uint64_t exponent = 0; exponent < 2048; ++exponent) {
      for (int i = 0; i < 200; ++i) {
        const std::uint64_t sign = random() & (std::uint64_t{1} << 63);
        const std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
        taken += same_field(from_bits(sign | exponent << 52 | fraction), f) ? 1 : 0;
      }
    }
    // Zero and subnormals (exponent 0) and every exponent from 2^-1022 to
    // the field's limit: about half of the exponents.
    EXPECT_GT(taken, 1000 * 200) << "F" << f.width << "." << f.digits;
  }
}

TEST_F(FixedFieldFastPath, ValuesAroundEveryRoundingTieGiveTheExactPathsBytes) {
  // Exact halfway values of d places are odd multiples of 2^-(d+1); around
  // each, the neighbouring doubles. Integer parts of every length the fields
  // hold, both signs.
  std::mt19937_64 random(9);
  for (const format f : fast_formats) {
    const double half_unit = std::ldexp(1.0, -(f.digits + 1));
    for (int integer_digits = 0; integer_digits <= f.width - f.digits - 1; ++integer_digits) {
      for (int i = 0; i < 2000; ++i) {
        const double integer =
            integer_digits == 0
                ? 0.0
                : std::floor(std::pow(10.0, integer_digits - 1) *
                             (1.0 + 9.0 * static_cast<double>(random() % 1000) / 1000.0));
        const double tie = integer + half_unit * static_cast<double>(2 * (random() % 1024) + 1);
        for (const double base : {tie, -tie}) {
          same_field(base, f);
          same_field(std::nextafter(base, 0.0), f);
          same_field(std::nextafter(base, 2 * base), f);
        }
      }
    }
  }
}

TEST_F(FixedFieldFastPath, IntegerPartsOfEveryLengthGiveTheExactPathsBytes) {
  // The integer's columns come from one eight-digit word whose leading
  // zeros turn into blanks, the sign in the column before the first digit,
  // and integers of 10^8 and more from another branch: every integer part
  // below 10^5 and the integers around each power of ten up to 10^10, with
  // a fraction and without, both signs.
  std::vector<double> integers;
  for (int i = 0; i < 100000; ++i)
    integers.push_back(i);
  for (double power = 1e5; power <= 1e10; power *= 10) {
    for (double i = power - 2; i <= power + 1; ++i)
      integers.push_back(i);
  }
  for (const format f : fast_formats) {
    for (const double integer : integers) {
      for (const double value : {integer, integer + 0.5, -integer - 0.75}) {
        same_field(value, f);
      }
    }
  }
}

TEST_F(FixedFieldFastPath, FractionDigitsOfEveryPositionGiveTheExactPathsBytes) {
  // The fraction's digits: the first one or two from the table, the last
  // eight from one word. Each digit count's ends (10^k - 1, 10^k, 10^k + 1),
  // and random digits, over small and large integer parts.
  std::vector<std::uint64_t> fractions;
  for (std::uint64_t power = 1; power <= 10000000000; power *= 10) {
    for (const std::uint64_t f : {power - 1, power, power + 1})
      fractions.push_back(f);
  }
  std::mt19937_64 random(23);
  for (int i = 0; i < 20000; ++i)
    fractions.push_back(random() % 10000000000);
  for (const format f : fast_formats) {
    const double unit = std::pow(10.0, f.digits);
    for (const std::uint64_t fraction : fractions) {
      const double part = static_cast<double>(fraction % static_cast<std::uint64_t>(unit)) / unit;
      for (const double integer : {0.0, 7.0, 4096.0, 9999999.0}) {
        same_field(integer + part, f);
        same_field(-(integer + part), f);
      }
    }
  }
}

TEST_F(FixedFieldFastPath, TakesUpToTheLargestResultThatFitsAndRefusesTheNext) {
  struct row {
    double value;
    format f;
    bool taken;
    const char* why;
  };
  const double below_1e10 = std::nextafter(1e10, 0.0);
  const double below_1e9 = std::nextafter(1e9, 0.0);
  const std::vector<row> rows = {
      {below_1e10, {20, 9}, true, "the largest double below 10^10: 9999999999.999998093"},
      {1e10, {20, 9}, false, "11 integer digits: asterisks"},
      {-below_1e9, {20, 9}, true, "-999999999.999999881"},
      {-1e9, {20, 9}, false, "a minus sign and 10 integer digits: asterisks"},
      {1e9, {20, 9}, true, "1000000000.000000000: 10 integer digits fit without a sign"},
      {below_1e9, {20, 10}, true, "the largest double below 10^9"},
      {1e9, {20, 10}, false, "10 integer digits in F20.10: asterisks"},
      {-std::nextafter(1e8, 0.0), {20, 10}, true, "-99999999.9999999851"},
      {-1e8, {20, 10}, false, "a minus sign and 9 integer digits in F20.10"},
      {0x1p52, {20, 9}, false, "2^52: no longer the fast path's"},
      {-0.0, {20, 9}, true, "no sign on zero"},
      {-1e-12, {20, 10}, true, "rounds to zero: no sign"},
      {-5e-11, {20, 10}, true, "slightly beyond -5e-11: -0.0000000001"},
      {from_bits(1), {20, 9}, true, "the smallest subnormal"},
      {from_bits(0x800FFFFFFFFFFFFF), {20, 10}, true, "the largest negative subnormal"},
      {std::numeric_limits<double>::infinity(), {20, 9}, false, "infinity"},
      {-std::numeric_limits<double>::quiet_NaN(), {20, 10}, false, "NaN"},
      {1.5, {20, 8}, false, "another format"},
      {1.5, {12, 9}, false, "another width"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(same_field(r.value, r.f), r.taken);
  }
}

TEST_F(FixedFieldFastPath, TheRunsValuesLookAsBefore) {
  // Coordinates such as the run writes, and the edge values of the fields.
  struct row {
    double value;
    format f;
    const char* field;
  };
  const row rows[] = {
      {512486.904, {20, 9}, "    512486.904000000"},
      {299 * 0.2 + 100.0, {20, 9}, "       159.800000000"},
      {0.0009765625, {20, 9}, "         0.000976562"},
      {0.0029296875, {20, 9}, "         0.002929688"},
      {0.00048828125, {20, 10}, "        0.0004882812"},
      {123456789.1, {20, 10}, "123456789.0999999940"},
      {-99999999.99999999, {20, 10}, "-99999999.9999999851"},
      {9.99999999995, {20, 10}, "       10.0000000000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.field);
    char out[20];
    EXPECT_TRUE(edit_fixed_fast(r.value, r.f.width, r.f.digits, out));
    EXPECT_EQ(std::string(out, 20), r.field);
  }
}

}  // namespace
}  // namespace records
