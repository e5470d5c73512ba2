// SPDX-License-Identifier: Apache-2.0
// Fixed-point field editing against snprintf, one value per iteration, so
// the time per iteration is the time per value. Baseline and ours come in
// pairs over the same values:
//   coordinates: magnitudes 1 to 10^7 with 0 to 3 decimals, either sign;
//   random: finite doubles from random bit patterns (every exponent, so most
//   are far too wide or round to zero).

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "records/exact_paths.h"
#include "records/fields.h"

namespace {

constexpr std::size_t value_count = 4096;  // a power of two, for the index mask

std::vector<double> coordinate_values() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> magnitude(0.0, 7.0);
  std::uniform_int_distribution<int> decimals(0, 3);
  std::vector<double> values;
  for (std::size_t i = 0; i < value_count; ++i) {
    const double scale = std::pow(10.0, decimals(random));
    const double value = std::round(std::pow(10.0, magnitude(random)) * scale) / scale;
    values.push_back((random() & 1) != 0 ? -value : value);
  }
  return values;
}

std::vector<double> random_finite_values() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  while (values.size() < value_count) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

const std::vector<double>& values_of(int set) {
  static const std::vector<double> coordinates = coordinate_values();
  static const std::vector<double> random = random_finite_values();
  return set == 0 ? coordinates : random;
}

void set_label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "coordinates" : "random");
  state.SetItemsProcessed(state.iterations());
}

void snprintf_fixed(benchmark::State& state) {
  const std::vector<double>& values = values_of(static_cast<int>(state.range(0)));
  const int digits = static_cast<int>(state.range(1));
  char out[512];  // %f of the largest double has 309 integer digits
  std::size_t i = 0;
  for (auto _ : state) {
    std::snprintf(out, sizeof out, "%20.*f", digits, values[i++ & (value_count - 1)]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  set_label(state);
}

void edit_fixed_out(benchmark::State& state) {
  const std::vector<double>& values = values_of(static_cast<int>(state.range(0)));
  const int digits = static_cast<int>(state.range(1));
  char out[20];
  std::size_t i = 0;
  for (auto _ : state) {
    records::edit_fixed_out(values[i++ & (value_count - 1)], 20, digits, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  set_label(state);
}

// The exact path alone, as every field took it before the fast path.
void edit_fixed_out_exact(benchmark::State& state) {
  const std::vector<double>& values = values_of(static_cast<int>(state.range(0)));
  const int digits = static_cast<int>(state.range(1));
  char out[20];
  std::size_t i = 0;
  for (auto _ : state) {
    records::edit_fixed_out_exact(values[i++ & (value_count - 1)], 20, digits, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  set_label(state);
}

// Arguments: value set (0 coordinates, 1 random), digits after the point.
BENCHMARK(snprintf_fixed)->ArgsProduct({{0, 1}, {9, 10}});
BENCHMARK(edit_fixed_out_exact)->ArgsProduct({{0, 1}, {9, 10}});
BENCHMARK(edit_fixed_out)->ArgsProduct({{0, 1}, {9, 10}});

}  // namespace
