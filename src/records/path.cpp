// SPDX-License-Identifier: Apache-2.0
#include "records/path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "base/system.h"

namespace records {
namespace {

bool is_blank(char c) { return c == ' '; }

}  // namespace

bool resolve_name(std::string_view name, char (&path)[path_room + 1], int& error_code) {
  // The cut comes before the trimming, so leading blanks use up part of the limit.
  name = name.substr(0, max_path_length);
  while (!name.empty() && is_blank(name.front()))
    name.remove_prefix(1);
  while (!name.empty() && (is_blank(name.back()) || name.back() == '\0'))
    name.remove_suffix(1);

  std::size_t length = 0;  // of the whole path, even past what `path` keeps
  // Copies only what still fits but counts the part in full, so the length test at the end also
  // sees bytes that were dropped. Both uses of min keep the index at most path_room, where the
  // last NUL goes.
  const auto append = [&](std::string_view part) {
    const std::size_t kept = std::min(part.size(), path_room - std::min(length, path_room));
    std::copy_n(part.begin(), kept, path + std::min(length, path_room));
    length += part.size();
    path[std::min(length, path_room)] = '\0';
  };

  std::string_view home;
  const bool from_home = name.starts_with("~/");
  if (from_home) {
    const char* value = std::getenv("HOME");
    home = value != nullptr ? value : "";
    name.remove_prefix(1);  // the "~"; the "/" stays
  }
  // With HOME "/home/u", "~/x" becomes "/home/u/x". With HOME unset or empty it becomes "/x",
  // which is absolute and needs no working directory. A relative HOME is itself joined to the
  // working directory.
  const std::string_view start = from_home && !home.empty() ? home : name;
  if (!start.starts_with("/")) {
    // A relative name needs the working directory; without it no file is
    // opened, so that none is opened under a wrong name.
    char directory[max_path_length + 2];
    if (base::sys.getcwd(directory, sizeof directory) == nullptr) {
      // ERANGE means the directory outgrew the buffer, so it is passed on as a path too long.
      error_code = errno == ERANGE ? ENAMETOOLONG : errno;
      append(name);
      return false;
    }
    const std::string_view joined_to = directory;
    append(joined_to);
    if (!joined_to.ends_with('/')) append("/");
  }
  append(home);
  append(name);
  if (length > max_path_length) {
    error_code = 0;
    return false;
  }
  return true;
}

void cut_to_directory(char* path) {
  char* slash = std::strrchr(path, '/');
  // Keeps the slash of the root, which would otherwise leave an empty path.
  if (slash == path) ++slash;
  if (slash != nullptr) *slash = '\0';
}

bool follow_links(char (&path)[path_room + 1]) {
  constexpr int max_links = 40;  // the kernel's own limit
  // The extra pass examines what the 40th link points to; a 41st link ends in ELOOP.
  for (int links = 0; links <= max_links; ++links) {
    struct stat status {};
    // A missing last target still counts as followed, since an open could create it.
    if (base::sys.lstat(path, &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    char target[path_room + 1];
    const ssize_t n = base::sys.readlink(path, target, path_room);
    if (n < 0) return false;
    // readlink writes no NUL; the size passed to it leaves a byte for one.
    target[n] = '\0';
    if (target[0] == '/') {
      std::memcpy(path, target, static_cast<std::size_t>(n) + 1);
    } else {
      // A relative target starts from the link's own directory: "/a/b" pointing to "c" gives
      // "/a/c".
      cut_to_directory(path);
      const std::size_t length = std::strlen(path);
      const std::size_t joined = length + 1 + static_cast<std::size_t>(n);
      if (joined > path_room) {
        errno = ENAMETOOLONG;
        return false;
      }
      path[length] = '/';
      std::memcpy(path + length + 1, target, static_cast<std::size_t>(n) + 1);
    }
  }
  errno = ELOOP;
  return false;
}

message open_failure_message(int error_code) {
  switch (error_code) {
    case ENOENT: return message::file_not_found;
    case EACCES:
    case EROFS: return message::permission_denied;
    case EEXIST: return message::cannot_overwrite;
    case ENXIO: return message::no_such_device;
    case ENOTDIR:
    case ENAMETOOLONG: return message::bad_file_name;
    default: return message::open_failure;
  }
}

}  // namespace records
