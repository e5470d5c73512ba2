// SPDX-License-Identifier: Apache-2.0
#include "records/open_forecast.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "base/system.h"
#include "records/open_rules.h"
#include "records/path.h"
#include "records/unit.h"

namespace records {
namespace {

open_forecast failed(int unit, const char* path, int error_code) {
  name_unopened_unit(unit, path, error_code);
  return {.opened = outcome::error(open_failure_message(error_code))};
}

}  // namespace

open_forecast forecast_open(int unit, std::string_view name, int compared_unit) {
  char path[path_room + 1];
  int error_code = 0;
  if (!resolve_name(name, path, error_code)) {
    name_unopened_unit(unit, path, error_code);
    return {.opened = outcome::error(error_code != 0 ? open_failure_message(error_code)
                                                     : message::bad_file_name)};
  }

  struct stat status {};
  if (base::sys.stat(path, &status) != 0) {
    // The open fails as the status query does, except that a missing file
    // is created: that needs writing and searching its directory.
    if (errno != ENOENT) return failed(unit, path, errno);
    char created[path_room + 1];
    std::memcpy(created, path, sizeof created);
    if (!follow_links(created)) return failed(unit, path, errno);
    cut_to_directory(created);
    if (base::sys.access(created, W_OK | X_OK) != 0) return failed(unit, path, errno);
    name_unopened_unit(unit, path, 0);
    return {};
  }

  if (S_ISDIR(status.st_mode)) return failed(unit, path, EISDIR);
  if (S_ISSOCK(status.st_mode)) return failed(unit, path, ENXIO);
  open_forecast forecast;
  if (!is_fifo_output(unit, status) && base::sys.access(path, R_OK | W_OK) != 0) {
    // Refused for writing: the read-only open that follows decides.
    if (!retried_read_only(errno)) return failed(unit, path, errno);
    if (base::sys.access(path, R_OK) != 0) return failed(unit, path, errno);
    forecast.read_only = true;
  }
  forecast.same_file = unit_is_file(compared_unit, status.st_dev, status.st_ino);
  struct stat standard_output {};
  forecast.is_standard_output =
      S_ISREG(status.st_mode) && base::sys.fstat(STDOUT_FILENO, &standard_output) == 0 &&
      standard_output.st_dev == status.st_dev && standard_output.st_ino == status.st_ino;
  name_unopened_unit(unit, path, 0);
  return forecast;
}

}  // namespace records
