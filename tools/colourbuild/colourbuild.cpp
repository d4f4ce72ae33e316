// Encoders of the colour-table formats the colour library reads.
#include "colourbuild.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "be_bytes.h"

namespace colourbuild {
namespace {

// Appends the word with no terminator. Any other length is refused because it would shift every
// field written after it.
void put_text4(Bytes& b, const std::string& s) {
  if (s.size() != 4) throw std::invalid_argument("four-character word expected: " + s);
  b.insert(b.end(), s.begin(), s.end());
}

// Most-significant-bit-first bit packer.
class BitWriter {
 public:
  // Emits the low `bits` bits of v, highest first, and ignores bits above them. The encoders can
  // therefore pass a prefix as it reads: put(0b001, 3) writes 0, 0, 1.
  void put(uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      // fill_ counts the bits used in the last byte, so 0 means that byte is full or none exists
      // yet. The new byte must start at zero because bits are only ORed in.
      if (fill_ == 0) bytes_.push_back(0);
      if ((v >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> fill_);
      fill_ = (fill_ + 1) & 7;
    }
  }
  // The bytes, padded with zero bytes to a whole number of `unit`-byte words.
  Bytes finish(size_t unit) {
    while (bytes_.size() % unit != 0) bytes_.push_back(0);
    // Call this after the last put: fill_ is not reset, so later bits would go into the last byte,
    // which may be padding.
    return bytes_;
  }

 private:
  Bytes bytes_;
  int fill_ = 0;
};

// The first sample goes out raw and each later one as a prefix (1, 01, 001 or 000) plus an offset
// difference. From 500 to 480, d is 20, giving prefix 1 and 52 in seven bits. Prefix 001 serves
// two ranges in one eight-bit field: -192 to -33 become 0 to 159, and 96 to 191 become 160 to 255.
// The channel must not be empty.
void encode_delta10(BitWriter& w, const std::vector<uint16_t>& ch) {
  w.put(ch[0], 10);
  for (size_t i = 1; i < ch.size(); ++i) {
    const int d = int{ch[i - 1]} - int{ch[i]};  // next = previous - d
    if (d == 0)
      w.put(0b01, 2);
    else if (d >= -32 && d <= 95)
      w.put(1, 1), w.put(static_cast<uint32_t>(d + 32), 7);
    else if (d >= -192 && d <= -33)
      w.put(0b001, 3), w.put(static_cast<uint32_t>(d + 192), 8);
    else if (d >= 96 && d <= 191)
      w.put(0b001, 3), w.put(static_cast<uint32_t>(d + 64), 8);
    else if (d >= -1024 && d <= 1023)
      w.put(0b000, 3), w.put(static_cast<uint32_t>(d + 1024), 11);
    else
      throw std::invalid_argument("10-bit code: step too large");
  }
}

// Works like the 10-bit code, but with the difference taken the other way round, a single bit for
// "no change" and wider fields. From 1000 to 1200, d is 200, giving prefix 001 and 328 in nine
// bits; the lower half of that field, 0 to 255, holds -384 to -129.
void encode_delta12(BitWriter& w, const std::vector<uint16_t>& ch) {
  w.put(ch[0], 12);
  for (size_t i = 1; i < ch.size(); ++i) {
    const int d = int{ch[i]} - int{ch[i - 1]};  // next = previous + d
    if (d == 0)
      w.put(1, 1);
    else if (d >= -128 && d <= 127)
      w.put(0b01, 2), w.put(static_cast<uint32_t>(d + 128), 8);
    else if (d >= -384 && d <= -129)
      w.put(0b001, 3), w.put(static_cast<uint32_t>(d + 384), 9);
    else if (d >= 128 && d <= 383)
      w.put(0b001, 3), w.put(static_cast<uint32_t>(d + 128), 9);
    else if (d >= -4096 && d <= 4095)
      w.put(0b000, 3), w.put(static_cast<uint32_t>(d + 4096), 13);
    else
      throw std::invalid_argument("12-bit code: step too large");
  }
}

// Packs the first character highest, so comparing two results orders the words as text. The string
// must hold at least four characters.
uint32_t word_of(const std::string& s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

}  // namespace

// Layout: a 40-byte header, one 40-byte directory record per entry, then the tables back to back
// without alignment. With two entries the directory spans bytes 40 to 119, so the first table
// starts at 120; if it has 10 bytes, the second starts at 130.
Bytes build_container(const std::vector<ContainerEntry>& entries, const std::string& version) {
  Bytes b;
  put_text4(b, "KVBX");
  put_text4(b, "VCX2");
  put_text4(b, version);
  b.resize(31, 0);
  b.push_back(0x1A);
  put_be16(b, static_cast<uint16_t>(entries.size()));
  b.resize(40, 0);
  const size_t dir = b.size();
  b.resize(dir + 40 * entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Names are cut at 32 bytes and shorter ones keep the zero fill; a name of exactly 32 bytes
    // has no terminator. b.begin() is taken afresh on each pass because the insert below may move
    // the buffer.
    std::copy_n(e.name.begin(), std::min<size_t>(e.name.size(), 32), b.begin() + dir + 40 * i);
    // The offset counts from the start of the container and is the current end of b, so it must be
    // stored before the table is appended.
    set_be32(b, dir + 40 * i + 32, static_cast<uint32_t>(b.size()));
    set_be32(b, dir + 40 * i + 36, static_cast<uint32_t>(e.bytes.size()));
    b.insert(b.end(), e.bytes.begin(), e.bytes.end());
  }
  return b;
}

// Versions below "0020" have a 12-byte header and carry the model code and table tag after the
// sample stream. Later versions extend the header to 32 bytes and hold those fields there, along
// with the layout.
Bytes encode_csc2(const Csc2Table& t) {
  const bool old = word_of(t.version) < word_of("0020");
  const bool v12 = t.version == "0012";
  Bytes b;
  put_text4(b, "csc2");
  put_text4(b, t.version);
  b.push_back(3);
  b.push_back(t.outputs);
  b.push_back(16);
  b.push_back(t.encoding);
  if (!old) {
    b.resize(16, 0);
    put_be16(b, t.model_code);
    b.push_back(t.layout);
    b.push_back(t.plane_flag);
    put_be32(b, t.table_tag);
    b.resize(32, 0);
  }
  // The one axis is written three times, once per input dimension.
  for (int axis = 0; axis < 3; ++axis)
    for (uint16_t v : t.axis) put_be16(b, v);
  BitWriter w;
  const bool twelve = t.encoding == 8 || t.encoding == 23;
  // One writer serves all channels, so a channel can begin in the middle of a byte; each still
  // starts with a raw sample.
  for (const auto& ch : t.channels) {
    if (ch.size() != 4096) throw std::invalid_argument("csc2 channel of 4096 samples expected");
    twelve ? encode_delta12(w, ch) : encode_delta10(w, ch);
  }
  // Padding is measured on the stream's own length, not on its position in the file.
  const Bytes stream = w.finish(t.pad_stream ? 4 : 1);
  b.insert(b.end(), stream.begin(), stream.end());
  // Trailer order depends on the version: "0012" has tag, model code and plane flag, six bytes;
  // other old versions have model code and then tag, five bytes.
  if (old && v12) {
    put_be32(b, t.table_tag);
    b.push_back(static_cast<uint8_t>(t.model_code));
    b.push_back(t.plane_flag);
  } else if (old) {
    b.push_back(static_cast<uint8_t>(t.model_code));
    put_be32(b, t.table_tag);
  }
  return b;
}

Csc2Table sample_csc2(uint8_t outputs, uint8_t encoding, uint8_t layout, bool plane_flag) {
  Csc2Table t;
  t.outputs = outputs;
  t.encoding = encoding;
  t.layout = layout;
  t.model_code = layout == 3 ? 0x50 : 0x25;
  t.plane_flag = plane_flag ? 1 : 0;
  if (encoding == 6) t.version = "0011";
  if (encoding == 8) t.version = "0012";
  for (int i = 0; i < 16; ++i) t.axis[i] = static_cast<uint16_t>(i * 273);
  // Layout 2 holds 10-bit values whatever the code carrying them.
  const double top = (layout == 3 && (encoding == 8 || encoding == 23)) ? 4095 : 1023;
  // With the plane flag set there are eight channels, whatever `outputs` says.
  const size_t count = plane_flag ? 8 : outputs;
  for (size_t c = 0; c < count; ++c) {
    std::vector<uint16_t> ch(4096);
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 16; ++k) {
          const double rgb[3] = {i / 15.0, j / 15.0, k / 15.0};
          // Ink amount: the complement of one primary, lighter inks at half strength.
          const double base = 1.0 - rgb[c % 3];
          // c / 3 is an integer division, so channels come in groups of three. Channel 4 follows
          // the second primary with exponent 1.3 and factor 0.6; where that primary is 0 and top
          // is 1023, the sample is 614.
          const double ink = std::pow(base, 1.0 + 0.3 * static_cast<double>(c / 3)) * (c >= 3 ? 0.6 : 1.0);
          ch[i * 256 + j * 16 + k] = static_cast<uint16_t>(std::lround(ink * top));
        }
    t.channels.push_back(std::move(ch));
  }
  return t;
}

// Encodings 3 and 7 both take the 8-bit default; encode_csc1 rejects the values not listed there.
int csc1_sample_bits(uint8_t encoding) {
  switch (encoding) {
    case 0:
      return 16;
    case 1:
      return 12;
    case 2:
      return 10;
    default:
      return 8;
  }
}

// The three gridless kinds are complete after eight bytes, and their other fields are ignored. A
// gridded table continues with version, sizes, three axes and the samples.
Bytes encode_csc1(const Csc1Table& t) {
  Bytes b;
  put_text4(b, "csc1");
  switch (t.kind) {
    case Csc1Kind::kThrough:
      put_text4(b, "thrh");
      return b;
    case Csc1Kind::kGray:
      put_text4(b, "gray");
      return b;
    case Csc1Kind::kBlack:
      put_text4(b, "blck");
      return b;
    case Csc1Kind::kGridded:
      break;
  }
  put_text4(b, t.version);
  b.push_back(3);
  b.push_back(3);
  b.push_back(t.n);
  b.push_back(t.encoding);
  for (const auto& axis : t.axes) {
    if (axis.size() != t.n) throw std::invalid_argument("csc1 axis of n breakpoints expected");
    for (uint16_t v : axis) put_be16(b, v);
  }
  // Samples are interleaved, three per grid point: n = 17 gives 4913 points and needs 14739
  // samples.
  const size_t points = size_t{t.n} * t.n * t.n;
  if (t.samples.size() != points * 3) throw std::invalid_argument("csc1 grid of n^3 points expected");
  switch (t.encoding) {
    case 0:
      for (uint16_t v : t.samples) put_be16(b, v);
      break;
    case 1:
    case 2: {
      BitWriter w;
      for (uint16_t v : t.samples) w.put(v, t.encoding == 1 ? 12 : 10);
      const Bytes packed = w.finish(1);
      b.insert(b.end(), packed.begin(), packed.end());
      break;
    }
    case 3:
      for (uint16_t v : t.samples) b.push_back(static_cast<uint8_t>(v));
      break;
    case 7: {
      BitWriter w;
      // This encoding stores one whole channel after another, so the loop strides through the
      // interleaved samples. They must not exceed 255: differences then fit the nine-bit field of
      // the last branch, which has no range check. From 200 to 180, d is 20, giving prefix 01 and
      // 52 in six bits.
      for (int c = 0; c < 3; ++c) {
        int prev = t.samples[c];
        w.put(static_cast<uint32_t>(prev), 8);
        for (size_t p = 1; p < points; ++p) {
          const int next = t.samples[p * 3 + c];
          const int d = prev - next;  // next = previous - d
          if (d == 0)
            w.put(0b000, 3);
          else if (d >= -16 && d <= 15)
            w.put(1, 1), w.put(static_cast<uint32_t>(d + 16), 5);
          else if (d >= -64 && d <= -17)
            w.put(0b01, 2), w.put(static_cast<uint32_t>(d + 64), 6);
          else if (d >= 16 && d <= 31)
            w.put(0b01, 2), w.put(static_cast<uint32_t>(d + 32), 6);
          else
            w.put(0b001, 3), w.put(static_cast<uint32_t>(d + 256), 9);
          prev = next;
        }
      }
      const Bytes stream = w.finish(4);
      b.insert(b.end(), stream.begin(), stream.end());
      break;
    }
    default:
      throw std::invalid_argument("csc1 encoding 0, 1, 2, 3 or 7 expected");
  }
  return b;
}

// Rounds to 8 bits first, then multiplies by 257 to repeat the byte, so 255 becomes 65535. For n =
// 17 the second breakpoint is 16 * 257 = 4112. n must be at least 2 because of the division by n -
// 1.
std::vector<uint16_t> even_axis(uint8_t n) {
  std::vector<uint16_t> a(n);
  for (int i = 0; i < n; ++i) a[i] = static_cast<uint16_t>(std::lround(i * 255.0 / (n - 1)) * 257);
  return a;
}

namespace {

// A value in 0 … 1 expressed in the encoding's sample range.
uint16_t sample_value(double x, uint8_t encoding) {
  const int bits = csc1_sample_bits(encoding);
  const double top = std::ldexp(1.0, bits) - 1;
  // Clamping keeps a result outside 0 to 1 from wrapping in the cast. At 10 bits, 0.5 becomes 512.
  return static_cast<uint16_t>(std::lround(std::clamp(x, 0.0, 1.0) * top));
}

template <typename F>
Csc1Table grid_table(uint8_t n, uint8_t encoding, F&& f) {
  Csc1Table t;
  t.n = n;
  t.encoding = encoding;
  for (auto& a : t.axes) a = even_axis(n);
  t.samples.resize(size_t{n} * n * n * 3);
  for (int i0 = 0; i0 < n; ++i0)
    for (int i1 = 0; i1 < n; ++i1)
      for (int i2 = 0; i2 < n; ++i2) {
        // f gets the rounded axis positions rather than i / (n - 1), so the samples agree with the
        // breakpoints stored beside them.
        const double x[3] = {t.axes[0][i0] / 65535.0, t.axes[1][i1] / 65535.0, t.axes[2][i2] / 65535.0};
        double y[3];
        f(x, y);
        // The third axis runs fastest: for n = 3, point (1, 2, 0) has index 15.
        const size_t p = (static_cast<size_t>(i0) * n + i1) * n + i2;
        for (int m = 0; m < 3; ++m) t.samples[p * 3 + m] = sample_value(y[m], encoding);
      }
  return t;
}

}  // namespace

Csc1Table identity_csc1(uint8_t n, uint8_t encoding) {
  return grid_table(n, encoding, [](const double* x, double* y) {
    for (int m = 0; m < 3; ++m) y[m] = x[m];
  });
}

Csc1Table sample_csc1(uint8_t n, uint8_t encoding) {
  // Slightly darkened mid-tones, a little cross-talk between channels, paper white not quite 1.
  return grid_table(n, encoding, [](const double* x, double* y) {
    const double g[3] = {std::pow(x[0], 1.15), std::pow(x[1], 1.1), std::pow(x[2], 1.2)};
    // The weights of the rows add up to 0.99, 0.99 and 0.98, so white input gives 252, 252 and 250
    // in 8-bit samples and nothing needs clamping.
    y[0] = 0.92 * g[0] + 0.05 * g[1] + 0.02 * g[2];
    y[1] = 0.04 * g[0] + 0.90 * g[1] + 0.05 * g[2];
    y[2] = 0.02 * g[0] + 0.07 * g[1] + 0.89 * g[2];
  });
}

// The order here becomes the directory order and sets k in sample_item. An unknown kind returns an
// empty list, which sample_item turns into an exception.
std::vector<std::string> item_table_names(const std::string& kind) {
  if (kind == "csc1")
    return {"h_cad",      "h_cad2",     "h_cad3",     "h_cad4",    "h_cad5", "h_cad6",
            "h_srgb_per", "h_srgb_col", "h_srgb_sat", "h_through", "h_mono", "h_black"};
  if (kind == "ingamma") return {"x_08"};
  if (kind == "csc2") return {"x_cad", "x_std", "x_mono", "x_black"};
  if (kind == "outgamma") return {"x_cad", "x_cad_eprn", "x_std", "x_std_eprn", "x_black", "x_black_eprn"};
  if (kind == "ed" || kind == "index") return {"x_std", "x_std_eprn"};
  if (kind == "resoparam") return {"x_std"};
  return {};
}

Bytes sample_item(const std::string& kind, const SampleOptions& o) {
  const std::vector<std::string> names = item_table_names(kind);
  if (names.empty()) throw std::invalid_argument("unknown colour-table item kind \"" + kind + "\"");
  std::vector<ContainerEntry> entries;
  // Each table of an item differs a little from its neighbours (k), as the maker's variants do.
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    Bytes table;
    if (kind == "csc1") {
      Csc1Table t = sample_csc1(o.grid, o.csc1_encoding);
      // Starting from a fresh table drops the grid; only the kind matters to the encoder here.
      if (name == "h_through") t = Csc1Table{}, t.kind = Csc1Kind::kThrough;
      if (name == "h_mono") t = Csc1Table{}, t.kind = Csc1Kind::kGray;
      if (name == "h_black") t = Csc1Table{}, t.kind = Csc1Kind::kBlack;
      table = encode_csc1(t);
    } else if (kind == "csc2") {
      Csc2Table c2 = sample_csc2(o.csc2_outputs, o.csc2_encoding, o.csc2_layout);
      // Replaces the version sample_csc2 picked from the encoding, and with it decides which
      // header and trailer encode_csc2 writes.
      c2.version = o.csc2_version;
      table = encode_csc2(c2);
    } else if (kind == "ingamma") {
      for (int i = 0; i < 256; ++i)
        put_be16(table, static_cast<uint16_t>(std::lround(std::pow(i / 255.0, 2.2) * 65535)));
    } else if (kind == "outgamma") {
      // Four curves of 256 values with a top of 4095; the exponent grows with curve and table, for
      // example 1.25 for c = 2, k = 1.
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
          put_be16(table,
                   static_cast<uint16_t>(std::lround(std::pow(i / 255.0, 1.0 + 0.1 * c + 0.05 * k) * 4095)));
    } else if (kind == "ed") {
      // 37 is odd, so the 256 entries are a permutation of all byte values; k only shifts it.
      for (int i = 0; i < 256; ++i) table.push_back(static_cast<uint8_t>((i * 37 + 11 + k) & 0xFF));
    } else if (kind == "resoparam") {
      for (uint32_t v : {600u, 600u, 1200u, 2u, 8u, 0u, 1u, 4u}) put_be32(table, v);
    } else {
      // Only "index" gets here, since unknown kinds were rejected above.
      for (int i = 0; i < 64; ++i) table.push_back(static_cast<uint8_t>(i + k));
    }
    entries.push_back({name, std::move(table)});
  }
  return build_container(entries);
}

}  // namespace colourbuild
