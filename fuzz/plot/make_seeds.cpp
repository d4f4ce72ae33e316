// Writes the seed corpora of the drawing and configuration fuzz targets into the two folders
// given: the sample drawing and configuration, and small files that use each verb and each key.
// Image lines name the files the drawing target keeps in its own folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The file is opened in binary mode, so the \n and \r\n line ends in a seed reach the disk as
// given. fclose runs before ok is tested, so the file is closed even after a short write, and a
// failure while flushing buffered bytes also counts as failure.
bool write_seed(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool copy_seed(const std::filesystem::path& dir, const char* name, const char* from) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reading through the stream buffer sets no end-of-file state, so the test of in catches a file
  // that failed to open. An empty source also fails.
  return in && !bytes.empty() && write_seed(dir, name, bytes);
}

const std::string kBom = "\xEF\xBB\xBF";

// What the configuration reader requires, and nothing more.
const std::string kRequired =
    "media.size = ISO_A1\n"
    "media.capability = ISO_A1 594 841\n"
    "media.printable = 5 589 5 836\n"
    "rcm.color_system = 1\n";

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong arguments, 1 a seed that could not be written.
  if (argc != 5) return 2;
  const std::filesystem::path drawings = argv[1], configs = argv[2];
  std::filesystem::create_directories(drawings);
  std::filesystem::create_directories(configs);
  // If the first copy fails, && skips the second. The later ok &= lines still run, so one failure
  // does not hold back the remaining seeds.
  bool ok = copy_seed(drawings, "sample", argv[3]) && copy_seed(configs, "sample", argv[4]);

  // Inside the target's window of 10000 x 5000, then leaving it.
  ok &= write_seed(drawings, "vectors",
                   "# vectors\npolyline 1 2 9999 4999 0 0\npolygon 0 0 9999 0 9999 4999\n"
                   "fpolygon -0.4 0 9999.4 0 100 4999.25\ntriangles 100 100 200 100 100 200 200 200\n"
                   "dot 9999 4999\narc 5000 2500 2400 2400 0 6.5 0\n");
  // Shapes cross the last column, 9999, and the last row, 4999: the dot at 10000 is one unit out,
  // and the first arc reaches 9999 + 1000 = 10999. The largest coordinates are the ends of the
  // 32-bit range.
  ok &= write_seed(drawings, "clipped",
                   "polyline 1000 1000 1000 6000 2000 6000 2000 1000 -2147483648 2147483647\n"
                   "polygon -100 -100 20000 -100 20000 20000\nfpolygon 9990.5 10 10010 10 10010 30\n"
                   "triangles 100 100 200 100 100 200 200 200 100 20000\ndot 10000 0\n"
                   "arc 9999 2500 1000 1000 0 6.283185307 0\narc 0 0 2147483647 2147483647 -1e300 1e300 3\n");
  ok &= write_seed(
      drawings, "rendition",
      "color 255 128 0\nsecond_color 1 2 3\ncolor_index 7\nweight 3\npattern 2\nfill H\ndot 5 5\n");
  // In the last line, adding the image's width of 4 to 2147483644 gives 2147483648, one past the
  // largest signed 32-bit value.
  ok &= write_seed(drawings, "images",
                   "image 10 20 sample_image.ppm\nimage plain 0 0 grey.pgm\n"
                   "image transparent 9000 4000 bits.pbm\r\nimage 2147483644 0 grey.pgm\n");
  // Backslashes keep this path clear of the target's '/' filter, which would pass the whole text
  // over.
  ok &= write_seed(drawings, "document", kBom + "document C:\\Plans\\site plan.dwg\r\ndot 1 1 # a dot\n");
  ok &=
      write_seed(drawings, "bad", "dot 0 0\npolyline 1 2 3\ncolor 1 2 256\nimage plain transparent 0 0 a\n");

  ok &= write_seed(configs, "required", kRequired);
  ok &= write_seed(configs, "marked", kBom + "# saved with a mark\n" + kRequired);
  // Copies at 32767 and image kinds at 6 sit on the upper limits the configuration target checks.
  ok &=
      write_seed(configs, "keys",
                 kRequired +
                     "media.source = P0\nmedia.type = Roll_Standard1\nmedia.flag = 1\nmedia.copies = 32767\n"
                     "media.orientation = 1\nmedia.capability = ISO_A0 841 1189\npens.physical = 8\n"
                     "io.port = 0\nrcm.name = 255_Virtual_Pens\nrcm.value = 0\nrcm.image = 6 6 50\n"
                     "rcm.color = 4\nrcm.resolution = 600 1200\nrcm.merge = 0\n");
  ok &= write_seed(
      configs, "items",
      kRequired +
          "rcm.capability = 255_Virtual_Pens Floyd Ordered\nrcm.dithering = Floyd 1 0\n"
          "custom.long.Emulation = 1\ncustom.bool.Merge = 1\ncustom.double.Gamma_Correction = 2.2\n"
          "capability.long.Optional_RTL_Cmds_Supported = 127\ncapability.bool.Old = 0\n"
          "capability.double.Scale = 1e-3\n");
  // 1e39 is beyond the range of a float, and 600.5 is not a whole resolution.
  ok &=
      write_seed(configs, "bad", kRequired + "media.printable = 0 594.5 0 1e39\nrcm.resolution = 600.5 0\n");
  return ok ? 0 : 1;
}
