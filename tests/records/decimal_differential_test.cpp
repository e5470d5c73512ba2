// SPDX-License-Identifier: Apache-2.0
// decimal_to_double against glibc's strtod on random decimal texts. The
// oracle rounds correctly (ties to even) and, as checked by this test's own
// subnormal cases, gives subnormals under denormals-are-zero as well; the
// texts are written for it with D and Q mapped to E and a bare-sign exponent
// given its letter.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "records/decimal.h"
#include "support/fp_env.h"

namespace records {
namespace {

constexpr std::uint64_t sign_bit = 0x8000000000000000;

struct text_pair {
  std::string ours;    // in the conversion's full grammar
  std::string oracle;  // the same number as strtod reads it
};

class random_decimal {
 public:
  explicit random_decimal(std::uint64_t seed) : engine_(seed) {}

  text_pair next() {
    text_pair pair;
    const char sign = "  +-"[pick(4)];
    if (sign != ' ') append(pair, sign);

    const int digit_count = 1 + pick(40);
    const int point_at = pick(digit_count + 2) - 1;  // -1: no point
    // Leading zeros now and then, so that the point and the scale are apart.
    const int leading_zeros = pick(4) == 0 ? pick(30) : 0;
    int integer_digits = 0;
    for (int i = 0; i < leading_zeros + digit_count; ++i) {
      if (i == leading_zeros + point_at) append(pair, '.');
      append(pair, i < leading_zeros ? '0' : static_cast<char>('0' + pick(10)));
      if (point_at < 0 || i < leading_zeros + point_at) ++integer_digits;
    }
    if (point_at == digit_count) append(pair, '.');

    // The exponent aims the decimal magnitude across the whole range and
    // somewhat beyond both ends.
    const int magnitude = -345 + pick(345 + 330);
    const int exponent = magnitude - integer_digits;
    const std::string written = std::to_string(std::abs(exponent));
    const char exponent_sign = exponent < 0 ? '-' : '+';
    switch (pick(5)) {
      case 0: {  // a sign alone
        pair.ours += exponent_sign + written;
        pair.oracle += std::string("e") + exponent_sign + written;
        break;
      }
      case 1: {  // a letter with no sign when positive
        pair.ours += "eEdDqQ"[pick(6)];
        if (exponent < 0) pair.ours += '-';
        pair.ours += written;
        pair.oracle += std::string("e") + exponent_sign + written;
        break;
      }
      case 2: {  // a letter without digits: exponent 0
        pair.ours += "eEdDqQ"[pick(6)];
        if (pick(2) == 0) pair.ours += "+-"[pick(2)];
        break;
      }
      default: {
        pair.ours += std::string(1, "eEdDqQ"[pick(6)]) + exponent_sign + written;
        pair.oracle += std::string("e") + exponent_sign + written;
        break;
      }
    }
    return pair;
  }

 private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(engine_); }

  static void append(text_pair& pair, char c) {
    pair.ours += c;
    pair.oracle += c;
  }

  std::mt19937_64 engine_;
};

using DecimalAgainstStrtod = test_support::run_fp_mode_test;

TEST_F(DecimalAgainstStrtod, RandomTextsGiveTheSameBits) {
  constexpr std::uint64_t seed = 20240601;
  constexpr int count = 100'000;
  random_decimal texts(seed);
  int subnormals = 0;
  int overflows = 0;
  int failures = 0;
  for (int i = 0; i < count && failures < 10; ++i) {
    const text_pair pair = texts.next();
    const double expected = std::strtod(pair.oracle.c_str(), nullptr);
    const decimal_result result = decimal_to_double(pair.ours.data(), pair.ours.size());
    // Classified by bits: under denormals-are-zero a subnormal compares
    // equal to zero.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(expected);
    const std::uint64_t exponent_field = bits & 0x7FF0000000000000;
    const bool infinite = (bits & ~sign_bit) == 0x7FF0000000000000;
    subnormals += exponent_field == 0 && (bits & ~sign_bit) != 0 ? 1 : 0;
    overflows += infinite ? 1 : 0;
    const auto expected_status = infinite ? decimal_status::overflow : decimal_status::ok;
    if (std::bit_cast<std::uint64_t>(result.value) != bits || result.status != expected_status) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " case " << i << ": " << pair.ours << " gave "
                    << std::hexfloat << result.value << " status "
                    << static_cast<int>(result.status) << ", strtod(" << pair.oracle << ") gave "
                    << expected;
    }
  }
  // The generator must reach both ends of the range to prove anything there.
  EXPECT_GT(subnormals, 1000);
  EXPECT_GT(overflows, 1000);
}

}  // namespace
}  // namespace records
