// ztxplot: plays the CAD host's part. It loads the driver library as the host does, creates the
// output device, gives it a plotter output that writes the job file, attaches a definition
// built from a configuration file, establishes the renderer options and plays one picture of
// a drawing file through the device's drawing actions.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drawing.h"
#include "host_config.h"
#include "ht_plotter.h"
#include "win.h"

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_cancel = 0;
void on_interrupt(int) { g_cancel = 1; }

// The host's progress object: Ctrl-C is the user's cancel.
class HostProgress : public HT_Progress {
 public:
  int query(int code) override {
    if (code == 2) std::fprintf(stderr, "ztxplot: the plotter output took fewer bytes than offered\n");
    return code == 0 ? g_cancel : 0;
  }
};

const char* host_error_text(int number) {
  switch (number) {
    case 100: return "INTERNAL ERROR - Memory allocation";
    case 102: return "INTERNAL ERROR - Device initialization failure";
    case 103: return "INTERNAL ERROR - Driver initialization failure";
    case 104: return "Image Engine File Writer DLL load failure";
    default: return "driver error";
  }
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: ztxplot [options] DRAWING -o JOB\n"
               "  -c, --config FILE    plotter configuration (default: DRAWING with .cfg, when present)\n"
               "  -d, --drivers DIR    printer-driver folder (default: ../samples/drivers beside the program)\n"
               "  -l, --library FILE   driver library (default: lib%s.so beside the program)\n"
               "  -o, --output JOB     the job file to write\n",
               ZTX_DELIVERABLE);
}

fs::path program_dir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// Shows the drawing advancing on standard error, at most five times a second, once a picture
// has taken longer than half a second.
class ProgressLine {
 public:
  explicit ProgressLine(std::uintmax_t total) : m_total(total ? total : 1) {}
  void update(std::size_t done) {
    auto now = std::chrono::steady_clock::now();
    if (now - m_start < std::chrono::milliseconds(500) || now - m_last < std::chrono::milliseconds(200)) return;
    m_last = now;
    m_shown = true;
    std::fprintf(stderr, "\rztxplot: drawing %3d%%", static_cast<int>(100.0 * done / m_total));
  }
  ~ProgressLine() {
    if (m_shown) std::fputc('\n', stderr);
  }

 private:
  std::uintmax_t m_total;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(), m_last;
  bool m_shown = false;
};

}  // namespace

int main(int argc, char** argv) {
  fs::path drawing_path, job_path, config_path, drivers_dir, library_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](fs::path& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "-o" || a == "--output") ok = value(job_path);
    else if (a == "-c" || a == "--config") ok = value(config_path);
    else if (a == "-d" || a == "--drivers") ok = value(drivers_dir);
    else if (a == "-l" || a == "--library") ok = value(library_path);
    else if (!a.empty() && a[0] == '-') ok = false;
    else if (drawing_path.empty()) drawing_path = a;
    else ok = false;
    if (!ok) {
      usage(stderr);
      return 2;
    }
  }
  if (drawing_path.empty() || job_path.empty()) {
    usage(stderr);
    return 2;
  }
  if (config_path.empty()) {
    fs::path guess = fs::path(drawing_path).replace_extension(".cfg");
    if (fs::exists(guess)) config_path = guess;
  }
  if (drivers_dir.empty()) drivers_dir = program_dir() / ".." / "samples" / "drivers";
  if (library_path.empty()) library_path = program_dir() / ("lib" + std::string(ZTX_DELIVERABLE) + ".so");

  std::ifstream drawing(drawing_path);
  if (!drawing) {
    std::fprintf(stderr, "ztxplot: cannot read the drawing \"%s\"\n", drawing_path.c_str());
    return 1;
  }
  std::string document = drawing_document_name(drawing);
  if (document.empty()) document = drawing_path.filename().string();
  drawing.clear();
  drawing.seekg(0);

  HT_Smart_Pointer<HT_Plotter_Definition> definition = make_host_definition();
  if (!config_path.empty()) {
    std::ifstream config(config_path);
    HostConfigError error;
    if (!config) {
      std::fprintf(stderr, "ztxplot: cannot read the configuration \"%s\"\n", config_path.c_str());
      return 1;
    }
    if (!read_host_config(config, *definition, error)) {
      std::fprintf(stderr, "ztxplot: %s:%d: %s\n", config_path.c_str(), error.line, error.message.c_str());
      return 1;
    }
  }
  HT_Smart_Pointer<HostProgress> progress = new HostProgress;
  definition->get_shoebox()->set_progress(progress.get());
  win::set_printer_driver_directory(drivers_dir);

  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "ztxplot: cannot load the driver: %s\n", dlerror());
    return 1;
  }
  using Create = HT_Plotter_Device_Data* (*)();
  auto create = reinterpret_cast<Create>(dlsym(library, "HD_Create_Plotter_Device"));
  if (!create) {
    std::fprintf(stderr, "ztxplot: the driver has no HD_Create_Plotter_Device\n");
    return 1;
  }

  fs::path job_file = job_path;
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
      [job_file](HT_Smart_Pointer<HT_Error_Handler>) -> HT_Plotter_IO* { return new HT_File_Plotter_IO(job_file); });

  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program at once
  sigaction(SIGINT, &sa, nullptr);

  int status = 0;
  HT_Plotter_Device_Data* device = create();
  if (!device) {
    std::fprintf(stderr, "ztxplot: the driver could not create its device\n");
    return 1;
  }
  try {
    HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
    device->create_plotter_io(handler);
    device->attach_definition_copy(*definition);
    device->establish_all();
    HT_Document_Info info(HT_String(win::utf8_to_utf16(document)));
    device->begin_picture_all(&info);
    DrawingError error;
    bool played;
    {
      ProgressLine line(fs::file_size(drawing_path));
      DrawingPlayer player{[] { return g_cancel != 0; }, [&line](std::size_t done) { line.update(done); },
                           drawing_path.parent_path()};
      played = play_drawing(drawing, *device, player, error);
    }
    device->end_picture_all();
    if (!played) {
      std::fprintf(stderr, "ztxplot: %s:%d: %s\n", drawing_path.c_str(), error.line, error.message.c_str());
      status = 1;
    }
  } catch (const HT_Exception& e) {
    std::fprintf(stderr, "ztxplot: error %d: %s (%s, %s)\n", e.number(), host_error_text(e.number()),
                 e.function().c_str(), e.expression().c_str());
    status = 1;
  }
  delete device;
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);

  if (g_cancel) {
    std::fprintf(stderr, "ztxplot: cancelled\n");
    return 130;
  }
  std::error_code ec;
  if (status == 0 && (!fs::exists(job_path, ec) || fs::file_size(job_path, ec) == 0)) {
    std::fprintf(stderr, "ztxplot: the driver sent no job\n");
    status = 1;
  }
  // The driver library stays loaded: the host unloads drivers only when it exits.
  return status;
}
