// ztxplot: plays the CAD host's part. It loads the driver library as the host does, creates the
// output device, gives it a plotter output that writes the job file, attaches a definition
// built from a configuration file, establishes the renderer options and plays one picture of
// a drawing file through the device's drawing actions.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "default_config.h"
#include "drawing.h"
#include "host_config.h"
#include "ht_plotter.h"
#include "ht_standard.h"
#include "run_folder.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses: 1 a failure (nothing of it left at the job path), 2 bad use; a run ended by a
// signal exits with 128 + the signal, as a shell reports a program the signal killed.
constexpr int kFailed = 1, kUsage = 2, kSignalled = 128;

// Ctrl-C, kill or timeout, and a closed terminal end a run. The first while a picture plays is
// the user's cancel, which the device winds down as it does the host's; any other, and a second
// one, ends the run from the handler at once. Either way the run says so in one line, leaves no
// half-written job and exits with 128 + the signal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_cancel = 0;          // the signal that cancelled the picture; 0 none
volatile std::sig_atomic_t g_playing = 0;         // a picture plays: a first signal cancels it
volatile std::sig_atomic_t g_progress_shown = 0;  // a progress line stands on the terminal
char g_partial_job[PATH_MAX];                     // the handler removes it; empty when none

// Spaces over the widest progress line, "ztxplot: drawing 100%".
constexpr char kProgressClear[] = "\r                     \r";

// Takes the progress line off the terminal before another line is written; safe in a handler.
void clear_progress() {
  if (!g_progress_shown) return;
  g_progress_shown = 0;
  (void)!::write(STDERR_FILENO, kProgressClear, sizeof kProgressClear - 1);
}

// The line of a run that `signal` ended; written with write() alone, as the handler does.
void say_stopped(int signal) {
  const char* line = signal == SIGINT    ? "ztxplot: cancelled; no job written\n"
                     : signal == SIGTERM ? "ztxplot: terminated (SIGTERM); no job written\n"
                                         : "ztxplot: hung up (SIGHUP); no job written\n";
  clear_progress();
  (void)!::write(STDERR_FILENO, line, std::strlen(line));
}

void on_signal(int signal) {
  if (g_playing && !g_cancel) {
    g_cancel = signal;
    return;
  }
  if (g_partial_job[0]) ::unlink(g_partial_job);
  say_stopped(signal);
  ::_exit(kSignalled + signal);
}

// A signal the caller ignores stays ignored: a script's background run is meant to outlive the
// Ctrl-C that stops the script's foreground.
void catch_ending_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&sa.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}

// Holds the ending signals off (answering the mask before), so the handler never sees the
// half-written job's name half made.
sigset_t hold_ending_signals() {
  sigset_t set, old;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &old);
  return old;
}
void release_ending_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// The host's progress object: Ctrl-C is the user's cancel; the device tells it of a short write.
class HostProgress : public HT_Progress {
 public:
  int query(int code) override {
    if (code == 2) short_write = true;
    return code == 0 && g_cancel != 0;
  }
  bool short_write = false;
};

// The text of a driver error: the error's message module holds it in the build's language;
// without a module (the older hosts) or the text, the driver's own string table; else none.
std::string error_text(const HT_Exception& e, void* driver) {
  std::u16string text = win::load_string(e.module(), e.number());
  if (text.empty()) text = win::load_string(driver, e.number());
  const std::string number = std::to_string(e.number());
  return text.empty() ? "error " + number : win::utf16_to_utf8(text) + " (" + number + ")";
}

// The base of the temporary folders, as the driver's temporary path takes it.
fs::path temp_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
}

// The temporary folder must exist, take files and be safe from other users before anything is
// read: the driver keeps its spool and job there, and a piped drawing is kept there meanwhile.
bool check_temp_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) {
    struct stat st {};
    const char* why = nullptr;
    if (::stat(tmpdir, &st) != 0)
      why = errno == ENOENT ? "does not exist" : std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
      why = "is not a folder";
    else if (::access(tmpdir, W_OK | X_OK) != 0)
      why = "cannot be written";
    if (why) {
      std::fprintf(stderr, "ztxplot: the temporary folder \"%s\" (TMPDIR) %s\n", tmpdir, why);
      return false;
    }
  }
  std::string error;
  if (!trusted_temp_base(temp_base(), error).empty()) return true;
  std::fprintf(stderr, "ztxplot: %s\n", error.c_str());
  return false;
}

// The printer-driver folder must be there: without it the driver would only warn, from its
// definition and again from its picture, that it is not installed.
bool check_drivers_folder(const fs::path& folder) {
  struct stat st {};
  const char* why = nullptr;
  if (::stat(folder.c_str(), &st) != 0)
    why = errno == ENOENT ? "does not exist" : std::strerror(errno);
  else if (!S_ISDIR(st.st_mode))
    why = "is not a folder";
  if (!why) return true;
  std::fprintf(stderr, "ztxplot: the printer-driver folder \"%s\" %s\n", folder.c_str(), why);
  return false;
}

// Where the job goes: a regular file is written beside its final name and renamed there only
// when complete, so a failed job never stands at the path; anything else (a device, a pipe)
// is written directly.
class JobOutput {
 public:
  explicit JobOutput(fs::path path) : m_path(std::move(path)) {}
  ~JobOutput() {
    const sigset_t old = hold_ending_signals();
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    g_partial_job[0] = '\0';
    release_ending_signals(old);
  }
  bool prepare() {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "ztxplot: cannot write the job \"%s\": it is a folder\n", m_path.c_str());
      return false;
    }
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
    const fs::path dir = m_path.has_parent_path() ? m_path.parent_path() : fs::path(".");
    std::string pattern = (dir / ("." + m_path.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof g_partial_job) {
      std::fprintf(stderr, "ztxplot: cannot write the job \"%s\": %s\n", m_path.c_str(),
                   std::strerror(ENAMETOOLONG));
      return false;
    }
    const sigset_t old = hold_ending_signals();
    const int fd = ::mkstemp(pattern.data());
    const int error = errno;
    if (fd >= 0) std::memcpy(g_partial_job, pattern.c_str(), pattern.size() + 1);
    release_ending_signals(old);
    if (fd < 0) {
      std::fprintf(stderr, "ztxplot: cannot write the job \"%s\": %s\n", m_path.c_str(),
                   std::strerror(error));
      return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    m_temp = pattern;
    return true;
  }
  // Whether the job goes to a regular file (through the temporary one).
  bool regular() const { return !m_temp.empty(); }
  // The file the plotter output writes.
  fs::path file() const { return m_temp.empty() ? m_path : fs::path(m_temp); }
  bool commit() {
    // From here to the exit a signal waits, and dies with the run: once the job stands at its
    // path, no signal may take it back or say that none was written.
    hold_ending_signals();
    if (m_temp.empty()) return true;
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0) {
      std::fprintf(stderr, "ztxplot: cannot write the job \"%s\": %s\n", m_path.c_str(),
                   std::strerror(errno));
      return false;
    }
    m_temp.clear();
    g_partial_job[0] = '\0';
    return true;
  }

 private:
  fs::path m_path;
  std::string m_temp;
};

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: ztxplot [options] DRAWING -o JOB\n"
               "  -c, --config FILE    plotter configuration (default: DRAWING with .cfg, else a built-in\n"
               "                       one: ISO A1 roll paper, 600 dpi colour)\n"
               "  -d, --drivers DIR    printer-driver folder (default: drivers beside the program, else\n"
               "                       ../samples/drivers from it)\n"
               "  -l, --library FILE   driver library (default: lib%s.so beside the program)\n"
               "  -o, --output JOB     the job file to write\n",
               ztx::build().deliverable);
}

// A usage error: names the argument at fault, then the usage.
int bad_usage(const std::string& why) {
  std::fprintf(stderr, "ztxplot: %s\n", why.c_str());
  usage(stderr);
  return kUsage;
}

fs::path program_dir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// Shows the drawing advancing (calls played of all calls) on standard error when that is a
// terminal, at most five times a second, once a picture has taken longer than half a second. The
// line is taken off again when the picture ends; a log gets none of it.
class ProgressLine {
 public:
  explicit ProgressLine(std::uintmax_t total)
      : m_total(total ? total : 1), m_terminal(::isatty(STDERR_FILENO)) {}
  void update(std::size_t done) {
    if (!m_terminal) return;
    auto now = std::chrono::steady_clock::now();
    if (now - m_start < std::chrono::milliseconds(500) || now - m_last < std::chrono::milliseconds(200))
      return;
    m_last = now;
    std::fprintf(stderr, "\rztxplot: drawing %3d%%", static_cast<int>(100.0 * done / m_total));
    g_progress_shown = 1;
  }
  ~ProgressLine() { clear_progress(); }

 private:
  std::uintmax_t m_total;
  bool m_terminal;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(), m_last;
};

// The driver's message boxes. The first says why the run fails, as one line of the program's;
// what follows from that failure (more boxes, images the stopped output took no rows of, the job
// never sent) is not reported again.
bool g_driver_refused = false;
void on_message_box(const win::MessageBoxRecord& box) {
  if (g_driver_refused) return;
  g_driver_refused = true;
  std::string line = "ztxplot: ";
  if (!box.caption.empty()) line += win::utf16_to_utf8(box.caption) + ": ";
  line += win::utf16_to_utf8(box.text);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (line.back() == ' ') line.pop_back();
  clear_progress();
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  catch_ending_signals();
  fs::path drawing_path, job_path, config_path, drivers_dir, library_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](fs::path& out) {
      if (i + 1 >= argc || !*argv[i + 1]) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "-o" || a == "--output")
      ok = value(job_path);
    else if (a == "-c" || a == "--config")
      ok = value(config_path);
    else if (a == "-d" || a == "--drivers")
      ok = value(drivers_dir);
    else if (a == "-l" || a == "--library")
      ok = value(library_path);
    else if (a.empty())
      return bad_usage("an empty argument where a drawing was expected");
    else if (a[0] == '-')
      return bad_usage("unknown option \"" + a + "\"");
    else if (drawing_path.empty())
      drawing_path = a;
    else
      return bad_usage("a second drawing \"" + a + "\": a run plays one drawing");
    if (!ok) return bad_usage("\"" + a + "\" needs a value");
  }
  if (drawing_path.empty()) return bad_usage("no drawing given");
  if (job_path.empty()) return bad_usage("no job given (-o JOB)");
  // Without a configuration of its own the drawing plays on the built-in one, and the run says so.
  bool default_config = false;
  if (config_path.empty()) {
    fs::path guess = fs::path(drawing_path).replace_extension(".cfg");
    if (fs::exists(guess))
      config_path = guess;
    else
      default_config = true;
  }
  if (drivers_dir.empty()) {
    // A deliverable's folder carries its own; the build tree's programs share the sample one.
    drivers_dir = program_dir() / "drivers";
    if (!fs::is_directory(drivers_dir)) drivers_dir = program_dir() / ".." / "samples" / "drivers";
  }
  if (library_path.empty())
    library_path = program_dir() / ("lib" + std::string(ztx::build().deliverable) + ".so");
  if (!check_temp_folder()) return kFailed;

  // The whole drawing is read and checked before the picture begins, and read again as it is
  // played: nothing of it is held in between.
  std::ifstream drawing_file;
  DrawingCheck drawing;
  {
    std::string why;
    if (!open_drawing(drawing_path, temp_base(), drawing_file, why)) {
      std::fprintf(stderr, "ztxplot: %s\n", why.c_str());
      return kFailed;
    }
    DrawingError error;
    if (!check_drawing(drawing_file, drawing_path.parent_path(), drawing, error)) {
      std::fprintf(stderr, "ztxplot: %s:%d: %s\n", drawing_path.c_str(), error.line, error.message.c_str());
      return kFailed;
    }
  }
  std::string document = drawing.document.empty() ? drawing_path.filename().string() : drawing.document;

  HT_Smart_Pointer<HT_Plotter_Definition> definition = make_host_definition();
  if (default_config) {
    std::istringstream config{std::string(kDefaultConfig)};
    HostConfigError error;
    if (!read_host_config(config, *definition, error)) {
      std::fprintf(stderr, "ztxplot: the built-in configuration:%d: %s\n", error.line, error.message.c_str());
      return kFailed;
    }
    std::fprintf(stderr, "ztxplot: no configuration given and no \"%s\": playing on the built-in one (%s)\n",
                 fs::path(drawing_path).replace_extension(".cfg").c_str(), kDefaultConfigSummary);
  } else {
    std::ifstream config(config_path);
    HostConfigError error;
    if (!config) {
      std::fprintf(stderr, "ztxplot: cannot read the configuration \"%s\"\n", config_path.c_str());
      return kFailed;
    }
    if (!read_host_config(config, *definition, error)) {
      std::fprintf(stderr, "ztxplot: %s:%d: %s\n", config_path.c_str(), error.line, error.message.c_str());
      return kFailed;
    }
  }
  if (!check_drivers_folder(drivers_dir)) return kFailed;
  JobOutput output(job_path);
  if (!output.prepare()) return kFailed;

  // The host's temporary path for this process: a folder no other run uses while this one lives,
  // for the driver keeps its spool and job there under fixed names.
  RunFolder run_folder;
  {
    std::string why;
    if (!run_folder.take(temp_base(), why)) {
      std::fprintf(stderr, "ztxplot: %s\n", why.c_str());
      return kFailed;
    }
    ::setenv("TMPDIR", run_folder.path().c_str(), 1);
  }
  HT_Smart_Pointer<HostProgress> progress = new HostProgress;
  definition->get_shoebox()->set_progress(progress.get());
  win::set_printer_driver_directory(drivers_dir);
  win::set_message_box_recorder(on_message_box);

  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "ztxplot: cannot load the driver: %s\n", dlerror());
    return kFailed;
  }
  using Create = HT_Plotter_Device_Data* (*)();
  auto create = reinterpret_cast<Create>(dlsym(library, "HD_Create_Plotter_Device"));
  if (!create) {
    std::fprintf(stderr, "ztxplot: the driver has no HD_Create_Plotter_Device\n");
    return kFailed;
  }

  HT_Smart_Pointer<HT_File_Plotter_IO> plotter_io;
  const fs::path job_file = output.file();
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
      [job_file, &plotter_io](HT_Smart_Pointer<HT_Error_Handler>) -> HT_Plotter_IO* {
        plotter_io = new HT_File_Plotter_IO(job_file);
        return plotter_io.get();
      });

  // What the standard routines could not draw fails the run, named by its drawing line.
  int status = 0;
  int current_line = 0;
  auto not_drawn = [&](int line, const std::string& what) {
    status = kFailed;
    if (g_driver_refused) return;
    clear_progress();
    std::fprintf(stderr, "ztxplot: %s:%d: not drawn: %s\n", drawing_path.c_str(), line, what.c_str());
  };
  HT_Set_Not_Drawn_Reporter([&](const std::string& what) { not_drawn(current_line, what); });

  g_playing = 1;
  HT_Plotter_Device_Data* device = create();
  if (!device) {
    if (!g_driver_refused) std::fprintf(stderr, "ztxplot: the driver could not create its device\n");
    return kFailed;
  }
  try {
    HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
    device->create_plotter_io(handler);
    device->attach_definition_copy(*definition);
    device->establish_all();
    HT_Document_Info info(host_text(document));
    device->begin_picture_all(&info);
    DrawingError error;
    bool played;
    {
      ProgressLine line(drawing.steps);
      DrawingPlayer player{[] { return g_cancel != 0; }, [&line](std::size_t done) { line.update(done); },
                           drawing_path.parent_path(), not_drawn, [&](int n) { current_line = n; }};
      drawing_file.clear();
      drawing_file.seekg(0);
      played = play_checked_drawing(drawing_file, drawing, *device, player, error);
    }
    device->end_picture_all();
    if (!played) {
      std::fprintf(stderr, "ztxplot: %s:%d: %s\n", drawing_path.c_str(), error.line, error.message.c_str());
      status = kFailed;
    }
  } catch (const HT_Exception& e) {
    if (!g_driver_refused) std::fprintf(stderr, "ztxplot: %s\n", error_text(e, library).c_str());
    status = kFailed;
  }
  delete device;
  g_playing = 0;
  HT_Set_Not_Drawn_Reporter(nullptr);
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);
  // The driver library stays loaded: the host unloads drivers only when it exits.

  if (g_cancel) {
    say_stopped(g_cancel);
    return kSignalled + g_cancel;
  }
  if (g_driver_refused) return kFailed;
  if (plotter_io && (plotter_io->error() || progress->short_write)) {
    const int e = plotter_io->error();
    std::fprintf(stderr, "ztxplot: writing the job \"%s\" failed: %s\n", job_path.c_str(),
                 e ? std::strerror(e) : "the output took fewer bytes than offered");
    return kFailed;
  }
  std::error_code ec;
  if (status == 0 && (!plotter_io || (output.regular() && (fs::file_size(job_file, ec) == 0 || ec)))) {
    std::fprintf(stderr, "ztxplot: the driver sent no job\n");
    status = kFailed;
  }
  if (status == 0 && !output.commit()) status = kFailed;
  return status;
}
