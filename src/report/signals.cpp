// SPDX-License-Identifier: Apache-2.0
#include "report/signals.h"

#include <csignal>
#include <cstdlib>
#include <optional>

#include <ucontext.h>

#include "base/exit_status.h"
#include "base/memory.h"
#include "report/failure.h"
#include "report/messages.h"
#include "report/traceback.h"

// Why everything this handler reaches is safe in every state it can
// interrupt is set out in one place, docs/HACKING.md ("Why the signal handler
// is safe"); a change here keeps that argument true.

namespace report {
namespace {

using base::message;

volatile std::sig_atomic_t signal_in_progress = 0;
// Set when a memory fault raised during a report is handled again.
volatile std::sig_atomic_t fault_reentered = 0;

constexpr int reported_signals[] = {SIGFPE, SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT, SIGINT};

constexpr char segmentation_fault_text[] = "segmentation fault occurred";

// The stack the fault handlers run on, so that a stack overflow is reported
// like any other memory fault instead of killing the process. Static: nothing
// is allocated for it. Its deepest user is a memory fault's report: the
// kernel's signal frame (larger with wide vector registers), the traceback's
// frame array (2 KB) and the unwinder; a memory fault inside that report
// nests a second one. One report of a stack overflow used 9 KB of it (debug
// build, AVX-512 processor): 64 KiB leaves room for the nested report and for
// the larger signal frames of newer processors.
alignas(16) char alternate_stack[64 * 1024];

// First byte of the instruction that a bound check faults on.
constexpr unsigned char bound_check_opcode = 0x62;

// x86 trap numbers, as the kernel stores them in the machine context.
constexpr greg_t divide_error_trap = 0;
constexpr greg_t overflow_trap = 4;
constexpr greg_t bound_range_trap = 5;

void set_disposition(int signal_number, void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// A fault raised by the processor (not sent by a process): returning from
// the handler would run the faulting instruction again.
bool is_fault(int signal_number, const siginfo_t* info) {
  return (signal_number == SIGSEGV || signal_number == SIGILL || signal_number == SIGFPE) &&
         info != nullptr && info->si_code > 0;
}

// The floating-point exception that trapped: a status flag raised while its
// exception is unmasked. Both the SSE and the x87 units keep invalid, denormal,
// zero-divide, overflow, underflow and inexact in bits 0 to 5. nullopt when
// none.
std::optional<message> unmasked_exception_message(const ucontext_t* uc) {
  if (uc == nullptr || uc->uc_mcontext.fpregs == nullptr) return std::nullopt;
  const auto& fp = *uc->uc_mcontext.fpregs;
  const unsigned raised = ((fp.mxcsr & ~(fp.mxcsr >> 7)) | (fp.swd & ~fp.cwd)) & 0x3Fu;
  if (raised & 0x01u) return message::floating_invalid;
  if (raised & 0x04u) return message::floating_divide_by_zero;
  if (raised & 0x08u) return message::floating_overflow;
  if (raised & 0x10u) return message::floating_underflow;
  if (raised & 0x20u) return message::floating_inexact;
  return std::nullopt;
}

message arithmetic_fault_message(const siginfo_t* info, const ucontext_t* uc) {
  switch (info != nullptr ? info->si_code : SI_USER) {
    case FPE_INTDIV: return message::integer_divide_by_zero;
    case FPE_INTOVF: return message::integer_overflow;
    case FPE_FLTDIV: return message::floating_divide_by_zero;
    case FPE_FLTOVF: return message::floating_overflow;
    case FPE_FLTUND: return message::floating_underflow;
    case FPE_FLTRES: return message::floating_inexact;
    case FPE_FLTINV: return message::floating_invalid;
    case FPE_FLTSUB: return message::subscript_trap;
    default: break;
  }
  // The trap number is the kernel's record of the last trap the process
  // took; for a signal sent by another process it is stale, so it counts
  // only for a fault the processor raised.
  if (info != nullptr && info->si_code > 0 && uc != nullptr) {
    switch (uc->uc_mcontext.gregs[REG_TRAPNO]) {
      case divide_error_trap: return message::integer_divide_by_zero;
      case overflow_trap: return message::integer_overflow;
      case bound_range_trap: return message::subscript_trap;
      default: break;  // a floating-point trap: told by the flags below
    }
  }
  return unmasked_exception_message(uc).value_or(message::floating_point_exception);
}

// A memory fault at an instruction that begins with the bound-check opcode
// is an index out of bounds. The byte is read only for a real fault, and
// under a guard, as the address may itself be unreadable; a SIGSEGV sent by
// another process says nothing about the instruction it interrupted.
message memory_fault_message(const siginfo_t* info, const ucontext_t* uc) {
  if (is_fault(SIGSEGV, info) && uc != nullptr) {
    unsigned char first = 0;
    const auto* pc = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    if (read_byte_guarded(pc, first) && first == bound_check_opcode) {
      return message::index_out_of_bounds;
    }
  }
  return message::segmentation_fault;
}

}  // namespace

void install_signal_handlers() {
  prime_stack_walker();
  // A write past the file-size limit then fails with EFBIG like any other
  // failed write: its report, and the partial record removed, instead of a
  // silent death that leaves the last record cut.
  set_disposition(SIGXFSZ, SIG_IGN);
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  const bool have_alternate_stack = sigaltstack(&stack, nullptr) == 0;
  struct sigaction action {};
  action.sa_sigaction = handle_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : reported_signals) {
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    const bool fault =
        signal_number == SIGSEGV || signal_number == SIGILL || signal_number == SIGFPE;
    if (fault && have_alternate_stack) action.sa_flags |= SA_ONSTACK;
    if (signal_number == SIGINT || signal_number == SIGQUIT) {
      // Started in the background of a shell that ignores them: keep it so.
      struct sigaction inherited {};
      if (sigaction(signal_number, nullptr, &inherited) == 0 &&
          (inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN) {
        continue;
      }
    }
    sigaction(signal_number, &action, nullptr);
  }
}

void handle_signal(int signal_number, siginfo_t* info, void* context) {
  if (signal_in_progress != 0) {
    // A signal during a report is dropped, and a sent SIGSEGV handled again.
    // A fault raised by the report itself cannot be dropped: returning runs
    // the faulting instruction again, forever. A first memory fault is
    // handled again; any other fault, or a memory fault inside that second
    // report, takes the default action, which ends the process by the signal.
    const bool fault = is_fault(signal_number, info);
    if (signal_number != SIGSEGV || (fault && fault_reentered != 0)) {
      if (fault) set_disposition(signal_number, SIG_DFL);
      return;
    }
    if (fault) fault_reentered = 1;
  }
  signal_in_progress = 1;

  if (base::allocation_in_progress()) {
    if (is_fault(signal_number, info)) {
      // The allocation cannot finish past its own fault, so nothing would
      // raise the signal again: the instruction faults once more on return
      // and the default action ends the process.
      set_disposition(signal_number, SIG_DFL);
      return;
    }
    base::defer_signal(signal_number);
    signal_in_progress = 0;
    return;
  }

  if (signal_number == SIGABRT) set_disposition(SIGABRT, SIG_IGN);

  const auto* uc = static_cast<const ucontext_t*>(context);
  message name = message::floating_point_exception;
  const char* text = nullptr;
  switch (signal_number) {
    case SIGINT: name = message::interrupted; break;
    case SIGTERM: name = message::killed; break;
    case SIGQUIT: name = message::quit; break;
    case SIGABRT: name = message::abort_trap; break;
    case SIGILL: name = message::illegal_instruction; break;
    case SIGSEGV:
      name = memory_fault_message(info, uc);
      if (name == message::segmentation_fault) text = segmentation_fault_text;
      break;
    case SIGFPE: name = arithmetic_fault_message(info, uc); break;
    default: break;
  }
  if (find_message(name).level == severity::severe) report_severe(name, {text, context});
  report_error(name, {text, context});
  if (signal_number == SIGINT || signal_number == SIGTERM) end_run(base::exit_status::interrupted);
  close_at_exit();
  set_disposition(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace report
