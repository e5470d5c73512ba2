// SPDX-License-Identifier: Apache-2.0
#include "report/traceback.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <string_view>

#include <dlfcn.h>
#include <sys/auxv.h>
#include <ucontext.h>
#include <unwind.h>

#include "base/fixed_text.h"

namespace report {
namespace {

// More frames than the report buffer can show lines for: the cut at the
// buffer's end, not this bound, limits a deep stack.
constexpr std::size_t max_frames = 256;

constexpr std::string_view header =
    "Image              PC                Routine            Line        Source             \n";
static_assert(header.size() == 88);

constexpr std::string_view abnormal_end = "\nStack trace terminated abnormally.\n";

// Every frame line shows these three columns the same way: routine padded to
// 17, line right-aligned in 10, source uncut.
constexpr std::string_view unknown_columns =
    "  Unknown          "  // routine, padded to 17
    "     Unknown"         // line, right-aligned in 10
    "  Unknown\n";         // source
static_assert(unknown_columns.size() == 2 + 17 + 2 + 10 + 2 + 7 + 1);
constexpr std::size_t image_width = 17;

constexpr int guarded_signals[] = {SIGSEGV, SIGILL, SIGBUS, SIGFPE};

// Where a fault during a guarded task jumps back to. One guarded task runs at
// a time: a signal handler that starts another never returns to the first.
sigjmp_buf guard_escape;

void escape_guard(int, siginfo_t*, void*) { siglongjmp(guard_escape, 1); }

// Runs task(argument) with temporary handlers for the faults a walk over a
// damaged stack can meet; true when it completed, false when it faulted.
// sigsetjmp saves the signal mask, so the jump back also undoes the mask of
// the fault's handler.
bool run_guarded(void (*task)(void*), void* argument) {
  struct sigaction temporary {};
  temporary.sa_sigaction = escape_guard;
  temporary.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&temporary.sa_mask);
  std::array<struct sigaction, std::size(guarded_signals)> previous{};
  for (std::size_t i = 0; i < previous.size(); ++i) {
    sigaction(guarded_signals[i], &temporary, &previous[i]);
  }
  volatile bool completed = false;
  if (sigsetjmp(guard_escape, 1) == 0) {
    task(argument);
    completed = true;
  }
  for (std::size_t i = 0; i < previous.size(); ++i) {
    sigaction(guarded_signals[i], &previous[i], nullptr);
  }
  return completed;
}

struct walk {
  detail::stack_walker walker;
  std::span<void*> frames;
  int count;
};

void run_walk(void* argument) {
  auto& w = *static_cast<walk*>(argument);
  w.count = w.walker(w.frames.data(), static_cast<int>(w.frames.size()));
}

struct byte_read {
  const void* address;
  unsigned char byte;
};

// The load is written in assembly: the address may be anything, null
// included, and it is the guard, not the compiler or a sanitizer, that
// must meet the fault.
void run_byte_read(void* argument) {
  auto& r = *static_cast<byte_read*>(argument);
  unsigned value;
  asm volatile("movzbl (%1), %0" : "=r"(value) : "r"(r.address) : "memory");
  r.byte = static_cast<unsigned char>(value);
}

// The bounds of the program's own image, from the linker: its first mapped
// byte and the end of its data. A statically linked program has no entry in
// the loader's list that dladdr reads, so these tell its frames apart.
extern "C" {
extern const char __executable_start[];
extern const char _end[];
}

bool in_program_image(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return at >= reinterpret_cast<std::uintptr_t>(__executable_start) &&
         at < reinterpret_cast<std::uintptr_t>(_end);
}

// Whether `info` describes the main program: the image that holds the
// program's entry point.
bool is_main_program(const Dl_info& info) {
  Dl_info entry{};
  return dladdr(reinterpret_cast<const void*>(getauxval(AT_ENTRY)), &entry) != 0 &&
         entry.dli_fbase == info.dli_fbase;
}

// The file the kernel was asked to run, or nothing when the kernel did not
// say (AT_EXECFN came with Linux 2.6.26).
std::string_view executable_path() {
  const auto executable = getauxval(AT_EXECFN);
  if (executable == 0) return {};
  return reinterpret_cast<const char*>(executable);
}

// The base name of the image holding `address`. dladdr reads the loader's
// list of loaded objects and allocates nothing. For the main program it
// gives argv[0], which whoever starts the program chooses (or leaves
// empty); the file the kernel was asked to run names the executable itself.
// In a static program the list is empty and dladdr finds nothing, but the
// linker's bounds still say which addresses are the program's.
std::string_view image_name(const void* address) {
  Dl_info info{};
  std::string_view path;
  if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
    path = info.dli_fname;
    if (is_main_program(info)) {
      if (const std::string_view executable = executable_path(); !executable.empty())
        path = executable;
    }
  } else if (in_program_image(address)) {
    path = executable_path();
  }
  if (path.empty()) return "Unknown";
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  return path;
}

// One frame line of 76 characters, cut where `out` ends.
void put_frame_line(base::fixed_text& out, const void* address) {
  const std::string_view image = image_name(address).substr(0, image_width);
  out.put(image).repeat(' ', image_width - image.size() + 2);
  out.hex(reinterpret_cast<std::uintptr_t>(address), 16, base::hex_case::upper);
  out.put(unknown_columns);
}

// The frames of a signal report start at the interrupted instruction. The
// unwinder reports that frame with its exact address (it is a signal frame,
// not a return address), so everything before it is the handler's own.
std::span<void* const> from_interrupted(std::span<void* const> frames, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  const auto* interrupted = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
  const auto found = std::find(frames.begin(), frames.end(), interrupted);
  if (found != frames.end())
    return frames.subspan(static_cast<std::size_t>(found - frames.begin()));
  // The unwinder could not step through the signal frame: none of the frames
  // it gave belongs to the interrupted routine, so show that one alone.
  return {};
}

struct unwind_walk {
  void** frames;
  int max;
  int count;
  bool own_frame_skipped;
};

_Unwind_Reason_Code store_frame(_Unwind_Context* context, void* argument) {
  auto& w = *static_cast<unwind_walk*>(argument);
  if (!w.own_frame_skipped) {
    w.own_frame_skipped = true;
    return _URC_NO_REASON;
  }
  const _Unwind_Ptr address = _Unwind_GetIP(context);
  // The unwinder reports one frame past the process's entry, at address 0.
  if (address == 0 || w.count == w.max) return _URC_END_OF_STACK;
  w.frames[w.count++] = reinterpret_cast<void*>(address);
  return _URC_NO_REASON;
}

// The return addresses of the active frames, its caller's first, from the
// unwinder of the runtime the program is linked with. glibc's backtrace
// gives the same addresses through the same unwinder, but loads it as a
// shared library at its first call, which every start of the program would
// pay for.
int walk_stack(void** frames, int max) {
  unwind_walk w{frames, max, 0, false};
  _Unwind_Backtrace(store_frame, &w);
  return w.count;
}

}  // namespace

namespace detail {

std::size_t collect_frames(stack_walker walker, std::span<void*> frames,
                           bool& terminated_abnormally) {
  // The walker stores addresses one by one; after a fault the stored ones
  // are the leading non-null entries.
  std::fill(frames.begin(), frames.end(), nullptr);
  walk w{walker, frames, 0};
  terminated_abnormally = !run_guarded(run_walk, &w);
  if (terminated_abnormally) {
    return static_cast<std::size_t>(std::find(frames.begin(), frames.end(), nullptr) -
                                    frames.begin());
  }
  return static_cast<std::size_t>(std::clamp(w.count, 0, static_cast<int>(frames.size())));
}

std::size_t append_frame_lines(char* buffer, std::size_t used, std::size_t capacity,
                               std::span<void* const> frames, bool terminated_abnormally) {
  base::fixed_text out({buffer, capacity}, used);
  out.put(header);
  for (const void* address : frames) {
    if (out.cut()) break;
    put_frame_line(out, address);
  }
  if (terminated_abnormally) out.put(abnormal_end);
  return out.size();
}

}  // namespace detail

std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity,
                             const void* signal_context) {
  std::array<void*, max_frames> frames;
  bool abnormal = false;
  const std::size_t count = detail::collect_frames(walk_stack, frames, abnormal);
  std::span<void* const> shown{frames.data(), count};
  void* interrupted_only[1];
  if (signal_context != nullptr) {
    shown = from_interrupted(shown, signal_context);
    if (shown.empty()) {
      const auto* uc = static_cast<const ucontext_t*>(signal_context);
      interrupted_only[0] = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
      shown = interrupted_only;
    }
  }
  return detail::append_frame_lines(buffer, used, capacity, shown, abnormal);
}

void prime_stack_walker() {
  void* frames[2];
  (void)walk_stack(frames, 2);
}

bool read_byte_guarded(const void* address, unsigned char& byte) {
  byte_read r{address, 0};
  if (!run_guarded(run_byte_read, &r)) return false;
  byte = r.byte;
  return true;
}

}  // namespace report
