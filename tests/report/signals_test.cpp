// SPDX-License-Identifier: Apache-2.0
#include "report/signals.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/floating_point.h"
#include "base/memory.h"
#include "base/system.h"
#include "support/child_run.h"
#include "support/faults.h"
#include "support/traceback_shape.h"

namespace report {
namespace {

using test_support::child_check;
using test_support::child_result;
using test_support::run_in_child;

// A page holding `first_byte` that may be read but not executed: calling it
// faults at its first instruction, whose byte the handler can read.
void* data_page(unsigned char first_byte) {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  child_check(page != MAP_FAILED);
  std::memset(page, first_byte, 4096);
  return page;
}

void* faulting_page = nullptr;

int jump_into_page() {
  reinterpret_cast<void (*)()>(faulting_page)();
  return 0;
}

int read_null() { return test_support::read_address(nullptr); }

int divide_integer_by_zero() { return test_support::divide_by_zero(); }

int execute_illegal_instruction() { __builtin_trap(); }

volatile int keep_recursing = 1;

// Recurses until the stack runs out, a page per call.
int overflow_stack() {
  volatile char page[4096];
  page[0] = static_cast<char>(keep_recursing);
  if (keep_recursing == 0) return page[0];
  return overflow_stack() + page[0];
}

// Unmasks one SSE exception (its mask bit is the flag bit shifted by 7) and
// computes an operation that raises it.
int sse_fault(unsigned flag, double a, double b) {
  _mm_setcsr(_mm_getcsr() & ~(flag << 7) & ~base::run_mxcsr_bits);
  volatile double x = a;
  volatile double y = b;
  volatile double r = x / y;
  return static_cast<int>(r);
}

struct fault_row {
  int (*fault)();
  bool exits;  // else death by SIGABRT
  int status;
  std::string message_line;
  const char* why;
};

class SignalHandlers : public ::testing::Test {
 protected:
  static child_result run_fault(int (*fault)()) {
    return run_in_child([fault] {
      install_signal_handlers();
      return fault();
    });
  }

  static void expect_signal_report(const child_result& r, const std::string& message_line,
                                   test_support::traceback_frames& frames) {
    ASSERT_EQ(r.writes.size(), 1u) << r.err();
    EXPECT_EQ(test_support::before_traceback(r.writes[0]), message_line);
    EXPECT_TRUE(test_support::parse_traceback(test_support::traceback_part(r.writes[0]), frames));
  }
};

TEST_F(SignalHandlers, ProcessorFaultsAreReportedByCauseAndEndAsTheirMessageSays) {
  const fault_row rows[] = {
      {read_null, true, 174, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n",
       "memory fault"},
      {divide_integer_by_zero, true, 71, "forrtl: severe (71): integer divide by zero\n",
       "FPE_INTDIV"},
      {execute_illegal_instruction, true, 168,
       "forrtl: severe (168): Program Exception - illegal instruction\n", "ud2"},
      {[] { return sse_fault(0x04, 1.0, 0.0); }, false, 0,
       "forrtl: error (73): floating divide by zero\n", "FPE_FLTDIV"},
      {[] { return sse_fault(0x08, 1e308, 1e-308); }, false, 0,
       "forrtl: error (72): floating overflow\n", "FPE_FLTOVF"},
      {[] { return sse_fault(0x10, 1e-308, 1e308); }, false, 0,
       "forrtl: error (74): floating underflow\n", "FPE_FLTUND"},
      {[] { return sse_fault(0x20, 1.0, 3.0); }, false, 0,
       "forrtl: error (140): floating inexact\n", "FPE_FLTRES"},
      {[] { return sse_fault(0x01, 0.0, 0.0); }, false, 0, "forrtl: error (65): floating invalid\n",
       "FPE_FLTINV"},
      {[] { return raise(SIGFPE); }, false, 0, "forrtl: error (75): floating point exception\n",
       "sent, so no cause code"},
  };
  for (const fault_row& r : rows) {
    SCOPED_TRACE(r.why);
    const child_result result = run_fault(r.fault);
    if (r.exits) {
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.exit_status, r.status);
    } else {
      EXPECT_EQ(result.signal, SIGABRT);
    }
    test_support::traceback_frames frames;
    expect_signal_report(result, r.message_line, frames);
  }
}

TEST_F(SignalHandlers, AStackOverflowIsReportedFromTheAlternateStack) {
  // Without a stack of its own the handler cannot run, and the kernel ends
  // the process by SIGSEGV without a word.
  const child_result r = run_fault(overflow_stack);
  EXPECT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.exit_status, 174);
  ASSERT_EQ(r.writes.size(), 1u) << r.err();
  EXPECT_EQ(test_support::before_traceback(r.writes[0]),
            "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n");
  // Thousands of frames: the traceback is cut at the end of the report buffer.
  const std::string_view traceback = test_support::traceback_part(r.writes[0]);
  EXPECT_TRUE(traceback.starts_with("Image")) << traceback.substr(0, 200);
  EXPECT_NE(traceback.find("report_test"), std::string::npos);
}

// A report whose own write faults: the fault must end the process by its
// signal, never send the handler round the faulting instruction forever.
int (*report_write_fault)() = nullptr;

TEST_F(SignalHandlers, AProcessorFaultInsideAReportEndsTheProcessByItsSignal) {
  struct row {
    int (*fault)();
    int signal;
    const char* why;
  };
  const row rows[] = {
      {divide_integer_by_zero, SIGFPE, "an arithmetic fault is not dropped"},
      {execute_illegal_instruction, SIGILL, "nor an illegal instruction"},
      {read_null, SIGSEGV, "a memory fault is reported again once, then ends the process"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    report_write_fault = r.fault;
    const child_result result = run_in_child([] {
      alarm(20);  // a loop ends by SIGALRM instead of hanging the test
      install_signal_handlers();
      base::sys.write_report = [](int, const void*, std::size_t) -> ssize_t {
        return report_write_fault();
      };
      raise(SIGTERM);
      return 0;
    });
    EXPECT_EQ(result.signal, r.signal);
    EXPECT_EQ(result.err(), "") << "every report died in its write";
  }
}

TEST_F(SignalHandlers, AMemoryFaultAtABoundCheckOpcodeIsAnIndexOutOfBounds) {
  struct row {
    unsigned char first_byte;
    int status;
    std::string message_line;
  };
  const row rows[] = {
      {0x62, 154, "forrtl: severe (154): array index out of bounds\n"},
      {0xC3, 174, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.status);
    const child_result result = run_in_child([&] {
      faulting_page = data_page(r.first_byte);
      install_signal_handlers();
      return jump_into_page();
    });
    EXPECT_EQ(result.exit_status, r.status);
    test_support::traceback_frames frames;
    expect_signal_report(result, r.message_line, frames);
    // The traceback starts at the faulting instruction, not in the handler.
    ASSERT_FALSE(frames.addresses.empty());
    EXPECT_EQ(frames.images.front(), "Unknown") << "an anonymous page belongs to no image";
  }
}

TEST_F(SignalHandlers, ASentSignalsTracebackStartsInTheInterruptedRoutine) {
  const child_result result = run_fault([] { return raise(SIGTERM); });
  EXPECT_EQ(result.exit_status, 1);
  test_support::traceback_frames frames;
  expect_signal_report(result, "forrtl: error (78): process killed (SIGTERM)\n", frames);
  // raise is libc's; the handler's frames, in this executable, come first
  // in the walk and must have been left out.
  EXPECT_EQ(frames.images.front(), "libc.so.6");
  EXPECT_NE(std::find(frames.images.begin(), frames.images.end(), "report_test"),
            frames.images.end())
      << "the walk goes on to raise's caller";
}

int probe_calls = 0;

// Raises SIGTERM inside the first allocation and SIGINT inside the second,
// which is the report buffer's, taken while SIGTERM is being handled.
void raise_inside_allocation() {
  ++probe_calls;
  if (probe_calls == 1) {
    raise(SIGTERM);
    const char note[] = "allocation goes on\n";
    (void)!write(STDERR_FILENO, note, sizeof note - 1);
  } else if (probe_calls == 2) {
    raise(SIGINT);
  }
}

TEST_F(SignalHandlers, ASignalInsideAnAllocationWaitsForItsEndAndASecondOneIsDropped) {
  const child_result result = run_in_child([] {
    install_signal_handlers();
    base::sys.allocate = [](std::size_t size) {
      raise_inside_allocation();
      return std::malloc(size);
    };
    (void)base::allocate(64);
    return 0;
  });
  EXPECT_EQ(result.exit_status, 1);
  ASSERT_EQ(result.writes.size(), 2u) << result.err();
  EXPECT_EQ(result.writes[0], "allocation goes on\n");
  EXPECT_TRUE(result.writes[1].starts_with("forrtl: error (78): process killed (SIGTERM)\n"))
      << result.writes[1];
}

TEST_F(SignalHandlers, InheritedIgnoringOfInterruptAndQuitIsKeptAndOtherSignalsAreLeftAlone) {
  const child_result result = run_in_child([] {
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    install_signal_handlers();
    raise(SIGINT);
    raise(SIGQUIT);
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    child_check(action.sa_handler == SIG_IGN);
    sigaction(SIGHUP, nullptr, &action);
    child_check(action.sa_handler == SIG_DFL);
    sigaction(SIGTERM, nullptr, &action);
    child_check(action.sa_sigaction == handle_signal);
    constexpr int required = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    child_check((action.sa_flags & required) == required);
    child_check(sigisemptyset(&action.sa_mask));
    return 0;
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err(), "");
}

}  // namespace
}  // namespace report
