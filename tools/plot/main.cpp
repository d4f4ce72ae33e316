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
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "default_config.h"
#include "drawing.h"
#include "file_identity.h"
#include "host_config.h"
#include "ht_plotter.h"
#include "ht_standard.h"
#include "job_output.h"
#include "messages.h"
#include "run_folder.h"
#include "signals.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

namespace fs = std::filesystem;

namespace {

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
    std::string why;
    if (::stat(tmpdir, &st) != 0)
      why = errno == ENOENT ? "does not exist" : std::string("cannot be examined: ") + std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
      why = "is not a folder";
    else if (::access(tmpdir, W_OK | X_OK) != 0)
      why = "cannot be written";
    if (!why.empty()) {
      say("the temporary folder \"" + std::string(tmpdir) + "\" (TMPDIR) " + why);
      return false;
    }
  }
  std::string error;
  if (!trusted_temp_base(temp_base(), error).empty()) return true;
  say(error);
  return false;
}

// Why `path` is no folder to take files from; empty when it is one.
std::string not_a_folder(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "does not exist" : std::string("cannot be examined: ") + std::strerror(errno);
  return S_ISDIR(st.st_mode) ? "" : "is not a folder";
}

// The media-information file the driver reads, in the subfolder the stand-in's Windows version
// gives it (NT 5 and later).
constexpr char kMediaFolder[] = "3";
constexpr char kMediaFile[] = "QDWZ54AM.VRN";

// The printer-driver folder must be there with its media-information file: without them the
// driver would only warn, from its definition and again from its picture, that it is not
// installed.
bool check_drivers_folder(const fs::path& folder) {
  if (const std::string why = not_a_folder(folder); !why.empty())
    return fail("the printer-driver folder " + quoted(folder) + " " + why), false;
  const fs::path media = folder / kMediaFolder / kMediaFile;
  struct stat st {};
  const char* why = nullptr;
  if (::stat(media.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return fail("the printer-driver folder " + quoted(folder) + " has no media-information file " +
                  quoted(media)),
             false;
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a file";
  } else if (::access(media.c_str(), R_OK) != 0) {
    why = std::strerror(errno);
  }
  if (!why) return true;
  return fail("the media-information file " + quoted(media) + " cannot be read: " + why), false;
}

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
  say(why);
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
  std::string line;
  if (!box.caption.empty()) line += win::utf16_to_utf8(box.caption) + ": ";
  line += win::utf16_to_utf8(box.text);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  say(line);
}

// ---- the run's steps ------------------------------------------------------------------------

struct Arguments {
  fs::path drawing, job, config, drivers, library;
  bool built_in_config = false;  // no configuration given nor beside the drawing
};

// Reads the command line into `args`; answers -1 to go on, else the exit status. Each option is
// given once, as the drawing is: a second one is refused rather than silently winning.
int parse_arguments(int argc, char** argv, Arguments& args) {
  const struct {
    const char *brief, *full;
    fs::path Arguments::*field;
    const char *what, *rule;  // for a second one, refused
  } options[] = {
      {"-o", "--output", &Arguments::job, "job", "a run writes one job"},
      {"-c", "--config", &Arguments::config, "configuration", "a run reads one"},
      {"-d", "--drivers", &Arguments::drivers, "printer-driver folder", "a run uses one"},
      {"-l", "--library", &Arguments::library, "driver library", "a run loads one"},
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    }
    bool matched = false;
    for (const auto& o : options) {
      if (a != o.brief && a != o.full) continue;
      matched = true;
      if (i + 1 >= argc || !*argv[i + 1]) return bad_usage("\"" + a + "\" needs a value");
      fs::path& field = args.*o.field;
      const std::string value = argv[++i];
      if (!field.empty())
        return bad_usage("a second " + std::string(o.what) + " \"" + value + "\" (" + a + "): " + o.rule);
      field = value;
    }
    if (matched) continue;
    if (a.empty())
      return bad_usage("an empty argument where a drawing was expected");
    else if (a[0] == '-')
      return bad_usage("unknown option \"" + a + "\"");
    else if (args.drawing.empty())
      args.drawing = a;
    else
      return bad_usage("a second drawing \"" + a + "\": a run plays one drawing");
  }
  if (args.drawing.empty()) return bad_usage("no drawing given");
  if (args.job.empty()) return bad_usage("no job given (-o JOB)");
  return -1;
}

// The configuration beside the drawing when none is given (the drawing's name with ".cfg"); the
// built-in one when there is none, or the drawing has no folder (`/dev/stdin.cfg` is no one's).
// False, said, when the name cannot be looked at.
bool find_config(Arguments& args, const OpenDrawing& drawing) {
  if (!args.config.empty()) return true;
  if (!drawing.has_folder()) return args.built_in_config = true;
  const fs::path guess = fs::path(args.drawing).replace_extension(".cfg");
  struct stat st {};
  if (::stat(guess.c_str(), &st) == 0) {
    args.config = guess;
    return true;
  }
  if (errno == ENOENT) return args.built_in_config = true;
  say("cannot look for the configuration " + quoted(guess) + ": " + std::strerror(errno));
  return false;
}

// The printer-driver folder and the driver library, where none is given.
void find_driver(Arguments& args) {
  if (args.drivers.empty()) {
    // A deliverable's folder carries its own; the build tree's programs share the sample one.
    args.drivers = program_dir() / "drivers";
    if (!not_a_folder(args.drivers).empty()) args.drivers = program_dir() / ".." / "samples" / "drivers";
  }
  if (args.library.empty())
    args.library = program_dir() / ("lib" + std::string(ztx::build().deliverable) + ".so");
}

// Opens and checks the whole drawing before the picture begins; it is read again as it plays,
// nothing of it held in between. Relative image names start from the drawing's folder, or from
// the current one for a drawing that is no file of a folder its path tells (a pipe, or standard
// input redirected from a file).
bool check_drawing_file(const fs::path& path, OpenDrawing& file, DrawingCheck& check, fs::path& images) {
  std::string why;
  if (!open_drawing(path, temp_base(), file, why)) return fail(why), false;
  images = file.has_folder() ? path.parent_path() : fs::path();
  DrawingError error;
  if (!check_drawing(file.in, images, check, error))
    return fail(path.string() + ":" + std::to_string(error.line) + ": " + error.message), false;
  return true;
}

// The drawing must still be the file checked: one saved again in place meanwhile would play
// part of one version and part of another.
bool drawing_unchanged(const fs::path& path, const OpenDrawing& file) {
  if (file.unchanged()) return true;
  say("the drawing " + quoted(path) + " was changed during the run; no job written");
  return false;
}

// Reads the configuration into `definition`, noting which file it is and its custom items.
bool read_config(const Arguments& args, HT_Plotter_Definition& definition, FileIdentity& identity,
                 std::vector<HostConfigItem>& items) {
  HostConfigError error;
  if (args.built_in_config) {
    std::istringstream config{std::string(kDefaultConfig)};
    if (!read_host_config(config, definition, error, &items))
      return fail("the built-in configuration:" + std::to_string(error.line) + ": " + error.message), false;
    return true;
  }
  const std::string cannot_read = "cannot read the configuration " + quoted(args.config) + ": ";
  const int fd = ::open(args.config.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(cannot_read + std::strerror(errno)), false;
  struct stat st {};
  const bool examined = ::fstat(fd, &st) == 0;
  const int e = errno;
  std::ifstream config;
  if (examined && !S_ISDIR(st.st_mode)) config.open("/proc/self/fd/" + std::to_string(fd));
  const int opened = errno;
  ::close(fd);
  if (!examined) return fail(cannot_read + std::strerror(e)), false;
  if (S_ISDIR(st.st_mode)) return fail(cannot_read + "it is a folder"), false;
  if (!config) return fail(cannot_read + std::strerror(opened)), false;
  identity = identity_of(st);
  if (!read_host_config(config, definition, error, &items))
    return fail(args.config.string() + ":" + std::to_string(error.line) + ": " + error.message), false;
  return true;
}

// Loads the driver library; null, said, when it cannot be loaded or makes no device.
using CreateDevice = HT_Plotter_Device_Data* (*)();
CreateDevice load_driver(const fs::path& library, void*& handle) {
  handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(std::string("cannot load the driver: ") + dlerror()), nullptr;
  auto create = reinterpret_cast<CreateDevice>(dlsym(handle, "HD_Create_Plotter_Device"));
  if (!create) say("the driver has no HD_Create_Plotter_Device");
  return create;
}

// Why `folder` takes no file now (an errno value, as a full disk's), 0 when it takes a small one
// or cannot be asked.
int folder_refuses(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 0 : errno;
  static const char block[4096] = {};
  const ssize_t n = ::write(fd, block, sizeof block);
  const int e = n == static_cast<ssize_t>(sizeof block) ? 0 : n < 0 ? errno : ENOSPC;
  ::close(fd);
  return e;
}

// The driver's error lines (a file it cannot open, read or write; a step of its job that
// failed). The first says why the run fails, as one line of the program's, with the reason the
// failure left, else the one its folder gives now (a full disk); the rest follow from it.
void on_driver_error(const win::ErrorLineRecord& line) {
  if (g_driver_refused) return;
  g_driver_refused = true;
  if (line.verb.empty()) return say(line.text);
  const fs::path path = line.path;
  const int e = line.error ? line.error : folder_refuses(path.parent_path());
  if (!e) return say(line.text);
  say("the driver cannot " + line.verb + " its file " + quoted(path) + ": " + std::strerror(e));
}

// What of the drawing the player handed the device, and the device's window, for the warning on
// a blank page.
struct {
  std::size_t calls = 0, on_page = 0;
  HT_Int_Rectangle window{};
} g_page;

// What a picture's play needs besides the device.
struct Play {
  const Arguments& args;
  OpenDrawing& drawing;
  const DrawingCheck& check;
  const fs::path& images;
  void* library;
};

// Plays the picture through the device; answers the run's status so far (0 fine). The job is
// then in the plotter output, not yet committed.
int play_picture(const Play& play, HT_Plotter_Device_Data& device, HT_Plotter_Definition& definition,
                 const HT_Smart_Pointer<JobWriter>& plotter_io) {
  // What the standard routines could not draw fails the run, named by its drawing line.
  int status = 0;
  int current_line = 0;
  auto not_drawn = [&](int line, const std::string& what) {
    status = kFailed;
    if (!g_driver_refused)
      say(play.args.drawing.string() + ":" + std::to_string(line) + ": not drawn: " + what);
  };
  HT_Set_Not_Drawn_Reporter([&](const std::string& what) { not_drawn(current_line, what); });
  bool changed = false;
  try {
    HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
    device.create_plotter_io(handler);
    device.attach_definition_copy(definition);
    device.establish_all();
    g_page.window = device.current_options().window_extent();
    if (!drawing_unchanged(play.args.drawing, play.drawing)) {
      HT_Set_Not_Drawn_Reporter(nullptr);
      return kFailed;
    }
    HT_Document_Info info(
        host_text(play.check.document.empty() ? play.args.drawing.filename().string() : play.check.document));
    device.begin_picture_all(&info);
    // From here a first cancel winds the picture down; before, a signal ends the run at once, as
    // it must while the output is opened (a named pipe waits for its reader).
    g_playing = 1;
    DrawingError error;
    bool played;
    {
      ProgressLine line(play.check.steps);
      DrawingPlayer player{[] { return g_cancel != 0; },
                           [&line](std::size_t done) { line.update(done); },
                           play.images,
                           not_drawn,
                           [&](int n) { current_line = n; },
                           [](int, bool on_page) { ++g_page.calls, g_page.on_page += on_page; }};
      play.drawing.in.clear();
      play.drawing.in.seekg(0);
      played = play_checked_drawing(play.drawing.in, play.check, device, player, error);
    }
    // A drawing changed while it played sends nothing: the output is closed before the device
    // ends the picture and hands over the job.
    changed = !g_cancel && !drawing_unchanged(play.args.drawing, play.drawing);
    if (changed && plotter_io) plotter_io->close();
    device.end_picture_all();
    if (!played && !changed) {
      say(play.args.drawing.string() + ":" + std::to_string(error.line) + ": " + error.message);
      status = kFailed;
    }
  } catch (const HT_Exception& e) {
    if (!g_driver_refused) say(error_text(e, play.library));
    status = kFailed;
  }
  HT_Set_Not_Drawn_Reporter(nullptr);
  return changed ? kFailed : status;
}

// Runs the picture with the driver; answers the exit status.
int run(const Arguments& args, const RunFolder& run_folder, OpenDrawing& drawing, const DrawingCheck& check,
        const fs::path& images, HT_Plotter_Definition& definition, JobOutput& output) {
  // The host's temporary path for this process: a folder no other run uses while this one lives,
  // for the driver keeps its spool and job there under fixed names.
  ::setenv("TMPDIR", run_folder.path().c_str(), 1);
  HT_Smart_Pointer<HostProgress> progress = new HostProgress;
  definition.get_shoebox()->set_progress(progress.get());
  win::set_printer_driver_directory(args.drivers);
  win::set_message_box_recorder(on_message_box);
  win::set_error_line_recorder(on_driver_error);

  void* library = nullptr;
  const CreateDevice create = load_driver(args.library, library);
  if (!create) return kFailed;
  HT_Smart_Pointer<JobWriter> plotter_io;
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
      [&output, &plotter_io](HT_Smart_Pointer<HT_Error_Handler>) -> HT_Plotter_IO* {
        plotter_io = output.make_plotter_io();
        return plotter_io.get();
      });

  HT_Plotter_Device_Data* device = create();
  if (!device) {
    if (!g_driver_refused) say("the driver could not create its device");
    return kFailed;
  }
  const Play play{args, drawing, check, images, library};
  const int status = play_picture(play, *device, definition, plotter_io);
  delete device;
  g_playing = 0;
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);
  // The driver library stays loaded: the host unloads drivers only when it exits.

  if (g_cancel) {
    // The last line: a signal from here on waits, and dies with the run, unsaid.
    hold_ending_signals();
    say_stopped(g_cancel);
    return kSignalled + g_cancel;
  }
  if (status != 0 || g_driver_refused) return kFailed;
  if (plotter_io && (plotter_io->error() || progress->short_write)) {
    const int e = plotter_io->error();
    return fail("writing the job " + output.shown() +
                " failed: " + (e ? std::strerror(e) : "the output took fewer bytes than offered"));
  }
  if (!plotter_io || !output.has_job()) return fail("the driver sent no job");
  return output.commit() ? 0 : kFailed;
}

// The run's warnings, once it has ended without a signal; none changes its exit status. A
// configured custom item the driver never asked for is most often a misspelt name, which the
// driver takes as an item not given; a blank page is most often a drawing outside it.
void warn_at_end(const Arguments& args, int status, const HT_Plotter_Definition& definition,
                 const std::vector<HostConfigItem>& items) {
  const std::vector<HostConfigItem> never = host_config_items_never_asked(definition, items);
  const std::string config = args.built_in_config ? "the built-in configuration" : args.config.string();
  if (never.size() == 1) {
    say(config + ":" + std::to_string(never[0].line) + ": warning: the driver never asked for \"" +
        never[0].key + "\": is the name misspelt?");
  } else if (!never.empty()) {
    std::string keys;
    for (const HostConfigItem& item : never)
      keys += (keys.empty() ? "\"" : ", \"") + item.key + "\" (line " + std::to_string(item.line) + ")";
    say(config + ": warning: the driver never asked for " + keys + ": are the names misspelt?");
  }
  if (status != 0 || g_page.on_page) return;
  const HT_Int_Rectangle& w = g_page.window;
  if (g_page.calls == 0)
    say("warning: the drawing has no drawing call: the page is blank");
  else
    say("warning: nothing of the drawing lies on the page: " +
        (g_page.calls == 1 ? std::string("its one drawing call falls")
                           : "its " + std::to_string(g_page.calls) + " drawing calls all fall") +
        " outside it (x " + std::to_string(w.left) + " to " + std::to_string(w.right) + ", y " +
        std::to_string(w.bottom) + " to " + std::to_string(w.top) + ", in device dots)");
}

int run_main(int argc, char** argv) {
  if (const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); fd >= 0) g_stderr = fd;
  catch_ending_signals();
  Arguments args;
  if (const int status = parse_arguments(argc, argv, args); status >= 0) return status;
  if (!check_temp_folder()) return kFailed;
  // Taking a run folder empties it: a job there would be lost before it is written, and so would
  // any file in another run's.
  std::string why;
  const fs::path base = trusted_temp_base(temp_base(), why);
  if (base.empty()) return fail(why);
  const fs::path runs = runs_folder(base);
  if (lands_in(args.job, runs))
    return fail("the job " + quoted(args.job) + " lies in the runs' own temporary folder " + quoted(runs) +
                "; not written");
  // A drawing or configuration kept there would be gone before it is read.
  for (const auto& [what, path] :
       {std::pair{"drawing", &args.drawing}, std::pair{"configuration", &args.config}})
    if (!path->empty() && lands_in(*path, runs))
      return fail(std::string("the ") + what + " " + quoted(*path) +
                  " lies in the runs' own temporary folder " + quoted(runs) + "; not read");
  // Taken before the checks, so that a run refused at one leaves no earlier job's spool there.
  RunFolder run_folder;
  if (!run_folder.take(temp_base(), why)) return fail(why);

  OpenDrawing drawing;
  DrawingCheck check;
  fs::path images;
  if (!check_drawing_file(args.drawing, drawing, check, images)) return kFailed;
  if (!drawing_unchanged(args.drawing, drawing)) return kFailed;

  if (!find_config(args, drawing)) return kFailed;
  find_driver(args);
  HT_Smart_Pointer<HT_Plotter_Definition> definition = make_host_definition();
  std::vector<HostConfigItem> items;
  std::vector<Input> inputs = {{"drawing", args.drawing, drawing.source}};
  {
    FileIdentity config;
    if (!read_config(args, *definition, config, items)) return kFailed;
    if (!args.built_in_config) inputs.push_back({"configuration", args.config, config});
  }
  for (const DrawingCheck::Image& image : check.images)
    inputs.push_back({"image", image.path, image.identity});
  if (!check_drivers_folder(args.drivers)) return kFailed;
  add_driver_inputs(inputs, args.library, ztx::build().resource_library, args.drivers);

  JobOutput output(args.job);
  if (!output.prepare(inputs)) return kFailed;
  // Said once the run goes ahead: a run refused for another reason has that one line.
  if (args.built_in_config)
    say("no configuration given" +
        (drawing.has_folder() ? " and no " + quoted(fs::path(args.drawing).replace_extension(".cfg")) : "") +
        ": playing on the built-in one (" + kDefaultConfigSummary + ")");
  const int status = run(args, run_folder, drawing, check, images, *definition, output);
  if (status < kSignalled) warn_at_end(args, status, *definition, items);
  return status;
}

}  // namespace

// Nothing a run meets ends it in an abort: what escapes is said in one line, as any failure.
int main(int argc, char** argv) {
  try {
    return run_main(argc, argv);
  } catch (const std::bad_alloc&) {
    say("stopped: out of memory");
  } catch (const std::exception& e) {
    say(std::string("stopped: ") + e.what());
  } catch (...) {
    say("stopped by an unexpected error");
  }
  return kFailed;
}
