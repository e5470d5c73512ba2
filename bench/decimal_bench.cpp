// SPDX-License-Identifier: Apache-2.0
// decimal_to_double beside strtod and plain std::from_chars on the same
// texts: coordinate-like ones as the data rows hold them, and random
// 17-digit ones that need the full rounding work. Each iteration converts
// the whole set; items_per_second gives numbers per second.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "records/decimal.h"
#include "support/fp_mode.h"

namespace {

// Both sets hold this many texts. The three fixed coordinate texts count towards it, so 4093 are
// random.
constexpr std::size_t set_size = 4096;

// Works in whole thousandths and places the point by division, so no double is formatted on the
// way: -4123750 becomes "-4123.750".
std::vector<std::string> coordinate_texts() {
  const char* const fixed[] = {"512034.125", "-4123.75", "1.5e3"};
  std::mt19937_64 engine(7);
  // The bounds fit a 32-bit long, and negating either end cannot overflow.
  std::uniform_int_distribution<long> thousandths(-999'999'999, 999'999'999);
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  while (texts.size() < set_size) {
    char text[32];
    const long value = thousandths(engine);
    // The sign is written apart from the digits because the integer part can be zero: -500 gives
    // "-0.500", where dividing the signed value would lose the minus.
    const char* sign = value < 0 ? "-" : "";
    const unsigned long magnitude = static_cast<unsigned long>(value < 0 ? -value : value);
    std::snprintf(text, sizeof text, "%s%lu.%03lu", sign, magnitude / 1000, magnitude % 1000);
    texts.emplace_back(text);
  }
  return texts;
}

// One digit before the point and 16 after it.
std::vector<std::string> seventeen_digit_texts() {
  std::mt19937_64 engine(17);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::vector<std::string> texts;
  while (texts.size() < set_size) {
    // The remainder keeps the leading digit in 1 to 9, so all 17 digits are significant; a drawn 9
    // wraps round to '1'.
    std::string text(1, static_cast<char>('1' + digit(engine) % 9));
    text += '.';
    for (int i = 0; i < 16; ++i)
      text += static_cast<char>('0' + digit(engine));
    // With one leading digit the magnitudes stay between 1e-300 and 1e301, so no text overflows or
    // lands among the subnormals.
    text += 'e' + std::to_string(exponent(engine));
    texts.push_back(std::move(text));
  }
  return texts;
}

// Each set is built once, on the first call, which the benchmarks make before their timed loops.
// Any argument other than 0 selects the 17-digit set.
const std::vector<std::string>& texts_of(int set) {
  static const std::vector<std::string> coordinates = coordinate_texts();
  static const std::vector<std::string> seventeen = seventeen_digit_texts();
  return set == 0 ? coordinates : seventeen;
}

void name_set(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "coordinates" : "17 digits");
}

void decimal_to_double_bench(benchmark::State& state) {
  const test_support::scoped_run_fp_mode mode;
  const auto& texts = texts_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(records::decimal_to_double(text.data(), text.size()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  name_set(state);
}

void strtod_bench(benchmark::State& state) {
  const test_support::scoped_run_fp_mode mode;
  const auto& texts = texts_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // strtod takes no length and stops at the terminating null, hence c_str() here where the
      // other two pass the size.
      benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  name_set(state);
}

void from_chars_bench(benchmark::State& state) {
  const test_support::scoped_run_fp_mode mode;
  const auto& texts = texts_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      double value = 0;
      benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
      // The returned result holds only the end pointer and error code; the number comes back
      // through value, so it has to be kept alive separately.
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  name_set(state);
}

BENCHMARK(decimal_to_double_bench)->Arg(0)->Arg(1);
BENCHMARK(strtod_bench)->Arg(0)->Arg(1);
BENCHMARK(from_chars_bench)->Arg(0)->Arg(1);

}  // namespace
