// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <signal.h>

#include <initializer_list>

// Every signal that can be held back, held for the life of the object: for
// a step that a signal's ending must not cut in two. A fault (SIGSEGV, SIGILL,
// SIGFPE) is not held: a blocked fault ends the process at once, without its
// report, so it is taken at once, also when another process sends it, and
// the ending it leads to must cope. The mask is set directly: nothing is left
// to report a failure of it to.

namespace base {

class held_signals {
 public:
  held_signals() {
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGILL, SIGFPE})
      sigdelset(&all, fault);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~held_signals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace base
