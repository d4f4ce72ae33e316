// colourbuild: writes colour-table containers, csc1 and csc2 tables, and the fuzz seed corpora.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "colourbuild.h"

namespace {

using colourbuild::Bytes;

// Command-line front end over the builders: main picks the command, reads option pairs into one
// SampleOptions, has colourbuild make the bytes and hands them to write_file. The seeds command
// goes another way: it reads no options and writes a fixed set of small files into five folders
// under the given one. The exit status is 0 when the files were written, 1 for a failed write or
// an exception caught from a builder, and 2 for a wrong command line.
const char kUsage[] =
    "usage:\n"
    "  colourbuild item KIND OUT [--grid N] [--csc1-encoding E] [--csc2-version V]\n"
    "                            [--csc2-layout 2|3] [--csc2-outputs K] [--csc2-encoding E]\n"
    "      a colour-table item (KIND csc1, ingamma, csc2, outgamma, ed, resoparam or index):\n"
    "      a container with the tables the driver picks from it\n"
    "  colourbuild csc1 OUT [--grid N] [--csc1-encoding E] [--kind grid|thrh|gray|blck]\n"
    "  colourbuild seeds DIR\n"
    "      seed corpora for the colour fuzz targets (DIR/container, DIR/csc2, DIR/csc1, DIR/mpht)\n";

bool write_file(const std::filesystem::path& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // One test after the write also covers a file that could not be opened, since a stream whose
  // open failed stays failed through the write.
  if (!out) {
    std::fprintf(stderr, "colourbuild: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool number(const char* text, int lo, int hi, int* v) {
  char* end = nullptr;
  // Base 0 lets the text choose its base: 0x10 is 16, and 010 is octal, so 8. A number too big for
  // a long comes back as LONG_MAX or LONG_MIN, which the callers' bounds, at most 255, reject.
  long x = std::strtol(text, &end, 0);
  // Text without digits fails, and so does text with something after them, such as 12x; *v then
  // keeps the caller's value.
  if (end == text || *end != '\0' || x < lo || x > hi) return false;
  *v = static_cast<int>(x);
  return true;
}

int seeds(const std::filesystem::path& dir) {
  namespace cb = colourbuild;
  // The folders come first because opening an ofstream does not create missing parents. Folders
  // that exist already are no error, so seeds can run again over the same place.
  std::filesystem::create_directories(dir / "container");
  std::filesystem::create_directories(dir / "csc2");
  std::filesystem::create_directories(dir / "csc1");
  std::filesystem::create_directories(dir / "mpht");
  std::filesystem::create_directories(dir / "preproc");
  // Results are folded in with &=, which does not short-circuit: after one failed file the others
  // are still written, and only the exit status changes.
  bool ok = true;
  cb::SampleOptions small;
  small.grid = 3;
  small.csc2_outputs = 4;
  for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"})
    ok &= write_file(dir / "container" / kind, cb::sample_item(kind, small));
  ok &= write_file(dir / "container" / "empty", cb::build_container({}));
  ok &= write_file(dir / "container" / "plain", cb::build_container({{"ed", {1, 2, 3}}, {"csc1", {}}}));
  struct C2 {
    const char* name;
    uint8_t outputs, encoding, layout;
    bool planes;
  } c2s[] = {{"l3_10bit", 4, 22, 3, false},
             {"l3_12bit_planes", 4, 23, 3, true},
             {"l2_10bit", 7, 22, 2, false},
             {"old_0011", 4, 6, 2, false},
             {"old_0012", 5, 8, 3, false}};
  // The rows carry no version; the test below goes by the one in the table sample_csc2 returns.
  for (const auto& c : c2s) {
    cb::Csc2Table t = cb::sample_csc2(c.outputs, c.encoding, c.layout, c.planes);
    ok &= write_file(dir / "csc2" / c.name, cb::encode_csc2(t));
    // Old tables may end their stream inside a word, right before the trailer.
    if (t.version != "0020") {
      t.pad_stream = false;
      ok &= write_file(dir / "csc2" / (std::string(c.name) + "_unpadded"), cb::encode_csc2(t));
    }
  }
  // std::to_string takes enc as an int, so the name ends in a digit and not in a raw character.
  for (uint8_t enc : {0, 1, 2, 3, 7})
    ok &= write_file(dir / "csc1" / ("grid3_enc" + std::to_string(enc)),
                     cb::encode_csc1(cb::sample_csc1(3, enc)));
  ok &= write_file(dir / "csc1" / "grid2_enc7", cb::encode_csc1(cb::sample_csc1(2, 7)));
  for (auto kind : {cb::Csc1Kind::kThrough, cb::Csc1Kind::kGray, cb::Csc1Kind::kBlack}) {
    cb::Csc1Table t;
    t.kind = kind;
    const Bytes b = cb::encode_csc1(t);
    // The file is named after the encoded bytes past the first four, so these must form a usable
    // file name that differs between the three kinds.
    ok &= write_file(dir / "csc1" / std::string(b.begin() + 4, b.end()), b);
  }
  // Each row's encoding has to suit its version, 16 to 20 for "0020" and 0 to 3 below it, because
  // encode_mpht does not compare the two.
  struct Mp {
    const char* name;
    uint8_t outputs, encoding;
    const char* version;
  } mps[] = {{"v20_enc16", 1, 16, "0020"},  {"v20_enc17", 4, 17, "0020"}, {"v20_enc18", 7, 18, "0020"},
             {"v20_enc20", 12, 20, "0020"}, {"old_enc0", 3, 0, "0010"},   {"old_enc3", 6, 3, "0011"}};
  for (const auto& m : mps)
    ok &=
        write_file(dir / "mpht" / m.name, cb::encode_mpht(cb::sample_mpht(m.outputs, m.encoding, m.version)));
  // Preprocessing arguments: u32 flags (native order), saturation, contrast, brightness,
  // temperature, balance R and G, curve selection bits; then a row of pixels.
  struct Pp {
    const char* name;
    uint32_t flags;
    int8_t a[7];
  } pps[] = {{"driver_colour", 0, {-15, 0, 5, 0, 0, 0, 0}},
             {"combined", 8, {10, -7, 3, 12, 4, -9, 0x70}},
             {"deep", 7, {0, 20, -30, -5, 0, 30, 0x10}},
             {"none", 2, {0, 0, 0, 0, 0, 0, 0}},
             {"in16", 0x19, {30, 0, 0, 0, 0, 0, 0x20}}};
  for (const auto& pp : pps) {
    Bytes b(12);
    std::memcpy(b.data(), &pp.flags, 4);
    std::memcpy(b.data() + 4, pp.a, 7);
    // The copy above filled offsets 4 to 10; offset 11 repeats the last setting and completes the
    // 12 bytes before the pixels.
    b[11] = static_cast<uint8_t>(pp.a[6]);
    // The first 40 bytes step down every 8, from 255 through 225, 195 and 165 to 135. The rest
    // keep the low byte of i * 37: i = 40 gives 1480, stored as 200.
    for (int i = 0; i < 96; ++i) b.push_back(static_cast<uint8_t>(i < 40 ? 255 - i / 8 * 30 : i * 37));
    ok &= write_file(dir / "preproc" / pp.name, b);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "seeds") return seeds(argv[2]);
  // "item KIND OUT ..." names the kind before the file.
  const int first_option = command == "item" ? 4 : 3;
  if (argc < first_option) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string item_kind = command == "item" ? argv[2] : "";
  const std::filesystem::path target = argv[first_option - 1];
  colourbuild::SampleOptions o;
  std::string kind = "grid";
  for (int i = first_option; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "colourbuild: %s needs a value\n%s", opt.c_str(), kUsage);
      return 2;
    }
    const char* val = argv[++i];
    int v = 0;
    bool ok = true;
    // In these branches the comma binds looser than the assignment, so ok takes the check's result
    // and the value is stored either way. A rejected value does no harm, as main returns before
    // using o.
    if (opt == "--grid")
      ok = number(val, 2, 255, &v), o.grid = static_cast<uint8_t>(v);
    else if (opt == "--csc1-encoding")
      ok = number(val, 0, 7, &v) && v != 4 && v != 5 && v != 6, o.csc1_encoding = static_cast<uint8_t>(v);
    else if (opt == "--csc2-version")
      ok = std::strlen(val) == 4, o.csc2_version = val;
    else if (opt == "--csc2-layout")
      ok = number(val, 2, 3, &v), o.csc2_layout = static_cast<uint8_t>(v);
    else if (opt == "--csc2-outputs")
      ok = number(val, 4, 12, &v), o.csc2_outputs = static_cast<uint8_t>(v);
    else if (opt == "--csc2-encoding")
      ok = number(val, 0, 255, &v) && (v == 6 || v == 8 || v == 22 || v == 23),
      o.csc2_encoding = static_cast<uint8_t>(v);
    else if (opt == "--kind")
      ok = (kind = val) == "grid" || kind == "thrh" || kind == "gray" || kind == "blck";
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "colourbuild: bad option %s %s\n%s", opt.c_str(), val, kUsage);
      return 2;
    }
  }
  try {
    // An unknown item kind is not caught while parsing; sample_item throws for it, so it ends with
    // status 1 and not 2.
    if (command == "item") return write_file(target, colourbuild::sample_item(item_kind, o)) ? 0 : 1;
    if (command == "csc1") {
      // The sample is built first and its kind replaced afterwards; with "grid" it stays as
      // sample_csc1 made it.
      colourbuild::Csc1Table t = colourbuild::sample_csc1(o.grid, o.csc1_encoding);
      if (kind == "thrh") t.kind = colourbuild::Csc1Kind::kThrough;
      if (kind == "gray") t.kind = colourbuild::Csc1Kind::kGray;
      if (kind == "blck") t.kind = colourbuild::Csc1Kind::kBlack;
      return write_file(target, colourbuild::encode_csc1(t)) ? 0 : 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "colourbuild: %s\n", e.what());
    return 1;
  }
  // Only a command that is neither item nor csc1 gets here, after its options have been parsed.
  std::fputs(kUsage, stderr);
  return 2;
}
