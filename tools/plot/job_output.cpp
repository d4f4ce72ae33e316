// The job's way to its path: refused over an input, made hidden beside a regular file and renamed
// into place when complete, or written directly to anything else.
#include "job_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "ht_plotter.h"
#include "messages.h"
#include "signals.h"

namespace fs = std::filesystem;

namespace {

// Follows `path` link after link to what it names (a dangling link: the path it names). False
// with errno set when a link cannot be read or the links go round.
bool follow_links(fs::path& path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) return false;
    to.resize(static_cast<std::size_t>(n));
    path = fs::path(to).is_absolute() ? fs::path(to) : path.parent_path() / to;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

JobOutput::~JobOutput() {
  const sigset_t old = hold_ending_signals();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  set_partial_job(nullptr);
  release_ending_signals(old);
  if (m_fd >= 0) ::close(m_fd);
}

bool JobOutput::prepare(const std::vector<Input>& inputs) {
  struct stat st {};
  const bool exists = ::stat(m_path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return cannot_write(std::strerror(errno));
  if (exists && S_ISDIR(st.st_mode)) return cannot_write("it is a folder");
  if (exists) {
    const FileIdentity job = identity_of(st);
    for (const Input& input : inputs)
      if (input.identity.same_file(job))
        return fail("the job " + quoted(m_path) + " is the " + input.what + " " + quoted(input.path) +
                    "; not overwritten"),
               false;
  }
  if (exists && !S_ISREG(st.st_mode)) return true;
  fs::path target = m_path;
  if (!follow_links(target)) return cannot_write(std::strerror(errno));
  struct stat found {};
  // A name that leads to no name (a descriptor of a file since removed) is written as it stands.
  if (exists && (::lstat(target.c_str(), &found) != 0 || !identity_of(found).same_file(identity_of(st))))
    return true;
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  if (pattern.size() >= PATH_MAX) return cannot_write(std::strerror(ENAMETOOLONG));
  const sigset_t old = hold_ending_signals();
  const int fd = ::mkstemp(pattern.data());
  const int error = errno;
  if (fd >= 0) set_partial_job(pattern.c_str());
  release_ending_signals(old);
  if (fd < 0) return cannot_write(std::strerror(error));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  m_fd = fd;
  m_temp = pattern;
  m_target = target;
  return true;
}

HT_File_Plotter_IO* JobOutput::make_plotter_io() const {
  return m_fd >= 0 ? new HT_File_Plotter_IO(m_fd) : new HT_File_Plotter_IO(m_path);
}

bool JobOutput::has_job() const {
  struct stat st {};
  return m_fd < 0 || (::fstat(m_fd, &st) == 0 && st.st_size > 0);
}

bool JobOutput::commit() {
  // Once the job stands at its path, no signal may take it back or say that none was written.
  hold_ending_signals();
  if (m_temp.empty()) return true;
  // The rename is the one step by name: the name renamed must still be the file written.
  struct stat written {};
  struct stat named {};
  if (::fstat(m_fd, &written) != 0 || ::lstat(m_temp.c_str(), &named) != 0 ||
      !identity_of(named).same_file(identity_of(written)))
    return cannot_write("its hidden file \"" + m_temp + "\" was replaced while the job was written");
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return cannot_write(std::strerror(errno));
  m_temp.clear();
  set_partial_job(nullptr);
  return true;
}

bool JobOutput::cannot_write(const std::string& why) {
  say("cannot write the job " + quoted(m_path) + ": " + why);
  return false;
}
