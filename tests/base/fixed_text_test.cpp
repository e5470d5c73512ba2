// SPDX-License-Identifier: Apache-2.0
// Text from outside shown in a line: the usage error's option and the
// directory of -C, the check's headers and records.

#include "base/fixed_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(PutShown, CutsAtTheColumnsWithoutSplittingACharacterAndShowsControlsAsQuestionMarks) {
  struct row {
    std::string text;
    std::size_t columns;
    std::string expected;
    bool cut;
    const char* why;
  };
  const std::vector<row> rows = {
      {"abc", 3, "abc", false, "exactly the columns"},
      {"abcd", 3, "abc", true, "one byte more"},
      {"", 0, "", false, "nothing"},
      {"a\tb\nc\rd\x7f", 20, "a?b?c?d?", false, "tab, line feed, carriage return, DEL"},
      {std::string("a\0b", 3), 20, "a?b", false, "a NUL byte"},
      {"ab\xC3\xA9", 3, "ab", true, "a two-byte character cut after its first byte"},
      {"ab\xC3\xA9", 4, "ab\xC3\xA9", false, "the character whole"},
      {"a\xE2\x82\xAC", 3, "a", true, "a three-byte character cut inside"},
      {"\xE2\x82\xAC"
       "b",
       3, "\xE2\x82\xAC", true, "cut right after a whole character"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    char bytes[64];
    fixed_text out(bytes);
    const bool cut = out.put_shown(r.text, r.columns);
    EXPECT_EQ(out.view(), r.expected);
    EXPECT_EQ(cut, r.cut);
  }
}

}  // namespace
}  // namespace base
