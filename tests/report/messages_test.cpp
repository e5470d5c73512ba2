// SPDX-License-Identifier: Apache-2.0
#include "report/messages.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace report {
namespace {

// Checks the table behind find_message from three sides: sample numbers give the right severity
// and text, unlisted numbers give a null text, and each message found from 1 to 999 appears in the
// failure guide. The last test reads the guide from the source tree, so a new message needs a line
// there too.
TEST(MessageTable, HoldsEveryReportedNumberWithItsSeverityAndText) {
  struct row {
    int number;
    severity level;
    const char* text;
  };
  const row rows[] = {
      {9, severity::severe, "permission to access file denied, unit %d, file %s"},
      {24, severity::severe, "end-of-file during read, unit %d, file %s"},
      {41, severity::severe, "insufficient virtual memory"},
      {69, severity::error, "process interrupted (SIGINT)"},
      {75, severity::error, "floating point exception"},
      {98, severity::severe,
       "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
      {174, severity::severe, "SIGSEGV, %s"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.number);
    const message_row found = find_message(base::message{r.number});
    ASSERT_NE(found.text, nullptr);
    EXPECT_EQ(found.level, r.level);
    EXPECT_STREQ(found.text, r.text);
  }
}

TEST(MessageTable, KnowsNoOtherNumbers) {
  // Includes 25, next to the listed 24, and -9, the negative of a listed number.
  for (int number : {0, 1, 25, 264, 1000, -9}) {
    EXPECT_EQ(find_message(base::message{number}).text, nullptr) << number;
  }
}

// The failure guide must keep up with the table: every message appears there
// on one line with its number and the fixed start of its text.
TEST(MessageTable, EveryMessageIsDocumentedWithItsNumberAndText) {
  std::ifstream file(std::string(RESAMPLE_SOURCE_DIR) + "/docs/failures.md");
  ASSERT_TRUE(file) << "docs/failures.md";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);

  int documented = 0;
  for (int number = 1; number < 1000; ++number) {
    const message_row found = find_message(base::message{number});
    if (found.text == nullptr) continue;
    std::string text = found.text;
    // Cuts at the first conversion, then at the unit clause: "end-of-file during read, unit %d,
    // file %s" becomes "end-of-file during read". A text with neither stays whole, since substr
    // accepts npos as a length.
    text = text.substr(0, text.find_first_of("%"));
    text = text.substr(0, text.find(", unit"));
    // The number must stand alone: 24 is not found in 124 or 240.
    const std::regex number_word("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
    const bool on_one_line = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos && std::regex_search(l, number_word);
    });
    EXPECT_TRUE(on_one_line) << number << " \"" << text << "\" is not in docs/failures.md";
    ++documented;
  }
  // Without this, a lookup that found nothing would pass the loop unnoticed.
  EXPECT_GT(documented, 0);
}

}  // namespace
}  // namespace report
