#include "report/signals.h"

namespace report {

// Plain version: signals keep their default actions until the handlers are in.
void install_signal_handlers() {}

void handle_signal(int, siginfo_t*, void*) {}

}  // namespace report
