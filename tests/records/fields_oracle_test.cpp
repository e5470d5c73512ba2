// SPDX-License-Identifier: Apache-2.0
// Differential test of edit_fixed_out against glibc's printf, through the
// oracle of support/fixed_field_oracle.h.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/fields.h"
#include "support/fixed_field_oracle.h"
#include "support/fp_env.h"

namespace records {
namespace {

struct field {
  int width;
  int digits;
};

using test_support::exactly_halfway;
using test_support::printed;

class FixedFieldOracle : public ::testing::Test {
 protected:
  void check(double value, field f) {
    if (!std::isfinite(value)) return;
    std::string got(static_cast<std::size_t>(f.width), '?');
    edit_fixed_out(value, f.width, f.digits, got.data());

    const test_support::fixed_field_expectation expected =
        test_support::expected_fixed_field(value, f.width, f.digits);
    if (expected.accepts(got)) return;
    if (++mismatches_ <= 20) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec
                    << " (" << printed(value, 20) << ") as F" << f.width << '.' << f.digits
                    << ": got \"" << got << "\", want \"" << expected.rounded << '"';
    }
  }

  void check_all(double value, std::initializer_list<field> fields) {
    for (const field f : fields)
      check(value, f);
  }

  // Values within `ulps` steps of `center` on either side.
  void check_around(double center, int ulps, std::initializer_list<field> fields) {
    double up = center;
    double down = center;
    check_all(center, fields);
    for (int i = 0; i < ulps; ++i) {
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, -INFINITY);
      check_all(up, fields);
      check_all(down, fields);
    }
  }

  test_support::scoped_run_fp_mode mode_;
  std::mt19937_64 random_{20240611};
  int mismatches_ = 0;
};

constexpr field f20_10{20, 10};
constexpr field f20_9{20, 9};
constexpr field f7_3{7, 3};
constexpr field f6_4{6, 4};  // no room for the 0 before the point of a negative value
// Wide fields: more digits, and integer parts beyond 2^52, than the run's.
constexpr field f40_20{40, 20};
constexpr field f25_19{25, 19};  // scaled values around 2^64
constexpr field f30_2{30, 2};

TEST_F(FixedFieldOracle, RandomBitPatternsOfEveryExponent) {
  for (int i = 0; i < 400'000; ++i) {
    check_all(std::bit_cast<double>(random_()), {f20_10, f20_9});
  }
}

TEST_F(FixedFieldOracle, RandomValuesOfTheMagnitudesThatFit) {
  // Exponents from 2^-40 to 2^36: from values that round to zero to values
  // that overflow the narrower fields, with all 52 fraction bits random.
  std::uniform_int_distribution<std::uint64_t> exponent(1023 - 40, 1023 + 36);
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t bits = (random_() & 0x800F'FFFF'FFFF'FFFFull) | exponent(random_) << 52;
    check_all(std::bit_cast<double>(bits), {f20_10, f20_9, f7_3, f6_4, f40_20, f25_19});
  }
  // From 2^52, where every double is an integer, to beyond 10^28.
  std::uniform_int_distribution<std::uint64_t> large_exponent(1023 + 52, 1023 + 95);
  for (int i = 0; i < 50'000; ++i) {
    const std::uint64_t bits = (random_() & 0x800F'FFFF'FFFF'FFFFull) | large_exponent(random_)
                                                                            << 52;
    check(std::bit_cast<double>(bits), f30_2);
  }
}

TEST_F(FixedFieldOracle, ValuesNearTheFieldLimits) {
  for (const double limit : {1e8, 1e9, 1e10, -1e8, -1e9, -1e10, 1e3, -1e2}) {
    check_around(limit, 3000, {f20_10, f20_9, f7_3, f6_4});
  }
  // Where rounding carries into one more integer digit: 10^k - 0.5 x 10^-d.
  for (int k = 0; k <= 10; ++k) {
    const double power = std::pow(10.0, k);
    check_around(power - 0.5e-10, 300, {f20_10});
    check_around(-(power - 0.5e-10), 300, {f20_10});
    check_around(power - 0.5e-9, 300, {f20_9});
    check_around(-(power - 0.5e-9), 300, {f20_9});
    check_around(power - 0.5e-3, 300, {f7_3});
    check_around(-(power - 0.5e-4), 300, {f6_4});
  }
  for (int k = -12; k <= 12; ++k) {
    check_around(std::pow(10.0, k), 200, {f20_10, f20_9, f7_3, f6_4});
    check_around(-std::pow(10.0, k), 200, {f20_10, f20_9, f7_3, f6_4});
  }
  // Rounding to zero or to one unit of the last place.
  for (const double edge : {0.5e-10, 0.5e-9, 0.5e-4, 0.5e-3, 1.5e-10, 1.5e-9}) {
    check_around(edge, 300, {f20_10, f20_9, f7_3, f6_4});
    check_around(-edge, 300, {f20_10, f20_9, f7_3, f6_4});
  }
}

TEST_F(FixedFieldOracle, HalfwayValuesAndTheirNeighbours) {
  // Odd multiples of 2^-11 (halfway in F20.10) and of 2^-10 (halfway in
  // F20.9), with odd multipliers of every length up to 53 bits; each value's
  // neighbours one step away are not halfway and have a single answer.
  for (int i = 0; i < 40'000; ++i) {
    const int bits = 1 + i % 53;
    const std::uint64_t odd = ((random_() >> (64 - bits)) | 1) | (1ull << (bits - 1));
    const double sign = (i & 64) != 0 ? -1.0 : 1.0;
    for (const field f : {f20_10, f20_9, f7_3, f6_4, f40_20, f25_19}) {
      const double halfway = sign * std::ldexp(static_cast<double>(odd), -(f.digits + 1));
      const double above = std::nextafter(halfway, INFINITY);
      const double below = std::nextafter(halfway, -INFINITY);
      ASSERT_TRUE(exactly_halfway(halfway, f.digits));
      ASSERT_FALSE(exactly_halfway(above, f.digits) || exactly_halfway(below, f.digits));
      check(halfway, f);
      check(above, f);
      check(below, f);
    }
  }
}

}  // namespace
}  // namespace records
