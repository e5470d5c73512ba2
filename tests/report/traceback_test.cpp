// SPDX-License-Identifier: Apache-2.0
#include "report/traceback.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/traceback_shape.h"

namespace report {
namespace {

using test_support::traceback_header;

// What follows the 16 address digits on each expected frame line, line feed included, since no
// frame here resolves to more than its image and address.
constexpr std::string_view unknown_columns = "  Unknown               Unknown  Unknown\n";

// A function of this executable, whose image is "report_test".
[[gnu::noinline]] void marker_function() { asm volatile(""); }

// Formats into a buffer filled with '#' and takes the returned length as the string's size, so a
// length beyond `capacity` would show up as extra characters in the comparison. The 8 spare bytes
// belong to the string too.
std::string format(std::span<void* const> frames, bool abnormal, std::size_t capacity) {
  std::string buffer(capacity + 8, '#');
  buffer.resize(detail::append_frame_lines(buffer.data(), 0, capacity, frames, abnormal));
  return buffer;
}

TEST(TracebackLines, ShowImageAndAddressInTheHeadersColumns) {
  // The dynamic loader's name is longer than the column: it is cut to 17.
  void* loader = reinterpret_cast<void*>(getauxval(AT_BASE));
  // AT_BASE is zero in a program started without a dynamic loader, which would leave no second
  // image to name.
  ASSERT_NE(loader, nullptr);
  void* own = reinterpret_cast<void*>(&marker_function);
  // An address inside no loaded image, so the line falls back to "Unknown" but still prints the
  // address in 16 digits.
  void* nowhere = reinterpret_cast<void*>(0x10);
  const std::array frames{own, loader, nowhere};

  // 16 hexadecimal digits and the terminating null.
  char own_address[17];
  std::snprintf(own_address, sizeof own_address, "%016lX", reinterpret_cast<unsigned long>(own));
  char loader_address[17];
  std::snprintf(loader_address, sizeof loader_address, "%016lX",
                reinterpret_cast<unsigned long>(loader));
  // The image column is 17 wide plus two spaces: "report_test" has 11 characters and gets 8
  // spaces, while the cut loader name fills all 17 and gets 2.
  const std::string expected = std::string(traceback_header) + "report_test        " + own_address +
                               std::string(unknown_columns) + "ld-linux-x86-64.s  " +
                               loader_address + std::string(unknown_columns) +
                               "Unknown            0000000000000010" + std::string(unknown_columns);
  EXPECT_EQ(format(frames, false, 16384), expected);
}

TEST(TracebackLines, NeverRunPastTheBufferAndEndAfterACutLine) {
  void* nowhere = reinterpret_cast<void*>(0xABC);
  // The same frame twice, so one expected `line` serves for both.
  const std::array frames{nowhere, nowhere};
  const std::string line = "Unknown            0000000000000ABC" + std::string(unknown_columns);
  const std::string header(traceback_header);
  const std::string abnormal = "\nStack trace terminated abnormally.\n";
  struct row {
    bool abnormal;
    std::size_t capacity;
    std::string expected;
    const char* why;
  };
  // Each capacity puts the cut in a different part of the text. In the fourth row 5 bytes are left
  // after two whole lines, which keeps the termination text's line feed and "Stac".
  const row rows[] = {
      {false, 40, header.substr(0, 40), "the header itself is cut"},
      {false, header.size() + 30, header + line.substr(0, 30), "the first frame line is cut"},
      {false, header.size() + line.size(), header + line, "room for exactly one line"},
      {true, header.size() + 2 * line.size() + 5, header + line + line + abnormal.substr(0, 5),
       "the termination line is cut too"},
      {true, 16384, header + line + line + abnormal, "a faulted walk ends with its line"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(format(frames, r.abnormal, r.capacity), r.expected);
  }
}

TEST(TracebackLines, AppendAfterWhatTheBufferHolds) {
  std::string buffer = "message line\n" + std::string(200, '#');
  // 13 is the length of "message line\n", where appending starts. The capacity is that of the
  // whole buffer, 213 bytes, not the 200 still free.
  const std::size_t used = append_traceback(buffer.data(), 13, buffer.size(), nullptr);
  EXPECT_EQ(used, buffer.size()) << "a real stack fills the rest";
  EXPECT_EQ(buffer.substr(0, 13 + traceback_header.size()),
            "message line\n" + std::string(traceback_header));
}

TEST(Traceback, WalksTheCallersFromInsideTheReportingCode) {
  std::string buffer(16384, '\0');
  buffer.resize(append_traceback(buffer.data(), 0, buffer.size(), nullptr));
  test_support::traceback_frames frames;
  ASSERT_TRUE(test_support::parse_traceback(buffer, frames));
  ASSERT_GE(frames.images.size(), 3u);
  // A sanitizer's wrapper of the walker may come first.
  EXPECT_NE(std::find(frames.images.begin(), frames.images.end(), "report_test"),
            frames.images.end());
  EXPECT_NE(std::find(frames.images.begin(), frames.images.end(), "libc.so.6"), frames.images.end())
      << "the walk reaches the process's entry through libc";
}

// Walkers that store two frames and then fault, as a walk over a damaged
// stack would.
void* const stored[] = {reinterpret_cast<void*>(0x1111), reinterpret_cast<void*>(0x2222)};

int store_two(void** frames) {
  frames[0] = stored[0];
  frames[1] = stored[1];
  return 2;
}

// The stores come first, so the two frames are already in the array when the null read raises
// SIGSEGV.
int read_null(void** frames, int) {
  store_two(frames);
  return test_support::read_address(nullptr);
}

int trap(void** frames, int) {
  store_two(frames);
  __builtin_trap();
}

int divide_by_zero(void** frames, int) {
  store_two(frames);
  return test_support::divide_by_zero();
}

// A page mapped from an empty file: reading it is a bus error. Made before
// the walk, as the walk leaves by a jump that runs no destructor.
volatile char* page_past_file_end = nullptr;

void map_page_past_file_end(const test_support::temp_dir& dir) {
  const int fd = open((dir / "empty").c_str(), O_RDWR | O_CREAT, 0600);
  // Mapping an empty file succeeds; only touching the page fails. If the open failed, the
  // descriptor of -1 makes this call fail too, and the assertion below catches it.
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  // The mapping keeps its own reference to the file, so the descriptor is no longer needed.
  close(fd);
  ASSERT_NE(page, MAP_FAILED);
  page_past_file_end = static_cast<volatile char*>(page);
}

int read_past_file_end(void** frames, int) {
  store_two(frames);
  // The file has length zero, so even byte 0 lies past its end. The volatile access keeps the read
  // from being optimised away.
  return page_past_file_end[0];
}

int walk_cleanly(void** frames, int) { return store_two(frames); }

// Does nothing when called: its address is the mark by which the test recognises its own handler.
void sentinel_handler(int) {}

TEST(FrameCollection, AFaultStopsTheWalkAndKeepsTheFramesFoundBeforeIt) {
  const test_support::temp_dir dir;
  map_page_past_file_end(dir);
  // One signal for each of the four faulting walkers below.
  constexpr int guarded[] = {SIGSEGV, SIGILL, SIGBUS, SIGFPE};
  struct row {
    detail::stack_walker walker;
    bool faults;
    const char* why;
  };
  const row rows[] = {
      {read_null, true, "memory fault"},
      {trap, true, "illegal instruction"},
      {read_past_file_end, true, "bus error"},
      {divide_by_zero, true, "arithmetic fault"},
      {walk_cleanly, false, "a walk that ends by itself"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    struct sigaction sentinel {};
    sentinel.sa_handler = sentinel_handler;
    std::array<struct sigaction, 4> before{};
    for (std::size_t i = 0; i < before.size(); ++i)
      sigaction(guarded[i], &sentinel, &before[i]);

    std::array<void*, 8> frames;
    // Starts as the opposite of the expected value, so the check passes only if collect_frames
    // sets the flag, for a clean walk as well as a faulted one.
    bool abnormal = !r.faults;
    const std::size_t count = detail::collect_frames(r.walker, frames, abnormal);
    EXPECT_EQ(abnormal, r.faults);
    // A walker that faults never returns its 2, so for those rows the count has to come from what
    // was stored. The assertion also guards the reads of `frames`, which starts uninitialised.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(frames[0], stored[0]);
    EXPECT_EQ(frames[1], stored[1]);

    for (std::size_t i = 0; i < before.size(); ++i) {
      struct sigaction after {};
      // One call puts back the handler from before the row and fetches the one collect_frames
      // left, which must be the sentinel again.
      sigaction(guarded[i], &before[i], &after);
      EXPECT_EQ(after.sa_handler, sentinel_handler) << "handler of signal " << guarded[i];
    }
  }
  // Unmapped only after the last row, as read_past_file_end needs the page during the loop.
  munmap(const_cast<char*>(page_past_file_end), 4096);
}

TEST(GuardedRead, ReadsWhatIsThereAndSurvivesWhatIsNot) {
  const unsigned char readable = 0x62;
  unsigned char byte = 0;
  EXPECT_TRUE(read_byte_guarded(&readable, byte));
  EXPECT_EQ(byte, 0x62);

  // Mapped but without read permission, so the address is valid and the read still faults, unlike
  // the null address tried after it.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  // Neither the 0x62 read before nor zero, so a failed read that stored either would be noticed.
  // The one check at the end covers both failing reads.
  byte = 7;
  EXPECT_FALSE(read_byte_guarded(page, byte));
  EXPECT_FALSE(read_byte_guarded(nullptr, byte));
  EXPECT_EQ(byte, 7) << "left unchanged";
  munmap(page, 4096);
}

}  // namespace
}  // namespace report
