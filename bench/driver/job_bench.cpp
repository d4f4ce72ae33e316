// A whole job in-process: the device with its settings check, colour tables and colour objects
// from the sample media file, one RGB image of an A1 sheet at 600 dpi (drawing-like, then
// photo-like) through begin_picture, the shared-image action and end_picture into a wrapped job
// file. The second case of one process runs slower after the first one's files, so
// scripts/bench.sh gives each case its own. Prints the job's pixels per second and, last, one
// line per case "ratio job/parts <case>: <x>": the job's time over the sum of its parts measured
// in the same run (colour conversion of the same rows, their compression, and writing as many
// bytes as the job writes).
// Options: --sheet=A1|A3|A4 (default A1), --reps=N (best of N, default 5), --case=photo|cad.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "hpgl2.h"
#include "hpgl2draw.h"
#include "ht_image.h"
#include "job_settings.h"
#include "vcx2.h"
#include "win.h"
#include "ztx_build.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The host's image: `kTile` distinct rows of 4-byte pixels R, G, B, 255, repeated down the
// sheet. The tile carries `spare` more rows (copies of its first ones), as many as the device
// asks of a band (5,120,000 bytes of them), so a band can start at any tile row and be handed
// out without copying.
constexpr int kTile = 256;

struct SheetImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;     // kTile rows of 3-byte pixels, as the device sends them
  std::vector<uint8_t> pixels;  // kTile + kSpare rows of 4-byte pixels, as the host hands them
  HT_Shared_Image record;
  HT_Image_Band band;
  int64_t fetched_rows = 0;
  int spare = 0;

  SheetImage(int32_t w, int32_t h, std::vector<uint8_t> tile_rgb)
      : width(w), height(h), rgb(std::move(tile_rgb)) {
    spare = 5120000 / (4 * w) + 2;
    pixels.resize(static_cast<size_t>(w) * (kTile + spare) * 4);
    for (int y = 0; y < kTile + spare; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* s = &rgb[(static_cast<size_t>(y % kTile) * w + x) * 3];
        uint8_t* d = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      }
    record.area[0] = 0, record.area[1] = 0, record.area[2] = w - 1, record.area[3] = h - 1;
    record.fetch = &fetch;
    record.release = [](const HT_Image_Band*, void*, void*) {};
    record.user_data = this;
    record.data_kind = 3;
  }
  static const HT_Image_Band* fetch(HT_Image_Band_Request* q, void* user, void**) {
    auto& self = *static_cast<SheetImage*>(user);
    const int64_t first = q->area[1] - self.record.area[1], rows = q->area[3] - q->area[1];
    if (rows > self.spare) {
      std::fprintf(stderr, "job_bench: a band of %lld rows is more than the tile's spare rows\n",
                   static_cast<long long>(rows));
      std::exit(1);
    }
    self.fetched_rows += rows;
    self.band.first_row = self.pixels.data() + static_cast<size_t>(first % kTile) * self.width * 4;
    self.band.stride = self.width * 4;
    return &self.band;
  }
  const uint8_t* rgb_row(int64_t y) const { return rgb.data() + static_cast<size_t>(y % kTile) * width * 3; }
};

// A drawing: white paper, a flat fill, vertical lines every 64 pixels, hatching that moves from
// row to row in half of every eight rows, a horizontal line every 16 rows.
std::vector<uint8_t> drawing_tile(int32_t w) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * kTile * 3, 255);
  const uint8_t pens[4][3] = {{0, 0, 0}, {200, 30, 30}, {20, 120, 200}, {128, 128, 128}};
  auto put = [&](int32_t x, int y, const uint8_t* c) {
    if (x < w) std::memcpy(&img[(static_cast<size_t>(y) * w + x) * 3], c, 3);
  };
  for (int y = 0; y < kTile; ++y) {
    for (int32_t x = w * 15 / 100; x < w * 45 / 100; ++x) put(x, y, pens[2]);
    for (int32_t x = 0; x < w; x += 64) put(x, y, pens[0]);
    if (y % 8 < 4)
      for (int32_t x = w * 78 / 100; x < w * 98 / 100; x += 8) put(x + (y % 4), y, pens[1]);
    if (y % 16 == 3)
      for (int32_t x = 0; x < w; ++x) put(x, y, pens[3]);
  }
  return img;
}

// A null error handler and plotter output that writes the wrapped job to `path`.
struct Host {
  HT_Smart_Pointer<HT_Plotter_Definition> definition;
  HPGL2_Driver* device = nullptr;
  std::filesystem::path job_file;

  explicit Host(const std::filesystem::path& folder) : job_file(folder / "job.out") {
    reset_job_settings();
    win::set_printer_driver_directory(std::filesystem::path(ZTX_BINARY_DIR) / "samples" / "drivers");
    win::set_module_file_name(std::filesystem::path(ZTX_BINARY_DIR) / "bin" /
                              ("lib" + std::string(ztx::build().deliverable) + ".so"));
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
        [this](HT_Smart_Pointer<HT_Error_Handler>) { return new HT_File_Plotter_IO(job_file); });
    definition = new HT_Plotter_Definition;
    definition->set_meta_capabilities(new HT_Meta_Capabilities);
    definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
    definition->set_plotter_configuration(new HT_Plotter_Configuration);
    definition->set_shoebox(new HT_Shoebox);
    HT_Plotter_Configuration& config = *definition->get_plotter_configuration();
    HT_Plotter_Capabilities& caps = *definition->get_plotter_capabilities();
    // ISO A1 portrait at 600 dpi in colour, a medium of the sample database.
    config.get_media_configuration()->set_media_size_name(u"ISO_A1");
    config.get_media_configuration()->set_printable_area({0, 594, 0, 841});
    caps.get_media_capabilities()->add_size(u"ISO_A1", 594, 841);
    caps.get_phys_pen_capabilities()->set_physical_pen_count(0);
    config.get_res_color_mem_configuration()->set_name(u"Colour 600 dpi");
    config.get_res_color_mem_configuration()->current_entry()->set_resolution(600, 600);
    // Images go out as RGB rows, one source pixel per printer dot.
    config.get_res_color_mem_configuration()->set_image_kinds(6, 6, 50);
    config.get_custom_configuration()->set_long(u"VornID", 1);
    device = HD_Create_Plotter_Device();
    device->create_plotter_io(new HT_Error_Handler);
    device->attach_definition_copy(*definition);
    device->establish_all();
  }
  ~Host() {
    delete device;
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);
    reset_job_settings();
  }
};

struct JobRun {
  double seconds = 0, begin = 0, draw = 0, end = 0;
  uintmax_t spool_bytes = 0, job_bytes = 0;
};

JobRun run_job(Host& host, SheetImage& image) {
  HT_Document_Info info(u"C:\\drawings\\sheet.dwg");
  const int32_t a[2] = {image.width - 1, image.height - 1}, b[2] = {0, 0};
  HT_Rendition rendition;
  image.fetched_rows = 0;
  const auto t0 = Clock::now();
  host.device->begin_picture_all(&info);
  const auto t_begun = Clock::now();
  draw_shared_image(host.device, &rendition, a, b, &image.record);
  const auto t_drawn = Clock::now();
  host.device->end_picture_all();
  const auto t1 = Clock::now();
  JobRun r;
  r.seconds = seconds(t0, t1);
  r.begin = seconds(t0, t_begun), r.draw = seconds(t_begun, t_drawn), r.end = seconds(t_drawn, t1);
  std::error_code ec;
  if (auto dir = win::temp_folder()) {
    r.spool_bytes = std::filesystem::file_size(*dir / "Tamo.dat", ec);
    // The next repetition writes new files, as the parts do: overwriting these would add the
    // freeing of their pages to its time, which the parts do not pay.
    std::filesystem::remove(*dir / "Tamo.dat", ec);
    std::filesystem::remove(*dir / "JTRA.dat", ec);
  }
  r.job_bytes = std::filesystem::file_size(host.job_file, ec);
  std::filesystem::remove(host.job_file, ec);
  if (image.fetched_rows != image.height)
    std::fprintf(stderr, "job_bench: the job fetched %lld of %d rows\n",
                 static_cast<long long>(image.fetched_rows), image.height);
  return r;
}

struct Parts {
  double colour = 0, compress = 0, write = 0, write_spool = 0;
  double sum() const { return colour + compress + write; }
};

// The job's kernels on the same rows, each timed on its own: the colour conversion of every row
// (by the job's own colour objects, in a picture opened for them), its compression (by a device
// whose output is dropped), and writing files of the sizes the job wrote in the job's folder.
Parts run_parts(Host& host, const SheetImage& image, const JobRun& run, const std::filesystem::path& folder) {
  Parts p;
  HT_Document_Info info(u"C:\\drawings\\parts.dwg");
  host.device->begin_picture_all(&info);
  static bool told = false;
  if (!told) {
    told = true;
    vcx2_csc1* csc1 = g_job_settings.csc1_converter;
    std::printf("colour objects: csc1 %s (flags %u), colour preprocessing %s\n", csc1 ? "yes" : "no",
                csc1 ? vcx2_get_csc1_flags(csc1) : 0u, g_job_settings.color_preproc ? "yes" : "no");
  }
  HPGL2_Driver* squeezer = HD_Create_Plotter_Device();
  const int32_t row_bytes = image.width * 3;
  squeezer->alloc_raster_rows(row_bytes);
  squeezer->color_output = 1;
  squeezer->output_suppressed = true;
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  Clock::duration colour{}, compress{};
  for (int64_t y = 0; y < image.height; ++y) {
    std::memcpy(row.data(), image.rgb_row(y), row.size());
    const auto t0 = Clock::now();
    host.device->convert_raster_row(row.data(), image.width);
    const auto t1 = Clock::now();
    squeezer->compress_and_send_row(row.data(), row_bytes);
    const auto t2 = Clock::now();
    colour += t1 - t0, compress += t2 - t1;
  }
  delete squeezer;
  host.device->end_picture_all();
  p.colour = std::chrono::duration<double>(colour).count();
  p.compress = std::chrono::duration<double>(compress).count();

  // The job writes its bytes three times over: the spool, the wrapped job, and the plotter
  // output. Each file is written as a whole, in blocks of 64 KiB.
  std::vector<char> block(1 << 16, 'x');
  auto write_file = [&](const std::filesystem::path& file, uintmax_t size) {
    const auto t0 = Clock::now();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    for (uintmax_t left = size; f && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uintmax_t>(left, block.size()));
      if (std::fwrite(block.data(), 1, n, f) != n) break;
      left -= n;
    }
    if (f) std::fclose(f);
    const double t = seconds(t0, Clock::now());
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return t;
  };
  p.write_spool = write_file(folder / "spool.out", run.spool_bytes);
  p.write = p.write_spool + write_file(folder / "wrapped.out", run.job_bytes) +
            write_file(folder / "plotter.out", run.job_bytes);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Sheet sizes in millimetres, portrait.
  int mm_w = 594, mm_h = 841, reps = 5;
  std::string only;  // "photo" or "cad": that case alone
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sheet=A3") mm_w = 297, mm_h = 420;
    if (a == "--sheet=A4") mm_w = 210, mm_h = 297;
    if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
    if (a.rfind("--case=", 0) == 0) only = a.substr(7);
  }
  const int32_t width = static_cast<int32_t>(std::lround(mm_w / 25.4 * 600)),
                height = static_cast<int32_t>(std::lround(mm_h / 25.4 * 600));

  char pattern[] = "/tmp/ztx-job-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  setenv("TMPDIR", pattern, 1);

  std::vector<std::string> ratios;
  {
    Host host(folder);
    for (int kind : {1, 0}) {
      const char* name = kind == 0 ? "photo" : "cad";
      if (!only.empty() && only != name) continue;
      SheetImage image(width, height, kind == 0 ? bench::photo_image(width, kTile) : drawing_tile(width));
      JobRun best;
      Parts parts;
      for (int r = 0; r < reps; ++r) {
        const JobRun job = run_job(host, image);
        if (r == 0 || job.seconds < best.seconds) best = job;
        const Parts p = run_parts(host, image, best, folder);
        if (r == 0) parts = p;
        parts.colour = std::min(parts.colour, p.colour);
        parts.compress = std::min(parts.compress, p.compress);
        parts.write = std::min(parts.write, p.write);
        parts.write_spool = std::min(parts.write_spool, p.write_spool);
      }
      const double pixels = double(width) * height;
      std::printf("job %s: %dx%d pixels, %.3f s, %.1f Mpixels/s; spool %.1f MB, job file %.1f MB\n", name,
                  width, height, best.seconds, pixels / best.seconds / 1e6, best.spool_bytes / 1e6,
                  best.job_bytes / 1e6);
      std::printf("job %s: begin_picture %.3f s, image %.3f s, end_picture %.3f s\n", name, best.begin,
                  best.draw, best.end);
      std::printf(
          "parts %s: colour %.3f s, compression %.3f s, writing %.3f s (the spool alone %.3f s), sum %.3f "
          "s\n",
          name, parts.colour, parts.compress, parts.write, parts.write_spool, parts.sum());
      std::printf("job/parts %s, counting the spool's writing alone: %.3f\n", name,
                  best.seconds / (parts.colour + parts.compress + parts.write_spool));
      char line[96];
      std::snprintf(line, sizeof line, "ratio job/parts %s: %.3f", name, best.seconds / parts.sum());
      ratios.emplace_back(line);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  for (const auto& r : ratios) std::printf("%s\n", r.c_str());
  return 0;
}
