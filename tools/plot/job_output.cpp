// The job's way to its path: the links to it followed only where the kernel's protected-link rule
// would, the path opened by the kernel and written as what it is, refused over an input, and a
// regular file made hidden beside its name and renamed into place when complete.
#include "job_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "messages.h"
#include "signals.h"

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path before it answers ELOOP.
constexpr int kMaxLinks = 40;

// The hidden job's name adds a dot before the name and ".XXXXXX" after it.
constexpr std::size_t kHiddenExtra = 8;

fs::path folder_of(const fs::path& name) {
  return name.has_parent_path() ? name.parent_path() : fs::path(".");
}

// The real path of `path`; empty when it has none.
std::string real_path(const fs::path& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// The descriptor `name` stands for when it is an entry of the process's own descriptor folder
// (/proc/self/fd/N, /dev/fd/N, /proc/<pid>/fd/N, /proc/thread-self/fd/N); -1 otherwise. The
// folder is told by its real path, as the kernel resolves it: its inode number may change.
int own_descriptor(const fs::path& name) {
  const std::string file = name.filename().string();
  if (file.empty() || file.size() > 9 || file.find_first_not_of("0123456789") != std::string::npos ||
      (file[0] == '0' && file.size() > 1))
    return -1;
  const std::string folder = real_path(folder_of(name));
  if (folder.empty() || (folder != real_path("/proc/self/fd") && folder != real_path("/proc/thread-self/fd")))
    return -1;
  return std::stoi(file);
}

// Where the links from the job's path lead, followed one by one as the kernel would follow them
// with its protected-link rule on.
struct Chain {
  fs::path last;                // the name the chain ends at: no link, or one only the kernel can follow
  int descriptor = -1;          // >= 0: the chain leads to this descriptor of the process's own
  bool kernel_follows = false;  // `last` is a link of /proc's, which names no path (another
                                // process's descriptor, a program's own file)
  fs::path refused;             // a link another user made in a shared folder
  fs::path refused_in;          // and its folder
};

Chain follow(const fs::path& path) {
  Chain chain;
  fs::path name = path;
  for (int links = 0;; ++links) {
    chain.last = name;
    if ((chain.descriptor = own_descriptor(name)) >= 0) return chain;
    struct stat link {};
    // A loop, or a link that cannot be read, is left to the open, which says why.
    if (links == kMaxLinks || ::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return chain;
    const fs::path folder = folder_of(name);
    // In a folder that is sticky and writable by all, a link is followed only when it is the
    // runner's or the folder owner's: anyone else's may be planted to turn the job onto a file
    // of the runner's.
    struct stat shared {};
    if (::stat(folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH) &&
        link.st_uid != ::geteuid() && link.st_uid != shared.st_uid) {
      chain.refused = name;
      chain.refused_in = folder;
      return chain;
    }
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
      chain.kernel_follows = true;
      return chain;
    }
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return chain;
    to.resize(static_cast<std::size_t>(n));
    name = fs::path(to).is_absolute() ? fs::path(to) : folder / to;
  }
}

// The one open of the run that may wait: a named pipe takes a writer only once a reader has it
// open. `fifo` is the pipe as found (/proc/self/fd/N of it). It is a plain blocking open, made
// before anything of the job exists and with the ending signals not held, so a signal that ends
// the run (the first Ctrl-C) ends it here. Should a handler return instead, an open it interrupts
// is taken up again unless the run was cancelled.
int wait_for_a_reader(const std::string& fifo) {
  for (;;) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR || g_cancel) return fd;
  }
}

// The folder as a line names it: the current folder by its path.
fs::path named_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path path = fs::absolute(folder, ec);
  if (ec) return folder;
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The first bytes of `name` that fit in `room`, cut between whole UTF-8 characters.
std::string head_of(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Gives the replacement `fd` the earlier file's owner and group where the runner may, and its
// permission bits, as an editor's safe save does. A group that cannot be kept does not get the
// group's rights: those of others stand for them.
void keep_owner_and_mode(int fd, const struct stat& earlier) {
  struct stat made {};
  bool group_kept = true;
  if (::fstat(fd, &made) == 0 && (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) &&
      ::fchown(fd, earlier.st_uid, earlier.st_gid) != 0)
    group_kept = made.st_gid == earlier.st_gid || ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0;
  mode_t mode = earlier.st_mode & 0777;
  if (!group_kept) mode = (mode & 0707) | ((mode & 07) << 3);
  ::fchmod(fd, mode);
}

}  // namespace

void add_driver_inputs(std::vector<Input>& inputs, const fs::path& library, bool with_resource_library,
                       const fs::path& drivers) {
  auto add = [&inputs](const char* what, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      inputs.push_back({what, path, identity_of(st)});
  };
  add("driver library", library);
  // The driver finds its companions by its own file's name, the path the loader was given: the
  // resource library is that name without its extension and with "Res.so" (ui/app.cpp), the
  // driver resource file that name with ".DRC" for its extension (driver/hpgl2pldef.cpp).
  if (with_resource_library) {
    const std::string file = library.filename().string();
    const std::size_t dot = file.rfind('.');
    add("driver's resource library",
        library.parent_path() / ((dot == std::string::npos ? file : file.substr(0, dot)) + "Res.so"));
  }
  add("driver's resource file", fs::path(library).replace_extension(".DRC"));

  // Every file of the printer-driver folder, in its subfolders too, through links as the driver
  // would open them; a folder met twice is not walked again.
  std::set<std::pair<dev_t, ino_t>> walked;
  if (struct stat st{}; ::stat(drivers.c_str(), &st) == 0) walked.insert({st.st_dev, st.st_ino});
  std::error_code ec;
  const auto options =
      fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(drivers, options, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!walked.insert({st.st_dev, st.st_ino}).second) it.disable_recursion_pending();
      continue;
    }
    inputs.push_back({"printer-driver folder's file", it->path(), identity_of(st)});
  }
}

// ---- the plotter output ---------------------------------------------------------------------

JobWriter::JobWriter(int fd, bool starts_anew)
    : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1), m_starts_anew(starts_anew) {}

JobWriter::~JobWriter() {
  if (m_fd >= 0) ::close(m_fd);
}

void JobWriter::open_document(HT_Document_Info*) {
  m_open = false;
  m_error = 0;
  m_written = 0;
  if (m_fd < 0) {
    m_error = EBADF;
    return;
  }
  if (m_starts_anew && (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)) {
    m_error = errno ? errno : EIO;
    return;
  }
  m_open = true;
}

void JobWriter::close() { m_open = false; }

int JobWriter::write(const void* data, int length) {
  if (!m_open || m_error || length <= 0) return 0;
  const char* bytes = static_cast<const char*>(data);
  std::size_t taken = 0;
  while (taken < static_cast<std::size_t>(length)) {
    const ssize_t n = ::write(m_fd, bytes + taken, static_cast<std::size_t>(length) - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output its owner set not to block (a shared standard output): wait until it takes more.
      pollfd ready{m_fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      m_error = n < 0 ? errno : EIO;
      break;
    }
  }
  m_written += taken;
  return static_cast<int>(taken);
}

// ---- the job's output -------------------------------------------------------------------------

JobOutput::~JobOutput() {
  const sigset_t old = hold_ending_signals();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  set_partial_job(nullptr);
  release_ending_signals(old);
  if (m_fd >= 0) ::close(m_fd);
}

bool JobOutput::prepare(const std::vector<Input>& inputs) {
  const Chain chain = follow(m_path);
  if (!chain.refused.empty()) {
    const std::string link =
        chain.refused == m_path ? "is a link" : "leads to " + quoted(chain.refused) + ", a link";
    return fail("the job " + shown() + " " + link + " another user made in the shared folder " +
                quoted(named_folder(chain.refused_in)) + "; not followed"),
           false;
  }

  int fd = -1;
  if (chain.descriptor >= 0) {
    // One of the process's own descriptors: written through as it stands, never reopened, which
    // would start a file anew and lose where it appends.
    const int flags = ::fcntl(chain.descriptor, F_GETFL);
    if (flags < 0) return cannot_write(std::strerror(errno));
    if ((flags & O_ACCMODE) == O_RDONLY)
      return cannot_write("descriptor " + std::to_string(chain.descriptor) + " is open only for reading");
    fd = ::fcntl(chain.descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return cannot_write(std::strerror(errno));
  } else {
    // The kernel says what the name is, without opening it for anything yet: no device is opened,
    // no pipe waited on, and a file's watchers see no write. It follows no link here but one of
    // /proc's: the chain above has followed the rest, under the protected-link rule.
    fd = ::open(chain.last.c_str(), O_PATH | O_CLOEXEC | (chain.kernel_follows ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      if (errno == ENOENT && !chain.kernel_follows) return make_hidden(chain.last, nullptr);
      return cannot_write(std::strerror(errno));
    }
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return cannot_write(std::strerror(error));
  }
  const FileIdentity job = identity_of(st);
  for (const Input& input : inputs)
    if (input.identity.same_file(job)) {
      ::close(fd);
      return fail("the job " + shown() + " is the " + input.what + " " + quoted(input.path) +
                  "; not overwritten"),
             false;
    }
  if (chain.descriptor < 0) {
    const int found = fd;
    fd = -1;
    // The file found, opened again through its descriptor: what was looked at is what is written.
    const std::string same = "/proc/self/fd/" + std::to_string(found);
    const char* why = nullptr;
    int error = 0;
    if (S_ISLNK(st.st_mode)) {
      error = ELOOP;  // the chain ended on a link: a loop, or too many
    } else if (S_ISDIR(st.st_mode)) {
      why = "it is a folder";
    } else if (S_ISSOCK(st.st_mode)) {
      why = "it is a socket";
    } else if (S_ISREG(st.st_mode) && !chain.kernel_follows) {
      // Replaced, not written over; but only where the kernel would let the runner write it.
      if (::faccessat(AT_FDCWD, same.c_str(), W_OK, AT_EACCESS) != 0) error = errno;
    } else {
      fd = ::open(same.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) fd = wait_for_a_reader(same);
      if (fd < 0)
        error = errno;
      else
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    ::close(found);
    if (why) return cannot_write(why);
    if (error) return cannot_write(std::strerror(error));
    if (fd < 0) return make_hidden(chain.last, &st);
  }
  // Written directly: a device, a pipe, a terminal, a descriptor of the process's own; and a file
  // of another process's descriptor, which no name leads to, started anew as ">" would.
  m_fd = fd;
  m_starts_anew = S_ISREG(st.st_mode) && chain.descriptor < 0;
  return true;
}

// Makes the hidden job beside `target`, the earlier file there (if any) being `earlier`.
bool JobOutput::make_hidden(const fs::path& target, const struct stat* earlier) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return cannot_write("it names a folder");
  const fs::path folder = folder_of(target);
  // A sticky folder lets only a file's owner or its own owner rename over a file: another user's
  // job there could be played but never put in place.
  struct stat shared {};
  if (earlier && earlier->st_uid != ::geteuid() && ::geteuid() != 0 && ::stat(folder.c_str(), &shared) == 0 &&
      (shared.st_mode & S_ISVTX) && shared.st_uid != ::geteuid())
    return cannot_write("it is another user's file in the shared folder " + quoted(named_folder(folder)) +
                        ", where only they may replace it");
  const std::string head = (folder / "").string();
  // The hidden name must be one the folder takes whenever it takes the job's: a long name gives
  // up its end, the six random letters keeping it unique.
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::size_t path_room = head.size() < PATH_MAX - 1 ? PATH_MAX - 1 - head.size() : 0;
  const std::size_t most = std::min(static_cast<std::size_t>(name_max), path_room);
  if (most < kHiddenExtra) return cannot_write(std::strerror(ENAMETOOLONG));
  std::string pattern = head + "." + head_of(name, most - kHiddenExtra) + ".XXXXXX";

  const sigset_t old = hold_ending_signals();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) set_partial_job(pattern.c_str());
  release_ending_signals(old);
  if (fd < 0)
    return cannot_write("cannot make a file in its folder " + quoted(named_folder(folder)) + ": " +
                        std::strerror(error));
  if (earlier) {
    keep_owner_and_mode(fd, *earlier);
  } else {
    // A new job gets what the kernel gives a new file: all may read and write it, less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  m_fd = fd;
  m_temp = pattern;
  m_target = target;
  m_starts_anew = true;
  return true;
}

JobWriter* JobOutput::make_plotter_io() {
  m_writer = new JobWriter(m_fd, m_starts_anew);
  return m_writer.get();
}

bool JobOutput::has_job() const { return m_writer && m_writer->written() > 0; }

bool JobOutput::commit() {
  // Once the job stands at its path, no signal may take it back or say that none was written.
  hold_ending_signals();
  if (m_temp.empty()) return true;
  // The rename is the one step by name: the name renamed must still be the file written.
  struct stat written {};
  struct stat named {};
  if (::fstat(m_fd, &written) != 0 || ::lstat(m_temp.c_str(), &named) != 0 ||
      !identity_of(named).same_file(identity_of(written)))
    return cannot_write("its hidden file " + quoted(fs::path(m_temp)) +
                        " was replaced while the job was written");
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return cannot_write(std::strerror(errno));
  m_temp.clear();
  set_partial_job(nullptr);
  return true;
}

std::string JobOutput::shown() const { return quoted(m_path); }

bool JobOutput::cannot_write(const std::string& why) {
  say("cannot write the job " + shown() + ": " + why);
  return false;
}
