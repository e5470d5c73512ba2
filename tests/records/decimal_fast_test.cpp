// SPDX-License-Identifier: Apache-2.0
// Differential test of the fast conversion (numbers of up to 19 significant
// digits and small scales) against the exact conversion it bypasses: the same bits, status and end
// for every text, and for rows read through the list reader the same items as the exact conversion
// of each number. The boundaries of the fast path are listed, so that a fast path that took nothing
// would fail. Runs in the run's floating-point mode.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/decimal.h"
#include "records/exact_paths.h"
#include "records/number_grammar.h"
#include "records/number_list.h"
#include "records/unit.h"
#include "support/fp_env.h"
#include "support/temp_dir.h"

namespace records {
namespace {

__extension__ using uint128 = unsigned __int128;

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

class DecimalFastPath : public test_support::run_fp_mode_test {
 protected:
  // Both conversions of `text`; returns whether the fast path takes it.
  static bool same_result(const std::string& text) {
    SCOPED_TRACE(text);
    const decimal_result fast = decimal_to_double(text.data(), text.size());
    const decimal_result exact = decimal_to_double_exact(text.data(), text.size());
    EXPECT_EQ(bits_of(fast.value), bits_of(exact.value));
    EXPECT_EQ(fast.status, exact.status);
    EXPECT_EQ(fast.end, exact.end);
    const char* const last = text.data() + text.size();
    const number_token token = scan_number(text.data(), last);
    double value = 0;
    const bool taken = token.valid && token.stop == last && fast_conversion(token, value);
    if (taken) {
      EXPECT_EQ(exact.status, decimal_status::ok);
      EXPECT_EQ(bits_of(value), bits_of(exact.value));
    }
    return taken;
  }
};

// Digits of `significand` with a point at `point` digits from the right
// (none when negative), an exponent in one of the letters, and a sign.
std::string decimal_text(std::uint64_t significand, int point, int exponent,
                         std::mt19937_64& random) {
  std::string digits = std::to_string(significand);
  if (point >= 0) {
    if (static_cast<std::size_t>(point) > digits.size()) {
      digits.insert(0, static_cast<std::size_t>(point) - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(point), ".");
  }
  static constexpr const char* signs[] = {"", "-", "+"};
  static constexpr char letters[] = {'e', 'E', 'd', 'D', 'q', 'Q'};
  std::string text = signs[random() % 3] + digits;
  if (exponent != 0 || random() % 2 == 0) {
    text += letters[random() % 6];
    if (exponent < 0 || random() % 2 == 0) text += exponent < 0 ? '-' : '+';
    text += std::to_string(exponent < 0 ? -exponent : exponent);
  }
  return text;
}

TEST_F(DecimalFastPath, RandomSignificandsOfEveryLengthAcrossTheFastScalesGiveTheSameBits) {
  std::mt19937_64 random(17);
  long taken = 0;
  for (int digits = 1; digits <= 19; ++digits) {
    std::uint64_t low = 1;
    for (int i = 1; i < digits; ++i)
      low *= 10;
    for (int i = 0; i < 4000; ++i) {
      const std::uint64_t significand = low + random() % (9 * low);
      const int point = static_cast<int>(random() % (digits + 3)) - 1;
      // Scales within the fast range, just beyond it, and far beyond.
      const int exponent = i % 10 == 0 ? static_cast<int>(random() % 700) - 350
                                       : static_cast<int>(random() % 61) - 30;
      taken += same_result(decimal_text(significand, point, exponent, random)) ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 19 * 4000 / 4);
}

TEST_F(DecimalFastPath, ExactMidpointsBetweenDoublesRoundToEven) {
  // m * 10^k with m * 5^k odd and of 54 bits lies exactly halfway between
  // two doubles; the product of the fast path must settle it to even, as the
  // exact conversion does.
  std::mt19937_64 random(5);
  long taken = 0;
  for (int k = 1; k <= 22; ++k) {
    uint128 five = 1;
    for (int i = 0; i < k; ++i)
      five *= 5;
    const uint128 low = ((static_cast<uint128>(1) << 53) + five - 1) / five;
    const uint128 high = ((static_cast<uint128>(1) << 54) - 1) / five;
    for (int i = 0; i < 200 && low <= high; ++i) {
      auto m =
          static_cast<std::uint64_t>(low + random() % static_cast<std::uint64_t>(high - low + 1));
      if (m % 2 == 0) m = m + 1 <= high ? m + 1 : m - 1;
      if (m < low || m % 2 == 0) continue;
      const std::string text = std::to_string(m) + "e" + std::to_string(k);
      taken += same_result(text) ? 1 : 0;
      // The same value with a point inside the digits, and its neighbours
      // in the last digit.
      same_result(std::to_string(m) + "0e" + std::to_string(k - 1));
      same_result(std::to_string(m - 1) + "e" + std::to_string(k));
      same_result(std::to_string(m + 1) + "e" + std::to_string(k));
    }
  }
  // About one in fifty is a common number at a terminator (no plus, no exponent).
  EXPECT_GT(taken, 200);
}

TEST_F(DecimalFastPath, TakesUpToItsLimitsAndRefusesBeyond) {
  struct row {
    std::string text;
    bool taken;
    const char* why;
  };
  const std::vector<row> rows = {
      {"9007199254740992", true, "2^53: the largest significand taken"},
      {"9007199254740993", false, "2^53 + 1 is not a double"},
      {"90071992547409920e-1", false, "trailing zeros count: 17 digits beyond 2^53"},
      {"1e22", true, "the largest exact power of ten"},
      {"1e23", false, "beyond it"},
      {"1e-22", true, "divided by the largest exact power"},
      {"1e-23", false, "beyond it"},
      {"12345.678e18", true, "scale 15"},
      {"0.0000000000000000000001", true, "leading zeros are not significant"},
      {"0.00000000000000000000001", false, "scale -23"},
      {"1e0022", true, "four exponent digits"},
      {"1e00000000000000000000022", true, "the exponent's value counts, not its digits"},
      {"1e-00000000000000000000023", false, "scale -23 however written"},
      {"1e99999999999999999999", false, "an exponent beyond every scale"},
      {"-0.0e5", true, "a zero keeps its sign"},
      {"-0.0e999", false, "a zero beyond the scales is left to the exact conversion"},
      {"1e", true, "an exponent letter without digits is exponent 0"},
      {"1.0+5", true, "an exponent without a letter"},
      {"1e+", true, "a letter and a sign without digits"},
      {"1+", false, "a bare sign without digits is no number"},
      {"+.5", true, "plus sign and no integer digits"},
      {"5.", true, "a point without fraction digits"},
      {".", false, "no digit"},
      {"1.5.3", false, "a second point"},
      {"INF", false, "a word"},
      {"4120867.977", true, "a coordinate of the run"},
      {"12345678.87654321", true, "eight digits at a time on both sides of the point"},
      {"00000000000000001.5", true, "sixteen leading zeros"},
      {"123456789012345.6e-7", true, "eight, then byte by byte"},
      {"99999999.9999999", true, "eight digits, a point, seven"},
      {"1234567a", false, "a letter after seven digits"},
      {"1234567890123456789", false, "19 digits beyond 2^53"},
      {"12345678901234567890", false, "20 digits"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(same_result(r.text), r.taken) << r.text;
  }
}

TEST_F(DecimalFastPath, ListReaderGivesEachNumberTheExactConversionsValue) {
  // Rows of three numbers, plain and not, with every separator; each item
  // must hold what the exact conversion gives for its text.
  std::mt19937_64 random(3);
  const std::vector<std::string> awkward = {
      "1.0+5", "1D3", "12345678901234567890123", "1e-400", "-1e-330", "2.5e300", "1e", ".5Q2"};
  std::string file;
  std::vector<std::string> texts;
  for (int row = 0; row < 3000; ++row) {
    static constexpr const char* separators[] = {" ", ",", "\t", " , ", "  "};
    for (int i = 0; i < 3; ++i) {
      std::string text;
      if (random() % 8 == 0) {
        text = awkward[random() % awkward.size()];
      } else {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::uint64_t significand = random() % 10'000'000'000'000'000'000ULL;
        std::string all = std::to_string(significand);
        if (all.size() > static_cast<std::size_t>(digits)) all.resize(digits);
        text = decimal_text(std::stoull(all), static_cast<int>(random() % (digits + 2)) - 1,
                            static_cast<int>(random() % 51) - 25, random);
      }
      texts.push_back(text);
      file += text;
      file += i < 2 ? separators[random() % 5] : (random() % 2 ? ")" : "");
    }
    file += "\n";
  }
  test_support::temp_dir dir;
  test_support::write_file(dir / "rows.dat", file);
  ASSERT_EQ(open_unit(input_unit, (dir / "rows.dat").string(), open_status::old_file),
            outcome::done());
  for (std::size_t row = 0; row < texts.size() / 3; ++row) {
    double items[3] = {111, 222, 333};
    const outcome result = read_number_list(input_unit, items);
    ASSERT_TRUE(result.is_done()) << "row " << row + 1;
    for (int i = 0; i < 3; ++i) {
      const std::string& text = texts[3 * row + i];
      const decimal_result exact = decimal_to_double_exact(text.data(), text.size());
      EXPECT_EQ(bits_of(items[i]), bits_of(exact.value)) << "row " << row + 1 << ": " << text;
    }
  }
}

// The row's common number, read without a token, against the token's
// reading: where it takes a text it ends where the token ends and gives the
// fast conversion's bits; the texts it must take are listed, so that a path
// that took nothing would fail, and the rest must be left to the token.
TEST_F(DecimalFastPath, CommonNumberReadsAsTheTokenOrLeavesTheText) {
  // What follows a number in a record: the record end, terminators, and
  // bytes that make the text another value or no number.
  const std::vector<std::string> followers = {"",   " 2", "\t", ",", "/", ")", "\r", "e5",
                                              "+5", "*",  "a",  ".", "(", "'", "-"};
  const auto check = [](const std::string& text) {
    SCOPED_TRACE(text);
    const char* const first = text.data();
    const char* const last = first + text.size();
    double common = 0;
    const char* const end = common_number(first, last, common);
    if (end == nullptr) return false;
    const number_token token = scan_token(first, last);
    double fast = 0;
    EXPECT_TRUE(token.kind == token_kind::number && fast_conversion(token, fast));
    // Told to an observer as a plain number: no exponent, or a letter with digits.
    EXPECT_TRUE(token.exponent_mark == 0 ||
                (grammar::is_exponent_letter(token.exponent_mark) && token.exponent_digits > 0));
    EXPECT_EQ(end, token.end);
    EXPECT_EQ(bits_of(common), bits_of(fast));
    return true;
  };
  struct row {
    std::string text;
    bool taken;  // at the record end or a terminator
  };
  const std::vector<row> rows = {
      {"4120867.977", true},
      {"-1185.182", true},
      {"512486", true},
      {"2.", true},
      {"-0", true},
      {"-0.0", true},
      {"007", true},
      {"9007199254740992", true},
      {"9007199254740993", false},
      {"1234567890123456789", false},
      {"0.000000000000000001", true},
      {"123456789.0123456789", false},
      {"0.0000000000000000000001", false},  // 23 digits: leading zeros are the token's to judge
      {"+5", false},
      {".5", false},
      {"-.5", false},
      {"-", false},
      {"1.0+5", false},
      {"INF", false},
      {"NaN", false},
      {"1.2.3", false},
      {"5.1232E+05", true},
      {"1e5", true},
      {"-1.5D-3", true},
      {"2q2", true},
      {"1e22", true},
      {"1e23", false},
      {"123.456e-19", true},
      {"123.456e-20", false},
      {"1e005", true},
      {"1e0005", false},
      {"1e", false},
      {"1e+", false},
      {"-0e9", true},
  };
  for (const row& r : rows) {
    for (const std::string& after : followers) {
      const std::string text = r.text + after;
      const bool terminated = after.empty() || grammar::is_terminator(after[0]);
      const bool taken = check(text);
      if (!terminated) continue;
      EXPECT_EQ(taken, r.taken) << "'" << text << "'";
    }
  }
  // Random decimals of every length, point and exponent, with every follower.
  std::mt19937_64 random(11);
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 20);
    std::string all = std::to_string(random());
    all.resize(std::min(all.size(), static_cast<std::size_t>(digits)));
    std::string text = decimal_text(std::stoull(all), static_cast<int>(random() % (digits + 2)) - 1,
                                    static_cast<int>(random() % 5) - 2, random);
    text += followers[random() % followers.size()];
    taken += check(text) ? 1 : 0;
  }
  // About one in fifty is a common number at a terminator (no plus, no exponent).
  EXPECT_GT(taken, 200);
}

}  // namespace
}  // namespace records
