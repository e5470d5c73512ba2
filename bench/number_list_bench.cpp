// SPDX-License-Identifier: Apache-2.0
// The free-form reader against the conversion it calls: 500 rows of
// coordinate-like text read from a real file through read_number_list, the
// same records fetched with read_record alone, and the same 1500 number
// texts converted with decimal_to_double alone. What the reader's own walk
// costs is the first minus the other two. read_number_list also reads 500 rows whose numbers
// have 7 to 17 significant digits, plain or with an exponent, as exports
// other than the survey one write them. The two reads count numbers as
// their items; the others count rows.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/memory.h"
#include "records/decimal.h"
#include "records/exact_paths.h"
#include "records/number_list.h"
#include "records/unit.h"

namespace {

constexpr int row_count = 500;
constexpr int numbers_per_row = 3;

// Fractions in [0, 1) from a fixed seed, the same on every machine.
class fractions {
 public:
  explicit fractions(std::uint64_t seed) : state_(seed) {}
  double next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  int below(int count) { return static_cast<int>(next() * count); }

 private:
  std::uint64_t state_;
};

// Eastings, northings and depths with the digits a survey export has.
std::string make_rows() {
  fractions random(0x9E3779B97F4A7C15);
  std::string text;
  char line[96];
  for (int j = 0; j < row_count; ++j) {
    std::snprintf(line, sizeof line, "%14.6f %15.6f %12.4f\n", 400000 + 200000 * random.next(),
                  6500000 + 500000 * random.next(), -3000 * random.next());
    text += line;
  }
  return text;
}

// `value` with 7 to 17 significant digits, in one of the forms
// 1.234567890123e+05, -4.1208679775e6, 5.12345679E+5 and 512345.6789012.
std::string varied_number(double value, fractions& random) {
  const int digits = 7 + random.below(11);
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  char* const mark = std::strchr(text, 'e');
  const int exponent = std::atoi(mark + 1);
  switch (random.below(4)) {
    case 0: return text;
    case 1: return std::string(text, mark) + 'e' + std::to_string(exponent);
    case 2: return std::string(text, mark) + (exponent < 0 ? "E" : "E+") + std::to_string(exponent);
    default:
      std::snprintf(text, sizeof text, "%.*f", std::max(digits - 1 - exponent, 0), value);
      return text;
  }
}

// Coordinates like make_rows' with 7 to 17 significant digits, some with an
// exponent; heights in metres down to hundred-thousandths of them, so that
// plain numbers such as 0.001234567 come up too.
std::string make_varied_rows() {
  fractions random(0x2545F4914F6CDD1D);
  std::string text;
  for (int j = 0; j < row_count; ++j) {
    const double x = 400000 + 200000 * random.next();
    const double y = 6500000 + 500000 * random.next();
    const double z = (500 - 3000 * random.next()) * std::pow(10.0, -(j % 6));
    text += varied_number(x, random) + ' ' + varied_number(y, random) + ' ' +
            varied_number(z, random) + '\n';
  }
  return text;
}

const std::string& rows_text() {
  static const std::string text = make_rows();
  return text;
}

// Rows as a file, removed at exit.
class rows_file {
 public:
  rows_file(const std::string& text, const char* kind)
      : path_(std::filesystem::temp_directory_path() /
              ("number_list_bench_" + std::to_string(getpid()) + "_" + kind + ".dat")) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~rows_file() { std::filesystem::remove(path_); }
  std::string name() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

const rows_file& file() {
  static const rows_file instance(rows_text(), "coordinates");
  return instance;
}

const rows_file& varied_file() {
  static const rows_file instance(make_varied_rows(), "varied");
  return instance;
}

void open_rows(benchmark::State& state, const rows_file& rows = file()) {
  if (!records::open_unit(records::input_unit, rows.name(), records::open_status::old_file)
           .is_done()) {
    state.SkipWithError("cannot open the rows file");
  }
}

// Time per number (per_number, in seconds) beside the items, which are rows.
void count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * row_count);
  state.counters["per_number"] = benchmark::Counter(
      row_count * numbers_per_row,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same with numbers as the items.
void count_numbers(benchmark::State& state) {
  count(state);
  state.SetItemsProcessed(state.iterations() * row_count * numbers_per_row);
}

void read_number_list_from(benchmark::State& state, const rows_file& rows) {
  double items[numbers_per_row];
  for (auto _ : state) {
    state.PauseTiming();
    open_rows(state, rows);
    state.ResumeTiming();
    for (int j = 0; j < row_count; ++j) {
      const records::outcome result = records::read_number_list(records::input_unit, items);
      if (!result.is_done()) state.SkipWithError("a row failed to read");
      benchmark::DoNotOptimize(items);
    }
  }
  count_numbers(state);
}

void read_number_list_rows(benchmark::State& state) { read_number_list_from(state, file()); }
BENCHMARK(read_number_list_rows);

void read_number_list_varied_rows(benchmark::State& state) {
  read_number_list_from(state, varied_file());
}
BENCHMARK(read_number_list_varied_rows);

void read_record_rows(benchmark::State& state) {
  std::string_view record;
  for (auto _ : state) {
    state.PauseTiming();
    open_rows(state);
    state.ResumeTiming();
    for (int j = 0; j < row_count; ++j) {
      if (!records::read_record(records::input_unit, record).is_done()) {
        state.SkipWithError("a record failed to read");
      }
      benchmark::DoNotOptimize(record);
    }
  }
  count(state);
}
BENCHMARK(read_record_rows);

std::vector<std::string_view> numbers_of_rows() {
  std::vector<std::string_view> numbers;
  const std::string& text = rows_text();
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    const std::size_t end = text.find_first_of(" \n", i);
    numbers.push_back(std::string_view(text).substr(i, end - i));
    i = end;
  }
  return numbers;
}

// The exact conversion alone, as every number took it before the fast path.
void decimal_to_double_exact_numbers(benchmark::State& state) {
  const std::vector<std::string_view> numbers = numbers_of_rows();
  for (auto _ : state) {
    for (std::string_view number : numbers) {
      const records::decimal_result converted =
          records::decimal_to_double_exact(number.data(), number.size());
      benchmark::DoNotOptimize(converted);
    }
  }
  count(state);
}
BENCHMARK(decimal_to_double_exact_numbers);

void decimal_to_double_numbers(benchmark::State& state) {
  const std::vector<std::string_view> numbers = numbers_of_rows();
  for (auto _ : state) {
    for (std::string_view number : numbers) {
      const records::decimal_result converted =
          records::decimal_to_double(number.data(), number.size());
      benchmark::DoNotOptimize(converted);
    }
  }
  count(state);
}
BENCHMARK(decimal_to_double_numbers);

}  // namespace
