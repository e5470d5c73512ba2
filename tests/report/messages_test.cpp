#include "report/messages.h"

#include <gtest/gtest.h>

namespace report {
namespace {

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
    const message* found = find_message(r.number);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->level, r.level);
    EXPECT_STREQ(found->text, r.text);
  }
}

TEST(MessageTable, KnowsNoOtherNumbers) {
  for (int number : {0, 1, 25, 264, 1000, -9}) {
    EXPECT_EQ(find_message(number), nullptr) << number;
  }
}

}  // namespace
}  // namespace report
