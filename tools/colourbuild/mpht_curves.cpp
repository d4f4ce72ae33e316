// Encoders of mpht tone tables and makers of the user tone curves the preprocessing objects take.
#include <cmath>
#include <stdexcept>

#include "be_bytes.h"
#include "colourbuild.h"

namespace colourbuild {
namespace {

// Turns an MphtTable into bytes, makes sample tables for that encoder, and separately computes
// 4096-entry tone curves. Both version numberings of the sample encoding pass through kind_of,
// whose result decides the bit width, the value read back and the way encode_mpht stores a sample.
// Words written by put_text4 must have exactly four characters, or it throws.
void put_text4(Bytes& b, const std::string& s) {
  if (s.size() != 4) throw std::invalid_argument("four-character word expected: " + s);
  b.insert(b.end(), s.begin(), s.end());
}

// 0 bytes, 1 10-bit, 2 16-bit, 3 12-bit on top of a u16, whatever the version's numbering.
int kind_of(uint8_t encoding) {
  switch (encoding) {
    case 3:
    case 16:
      return 0;
    case 2:
    case 17:
      return 1;
    case 1:
    case 18:
      return 2;
    case 0:
    case 20:
      return 3;
    default:
      throw std::invalid_argument("mpht: unknown sample encoding");
  }
}

}  // namespace

int mpht_sample_bits(uint8_t encoding) {
  constexpr int kBits[4] = {8, 10, 16, 12};
  // The order follows kind_of, not the width: 16 bits stand before 12.
  return kBits[kind_of(encoding)];
}

uint32_t mpht_sample_value(uint8_t encoding, uint16_t stored) {
  switch (kind_of(encoding)) {
    case 0:
      // Repeating the top bits below widens 8 bits to 12 and keeps full scale full: 0xFF becomes
      // 0xFFF, 0x80 becomes 0x808.
      return (uint32_t{stored} << 4) | (stored >> 4);
    case 1:
      // The same widening from 10 bits: 0x3FF becomes 0xFFF, 0x200 becomes 0x802.
      return ((uint32_t{stored} << 2) | (stored >> 8)) & 0xFFFF;
    case 2:
      return stored;
    default:
      return stored;  // stored as stored << 4, read back as the top 12 bits
  }
}

Bytes encode_mpht(const MphtTable& t) {
  if (t.curves.size() != t.outputs || t.factors.size() != t.outputs)
    throw std::invalid_argument("mpht: one curve and one factor set per output");
  // Comparing as text orders four-digit words as numbers: "0011" sorts below "0020".
  const bool v20 = t.version >= "0020";
  Bytes b;
  put_text4(b, "mpht");
  put_text4(b, t.version);
  b.push_back(t.outputs);
  b.push_back(t.grid_points);
  b.push_back(t.encoding);
  if (v20) {
    b.insert(b.end(), 5, 0);
    put_be16(b, t.model_code);
    b.push_back(t.layout);
    b.push_back(0);
    put_be32(b, t.table_tag);
    b.insert(b.end(), 8, 0);
    for (uint16_t a : t.axis) put_be16(b, a);
  } else {
    b.insert(b.end(), 4, 0);
    b.push_back(static_cast<uint8_t>(t.model_code));
    put_be32(b, t.table_tag);
    for (int axis = 0; axis < 3; ++axis)
      for (uint16_t a : t.axis) put_be16(b, a);
  }
  const int kind = kind_of(t.encoding);
  // Samples begin at byte 64 in the "0020" layout and at 116 in the old one, which writes the axis
  // three times. The resize below counts from here: four outputs take 128 bytes, of which byte
  // samples fill 64 and zeros the rest.
  const size_t samples = b.size();
  for (const auto& curve : t.curves)
    for (uint16_t v : curve) {
      if (v >> mpht_sample_bits(t.encoding))
        throw std::invalid_argument("mpht: sample out of its encoding's range");
      if (kind == 0)
        b.push_back(static_cast<uint8_t>(v));
      else
        put_be16(b, kind == 3 ? static_cast<uint16_t>(v << 4) : v);
    }
  // The control block starts two bytes per sample after the first sample, whatever the encoding.
  b.resize(samples + 2 * size_t{t.outputs} * 16, 0);
  // Factors are stored per output but written per control point: point 0 of every output, then
  // point 1.
  for (int p = 0; p < 10; ++p)
    for (const auto& f : t.factors) put_be32(b, f[p]);
  return b;
}

MphtTable sample_mpht(uint8_t outputs, uint8_t encoding, const std::string& version) {
  MphtTable t;
  t.version = version;
  t.outputs = outputs;
  t.encoding = encoding;
  for (int i = 0; i < 16; ++i) t.axis[i] = static_cast<uint16_t>(i * 273);
  const double top = std::ldexp(1.0, mpht_sample_bits(encoding)) - 1;
  for (uint8_t c = 0; c < outputs; ++c) {
    std::array<uint16_t, 16> curve{};
    std::array<uint32_t, 10> f{};
    // The exponent runs from 0.8 to 1.2 and repeats every five channels; channel 5 shares channel
    // 0's curve, but its factors differ.
    const double gamma = 0.8 + 0.1 * (c % 5);
    for (int j = 0; j < 16; ++j)
      curve[j] = static_cast<uint16_t>(std::lround(top * std::pow(j / 15.0, gamma)));
    for (int p = 0; p < 10; ++p)
      f[p] = static_cast<uint32_t>(std::lround((0.8 + 0.045 * p + 0.013 * c) * 1048576.0));
    t.curves.push_back(curve);
    t.factors.push_back(f);
  }
  return t;
}

std::vector<uint16_t> gamma_curve(double gamma) {
  std::vector<uint16_t> c(4096);
  for (int j = 0; j < 4096; ++j)
    c[j] = static_cast<uint16_t>(std::lround(65535 * std::pow(j / 4095.0, gamma)));
  return c;
}

std::vector<uint16_t> identity_curve() { return gamma_curve(1.0); }

std::vector<uint16_t> s_curve(double strength) {
  std::vector<uint16_t> c(4096);
  const double pi = std::acos(-1.0);
  for (int j = 0; j < 4096; ++j) {
    const double x = j / 4095.0;
    // The slope is 1 - strength at the ends and 1 + strength in the middle; strength 1 takes 0.25
    // to about 0.091.
    const double y = x - strength * std::sin(2 * pi * x) / (2 * pi);
    // Above strength 1 the curve leaves 0 to 1 near its ends; without the clamp the cast to 16
    // bits would wrap.
    c[j] = static_cast<uint16_t>(std::lround(65535 * std::fmin(1.0, std::fmax(0.0, y))));
  }
  return c;
}

}  // namespace colourbuild
