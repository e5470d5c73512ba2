#include "records/unit.h"
#include "report/signals.h"
#include "resample/run.h"

int main() {
  records::reserve_standard_descriptors();
  report::install_signal_handlers();
  resample::run();
}
