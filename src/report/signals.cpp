#include "report/signals.h"

#include <csignal>
#include <cstdlib>

#include <ucontext.h>

#include "report/failure.h"
#include "base/memory.h"
#include "report/traceback.h"

// Why the handler may call what it calls, in every state it can interrupt:
// - sigaction, kill, write, close, _exit and abort are async-signal-safe.
// - The report buffer comes from malloc. The handler never interrupts an
//   allocation or release of this program (it holds the signal back until
//   the allocation has finished), and the program allocates through nothing
//   else, so malloc's state is consistent whenever the handler calls it.
// - The traceback walks the stack with the runtime's unwinder, which is
//   linked in and loads nothing; install_signal_handlers makes its first
//   walk, so that any one-time setup is done before a handler can run. The
//   unwinder and dladdr look up loaded objects through the dynamic loader,
//   which the program never changes after start (nothing is loaded or
//   unloaded later); getauxval only reads what the kernel passed at start.
// - The fault guard of the walk and of the opcode read uses sigaction,
//   sigsetjmp and siglongjmp, which may leave a signal handler.
// - Message formatting is hand-made (std::to_chars, memcpy) over a fixed
//   table; the signal reports carry no system error, so no error text is
//   looked up.
// - close_all_units only closes descriptors and clears flags; a record
//   operation it interrupted never resumes, as every ending leaves the
//   process.

namespace report {
namespace {

volatile std::sig_atomic_t signal_in_progress = 0;

constexpr int reported_signals[] = {SIGFPE, SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT, SIGINT};

constexpr char segmentation_fault_text[] = "segmentation fault occurred";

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
// zero-divide, overflow, underflow and inexact in bits 0 to 5. 0 when none.
int unmasked_exception_message(const ucontext_t* uc) {
  if (uc == nullptr || uc->uc_mcontext.fpregs == nullptr) return 0;
  const auto& fp = *uc->uc_mcontext.fpregs;
  const unsigned raised = ((fp.mxcsr & ~(fp.mxcsr >> 7)) | (fp.swd & ~fp.cwd)) & 0x3Fu;
  if (raised & 0x01u) return 65;  // invalid
  if (raised & 0x04u) return 73;  // zero-divide
  if (raised & 0x08u) return 72;  // overflow
  if (raised & 0x10u) return 74;  // underflow
  if (raised & 0x20u) return 140;  // inexact
  return 0;
}

int arithmetic_fault_message(const siginfo_t* info, const ucontext_t* uc) {
  switch (info != nullptr ? info->si_code : SI_USER) {
    case FPE_INTDIV: return 71;
    case FPE_INTOVF: return 70;
    case FPE_FLTDIV: return 73;
    case FPE_FLTOVF: return 72;
    case FPE_FLTUND: return 74;
    case FPE_FLTRES: return 140;
    case FPE_FLTINV: return 65;
    case FPE_FLTSUB: return 138;
    default: break;
  }
  // The trap number is the kernel's record of the last trap the process
  // took; for a signal sent by another process it is stale, so it counts
  // only for a fault the processor raised.
  if (info != nullptr && info->si_code > 0 && uc != nullptr) {
    switch (uc->uc_mcontext.gregs[REG_TRAPNO]) {
      case divide_error_trap: return 71;
      case overflow_trap: return 70;
      case bound_range_trap: return 138;
      default: break;  // a floating-point trap: told by the flags below
    }
  }
  if (const int message = unmasked_exception_message(uc)) return message;
  return 75;
}

// A memory fault at an instruction that begins with the bound-check opcode
// is an index out of bounds. The byte is read only for a real fault, and
// under a guard, as the address may itself be unreadable; a SIGSEGV sent by
// another process says nothing about the instruction it interrupted.
int memory_fault_message(const siginfo_t* info, const ucontext_t* uc) {
  if (is_fault(SIGSEGV, info) && uc != nullptr) {
    unsigned char first = 0;
    const auto* pc = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    if (read_byte_guarded(pc, first) && first == bound_check_opcode) return 154;
  }
  return 174;
}

}  // namespace

void install_signal_handlers() {
  prime_stack_walker();
  struct sigaction action {};
  action.sa_sigaction = handle_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : reported_signals) {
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
  if (signal_in_progress != 0 && signal_number != SIGSEGV) return;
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
  int number = 75;
  const char* text = nullptr;
  switch (signal_number) {
    case SIGINT: number = 69; break;
    case SIGTERM: number = 78; break;
    case SIGQUIT: number = 79; break;
    case SIGABRT: number = 76; break;
    case SIGILL: number = 168; break;
    case SIGSEGV:
      number = memory_fault_message(info, uc);
      if (number == 174) text = segmentation_fault_text;
      break;
    case SIGFPE: number = arithmetic_fault_message(info, uc); break;
    default: break;
  }
  // A severe report ends the process in report_failure; an error report
  // returns here.
  report_failure(number, {false, 0, nullptr, text, context});
  close_at_exit();
  if (signal_number == SIGINT || signal_number == SIGTERM) _exit(1);
  set_disposition(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace report
