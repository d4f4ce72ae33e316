// Builders of colour-table test and sample data: colour-table containers, csc2 tables (with a real
// encoder for each sample encoding the library decodes) and csc1 tables of any grid size and kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace colourbuild {

using Bytes = std::vector<uint8_t>;

struct ContainerEntry {
  std::string name;  // at most 31 characters take part in lookups; up to 32 are stored
  Bytes bytes;
};

// A container of the given tables, laid out after the directory in order.
Bytes build_container(const std::vector<ContainerEntry>& entries, const std::string& version = "0030");

// ---- csc2 ----

struct Csc2Table {
  std::string version = "0020";  // "0011", "0012", or any version word from "0020" on
  uint8_t outputs = 4;           // 4 to 12
  uint8_t encoding = 22;         // 6 or 22: 10-bit code; 8 or 23: 12-bit code
  uint16_t model_code = 0x50;    // old versions store only its low byte
  uint8_t layout = 3;            // versions from "0020"; old versions take it from the model code
  uint8_t plane_flag = 0;        // "0012" and from "0020"
  uint32_t table_tag = 0x00010203;
  std::array<uint16_t, 16> axis{};  // the first axis; the other two are written the same
  // Whether the sample stream is padded with zero bytes to a whole 32-bit word; without padding
  // it ends at its last byte and an old table's trailer follows straight after.
  bool pad_stream = true;
  // One entry per output channel, or eight planes when plane_flag is set; 4096 samples each,
  // in the order i, j, k (k fastest).
  std::vector<std::vector<uint16_t>> channels;
};

Bytes encode_csc2(const Csc2Table& t);
// A smooth ink-separation-like table with evenly spaced breakpoints 0 … 4095; its samples use
// 12 bits for a 12-bit code in layout 3 and 10 bits otherwise.
Csc2Table sample_csc2(uint8_t outputs, uint8_t encoding, uint8_t layout, bool plane_flag = false);

// ---- csc1 ----

enum class Csc1Kind { kGridded, kThrough, kGray, kBlack };

struct Csc1Table {
  Csc1Kind kind = Csc1Kind::kGridded;
  std::string version = "0010";
  uint8_t n = 17;
  uint8_t encoding = 3;  // 0 (u16), 1 (12-bit packed), 2 (10-bit packed), 3 (bytes), 7 (delta-coded bytes)
  std::array<std::vector<uint16_t>, 3> axes;  // n u16 breakpoints each
  // n^3 points, three values each, point (i0 * n + i1) * n + i2, in the encoding's own range:
  // 16-bit, 12-bit, 10-bit or 8-bit.
  std::vector<uint16_t> samples;
};

Bytes encode_csc1(const Csc1Table& t);
// Bits of the samples of an encoding (16, 12, 10 or 8).
int csc1_sample_bits(uint8_t encoding);
// Breakpoints spread evenly over 0 … 255 in the high byte (round(i * 255 / (n - 1)) * 257).
std::vector<uint16_t> even_axis(uint8_t n);
// A table whose point values are its breakpoints (in the encoding's range).
Csc1Table identity_csc1(uint8_t n, uint8_t encoding);
// A smooth printer-like RGB-to-RGB table on an even grid.
Csc1Table sample_csc1(uint8_t n, uint8_t encoding);

// ---- mpht tone tables ----

struct MphtTable {
  std::string version = "0020";  // "0020", or any version word below it (the old layout)
  uint8_t outputs = 4;           // 1 to 12
  // "0020": 16 (bytes), 17 (10-bit), 18 (16-bit) or 20 (12-bit in the top bits of a u16);
  // below "0020": 3, 2, 1 or 0 for the same.
  uint8_t encoding = 18;
  uint16_t model_code = 0x50;  // old versions store only its low byte
  uint8_t layout = 3;          // "0020" only
  uint8_t grid_points = 16;
  uint32_t table_tag = 0x00010203;
  std::array<uint16_t, 16> axis{};
  // Per output channel: 16 samples in the encoding's own range (8, 10, 12 or 16 bits), and the
  // factors of control points 0 to 9 with 20 fraction bits (1.0 is 0x100000).
  std::vector<std::array<uint16_t, 16>> curves;
  std::vector<std::array<uint32_t, 10>> factors;
};

Bytes encode_mpht(const MphtTable& t);
// The value the converter reads for a sample as MphtTable::curves holds it.
uint32_t mpht_sample_value(uint8_t encoding, uint16_t sample);
// Bits of the samples of an encoding (8, 10, 12 or 16).
int mpht_sample_bits(uint8_t encoding);
// Rising curves and factors around 1.0 that differ per control point and channel; breakpoints
// spread evenly over 0 … 4095.
MphtTable sample_mpht(uint8_t outputs, uint8_t encoding, const std::string& version = "0020");

// ---- User tone curves of the preprocessing objects (4096 u16 entries) ----

// Entry j = round(65535 (j / 4095)^gamma).
std::vector<uint16_t> gamma_curve(double gamma);
// Entry j = round(65535 (j / 4095)), the curve that changes nothing.
std::vector<uint16_t> identity_curve();
// An S-shaped curve: steeper in the middle by `strength` (0 gives the identity), ends fixed.
std::vector<uint16_t> s_curve(double strength);

// ---- Colour-table items of the media-information file ----

struct SampleOptions {
  uint8_t grid = 17;
  uint8_t csc1_encoding = 7;
  std::string csc2_version = "0020";
  uint8_t csc2_layout = 3;
  uint8_t csc2_outputs = 6;
  uint8_t csc2_encoding = 23;
};

// The names of the tables a colour-table item of `kind` ("csc1", "ingamma", "csc2", "outgamma",
// "ed", "resoparam" or "index") holds: the ones the driver picks by its colour settings.
std::vector<std::string> item_table_names(const std::string& kind);

// A colour-table item of `kind`: a container holding a table under each of its names. The tables
// the library only copies carry simple synthetic curves and parameters. Throws
// std::invalid_argument for an unknown kind.
Bytes sample_item(const std::string& kind, const SampleOptions& o);

}  // namespace colourbuild
