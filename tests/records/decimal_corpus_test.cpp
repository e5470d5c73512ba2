// SPDX-License-Identifier: Apache-2.0
// Conformance against the parse-number-fxx corpus: lines of correctly
// rounded (ties to even) binary64 bits beside their decimal text. Columns
// [14,30) hold the bits in hexadecimal and [31,EOL) the text; overflowing
// texts list infinity and underflowing ones +0. Every text of a form the
// conversion accepts must give exactly the listed bits.
//
// Every run checks the sample committed in tests/data/parse-number-fxx
// (the same files, a few thousand lines each, drawn to keep the hard cases
// by tools/sample_decimal_corpus.py); the whole corpus (4.2 million lines),
// found through $RESAMPLE_TESTDATA, is the disabled test below, registered
// under the ctest label `corpus`.

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "records/decimal.h"
#include "support/fp_env.h"

namespace records {
namespace {

namespace fs = std::filesystem;

constexpr const char* corpus_files[] = {
    "exhaustive-float16.txt.xz",        "freetype-2-7.txt.xz",
    "google-double-conversion.txt.xz",  "google-wuffs.txt.xz",
    "lemire-fast-double-parser.txt.xz", "lemire-fast-float.txt.xz",
    "more-test-cases.txt.xz",           "remyoudompheng-fptest-0.txt.xz",
    "remyoudompheng-fptest-2.txt.xz",   "remyoudompheng-fptest-3.txt.xz",
    "tencent-rapidjson.txt.xz",         "ulfjack-ryu.txt.xz",
};

const fs::path sample_dir = fs::path(RESAMPLE_SOURCE_DIR) / "tests" / "data" / "parse-number-fxx";

// The whole corpus: $RESAMPLE_TESTDATA/parse-number-fxx.
std::optional<fs::path> find_corpus() {
  if (const char* given = std::getenv("RESAMPLE_TESTDATA")) {
    return fs::path(given) / "parse-number-fxx";
  }
  return std::nullopt;
}

bool have_xz() { return std::system("xz --version > /dev/null 2>&1") == 0; }

// An accepted form as the corpus writes numbers: digits with at most one
// point and at least one digit, then optionally e or E, a sign and digits.
// Written apart from the conversion so that a fault there cannot hide lines.
bool is_accepted_form(std::string_view text) {
  std::size_t i = 0;
  bool digit = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i, digit = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i, digit = true;
  }
  if (!digit) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
  }
  return i == text.size();
}

struct tally {
  std::size_t checked = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
};

constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;
constexpr std::size_t failures_shown = 10;

// Checks every line of one compressed file.
tally check_file(const fs::path& file) {
  tally counts;
  const std::string command = "xz -dc '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return counts;
  }
  char* line = nullptr;
  std::size_t capacity = 0;
  std::size_t lines = 0;
  ssize_t length = 0;
  while ((length = ::getline(&line, &capacity, pipe)) > 0) {
    ++lines;
    std::string_view row(line, static_cast<std::size_t>(length));
    if (row.back() == '\n') row.remove_suffix(1);
    std::uint64_t expected = 0;
    if (row.size() < 32 ||
        std::from_chars(row.data() + 14, row.data() + 30, expected, 16).ptr != row.data() + 30) {
      ADD_FAILURE() << file.filename() << " line " << lines << " is malformed: " << row;
      continue;
    }
    const std::string_view text = row.substr(31);
    if (!is_accepted_form(text)) {
      ++counts.skipped;
      continue;
    }
    ++counts.checked;
    const decimal_result result = decimal_to_double(text.data(), text.size());
    const auto status = expected == infinity_bits ? decimal_status::overflow : decimal_status::ok;
    if (std::bit_cast<std::uint64_t>(result.value) != expected || result.status != status) {
      if (++counts.failed <= failures_shown) {
        ADD_FAILURE() << file.filename() << " line " << lines << ": " << text << " gave "
                      << std::hex << std::bit_cast<std::uint64_t>(result.value) << std::dec
                      << " status " << static_cast<int>(result.status) << ", expected "
                      << row.substr(14, 16);
      }
    }
  }
  std::free(line);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  if (lines == 0) ADD_FAILURE() << command << " gave no line";
  return counts;
}

void check_corpus(const fs::path& dir) {
  tally total;
  for (const char* name : corpus_files) {
    SCOPED_TRACE(name);
    const tally counts = check_file(dir / name);
    total.checked += counts.checked;
    total.skipped += counts.skipped;
    total.failed += counts.failed;
  }
  std::cout << "corpus lines checked: " << total.checked << ", skipped: " << total.skipped
            << ", wrong: " << total.failed << '\n';
  EXPECT_EQ(total.failed, 0u);
  EXPECT_GT(total.checked, 0u);
}

using DecimalCorpus = test_support::run_fp_mode_test;

// The sample is part of the checkout, so it is never skipped: a missing
// file or a missing xz (a listed prerequisite) fails.
TEST_F(DecimalCorpus, SampleOfEveryFileGivesTheListedBits) {
  ASSERT_TRUE(have_xz()) << "the corpus sample needs xz (apt-get install xz-utils)";
  check_corpus(sample_dir);
}

// Run with `ctest -L corpus` (see tests/CMakeLists.txt) or
// records_test --gtest_also_run_disabled_tests --gtest_filter='DecimalCorpus.*'.
TEST_F(DecimalCorpus, DISABLED_EveryLineGivesTheListedBits) {
  const std::optional<fs::path> dir = find_corpus();
  if (!dir || !fs::is_directory(*dir)) {
    GTEST_SKIP() << "corpus not found: set RESAMPLE_TESTDATA to the directory holding "
                    "parse-number-fxx/";
  }
  if (!have_xz()) GTEST_SKIP() << "xz is not installed (apt-get install xz-utils)";
  check_corpus(*dir);
}

}  // namespace
}  // namespace records
