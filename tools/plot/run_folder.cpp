// A run's own temporary folder, held with an advisory lock on the folder itself so that runs
// started together never share one, and a lone run finds its files in the same place each time.
#include "run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// More runs at once than this is a runaway script, not a user.
constexpr int kMaxRuns = 256;

// Opens folder `name` of `dir_fd`, making it when missing: it must be a real folder (not a
// link) of this user, and is closed to others. -1 with `why` set otherwise.
int open_private_folder(int dir_fd, const char* name, std::string& why) {
  if (::mkdirat(dir_fd, name, 0700) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return -1;
  }
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP || errno == ENOTDIR ? "is not a folder" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
    why = "belongs to another user";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    why = std::string("cannot be closed to other users: ") + std::strerror(errno);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Why another user could rename entries of the folder `st` describes, swapping a run's files
// between its checks and the driver opening them by name; null when no one else can. Only the
// folder's owner and root rename in a sticky folder, so root's /tmp is safe and another user's is
// not.
const char* open_to_others(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != 0 && st.st_uid != ::getuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return "can be written by other users and is not sticky";
  return nullptr;
}

// Removes the entries of the folder `fd` holds, and those of its folders down to `depth` levels
// below; the folders themselves stay. Nothing is followed through a link: a link goes as a name.
void remove_entries(int fd, int depth) {
  const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!dir) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(fd, name, 0);
    } else if (depth > 0) {
      const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        remove_entries(sub, depth - 1);
        ::close(sub);
      }
    }
  }
  ::closedir(dir);
}

}  // namespace

// Every folder from the root down is checked, as a link could lead anywhere.
fs::path trusted_temp_base(const fs::path& base, std::string& error) {
  const std::string named = "the temporary folder \"" + base.string() + "\"";
  char* resolved = ::realpath(base.c_str(), nullptr);
  if (!resolved) {
    error = named + " cannot be opened: " + std::strerror(errno);
    return {};
  }
  const fs::path real = resolved;
  std::free(resolved);
  for (fs::path folder = real;; folder = folder.parent_path()) {
    struct stat st {};
    const char* why = ::lstat(folder.c_str(), &st) != 0 ? "cannot be examined" : open_to_others(st);
    if (why) {
      if (folder == real)
        error = named + (real == base ? "" : " (\"" + real.string() + "\")") + " " + why;
      else
        error = named + " lies in \"" + folder.string() + "\", which " + why;
      return {};
    }
    if (folder == folder.parent_path()) return real;
  }
}

fs::path runs_folder(const fs::path& base) { return base / ("ztxplot-" + std::to_string(::getuid())); }

bool lands_in(const fs::path& path, const fs::path& folder) {
  // Each name on the way counts: a link in the folder would go when a run empties it. A folder
  // not there yet is taken from the nearest one above that is, as the kernel would walk it.
  auto in_folder = [&folder](const fs::path& name) {
    std::error_code ec;
    fs::path above = fs::absolute(name, ec).parent_path(), rest;
    if (ec) return false;
    for (;;) {
      if (char* resolved = ::realpath(above.c_str(), nullptr)) {
        const fs::path real = (fs::path(resolved) / rest).lexically_normal();
        std::free(resolved);
        return std::mismatch(folder.begin(), folder.end(), real.begin(), real.end()).first == folder.end();
      }
      if (above == above.parent_path()) return false;
      rest = above.filename() / rest;
      above = above.parent_path();
    }
  };
  fs::path at = path;
  for (int links = 0; links <= 40; ++links) {  // as many links as the kernel follows in a path
    if (in_folder(at)) return true;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return false;
    target.resize(static_cast<std::size_t>(n));
    at = fs::path(target).is_absolute() ? fs::path(target) : at.parent_path() / target;
  }
  return false;
}

RunFolder::~RunFolder() {
  if (m_fd >= 0) ::close(m_fd);  // and with it the hold
}

bool RunFolder::take(const fs::path& given_base, std::string& error) {
  const fs::path base = trusted_temp_base(given_base, error);
  if (base.empty()) return false;
  const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (base_fd < 0) {
    error = "the temporary folder \"" + base.string() + "\" cannot be opened: " + std::strerror(errno);
    return false;
  }
  const std::string user = runs_folder(base).filename();
  std::string why;
  const int user_fd = open_private_folder(base_fd, user.c_str(), why);
  ::close(base_fd);
  if (user_fd < 0) {
    error = "the temporary folder \"" + (base / user).string() + "\" " + why;
    return false;
  }
  bool taken = false;
  for (int n = 1; n <= kMaxRuns && !taken && error.empty(); ++n) {
    const std::string name = std::to_string(n);
    const int fd = open_private_folder(user_fd, name.c_str(), why);
    if (fd < 0) {
      error = "the temporary folder \"" + (base / user / name).string() + "\" " + why;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The driver keeps its files (the spool, the job, the colour tables) in a folder of its
      // own in here, under fixed names: an earlier run's must not pass for this run's when it
      // fails before writing its own.
      remove_entries(fd, 1);
      m_fd = fd;
      m_path = base / user / name;
      taken = true;
    } else {
      if (errno != EWOULDBLOCK)
        error = "the temporary folder \"" + (base / user / name).string() +
                "\" cannot be held: " + std::strerror(errno);
      ::close(fd);
    }
  }
  ::close(user_fd);
  if (!taken && error.empty())
    error = "all " + std::to_string(kMaxRuns) + " temporary folders in \"" + (base / user).string() +
            "\" are held by running programs";
  return taken;
}
