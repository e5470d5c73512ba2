// SPDX-License-Identifier: Apache-2.0
// The one write-all loop: the failure report, --help and --version, and
// every record written go through it, so each way a write can come back is
// held here against a scripted write(2).

#include "base/write_all.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

// One scripted answer of write(2): how many bytes it takes (at most what it
// is asked), or -1 with `error`.
struct answer {
  ssize_t taken;
  int error = 0;
};

std::vector<answer> script;
std::size_t next_answer = 0;
std::string received;

ssize_t scripted_write(int, const void* bytes, std::size_t count) {
  if (next_answer == script.size()) {
    ADD_FAILURE() << "write called after the script's end";
    errno = ENOSPC;
    return -1;
  }
  const answer a = script[next_answer++];
  if (a.taken < 0) {
    errno = a.error;
    return -1;
  }
  const std::size_t n = std::min(count, static_cast<std::size_t>(a.taken));
  received.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

TEST(WriteAll, GoesOnAfterPartialAndInterruptedWritesAndStopsAtAFailure) {
  struct row {
    std::string text;
    std::vector<answer> script;
    std::size_t written;
    int error;
    const char* why;
  };
  const std::vector<row> rows = {
      {"record\n", {{7}}, 7, 0, "one write takes it all"},
      {"record\n", {{3}, {2}, {2}}, 7, 0, "partial writes go on with the rest"},
      {"record\n", {{-1, EINTR}, {-1, EINTR}, {7}}, 7, 0, "an interrupted write is made again"},
      {"record\n", {{4}, {-1, EINTR}, {3}}, 7, 0, "interrupted after a partial write"},
      {"record\n", {{-1, ENOSPC}}, 0, ENOSPC, "a failure ends it with its error"},
      {"record\n", {{5}, {-1, EPIPE}}, 5, EPIPE, "what went out before the failure is told"},
      {"record\n", {{2}, {0}}, 2, EIO, "a write that takes no byte is a failure (EIO)"},
      {"", {{0}}, 0, 0, "an empty text is written by a write of nothing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    script = r.script;
    next_answer = 0;
    received.clear();
    const write_result result = write_all(scripted_write, 1, r.text);
    EXPECT_EQ(result.written, r.written);
    EXPECT_EQ(result.error, r.error);
    EXPECT_EQ(received, r.text.substr(0, r.written));
    EXPECT_EQ(next_answer, script.size()) << "every scripted write made, no more";
  }
}

}  // namespace
}  // namespace base
