// A reference reader of where a job puts things on the page: the page set-up, the pen's path
// through the HP-GL/2 vectors (absolute and relative moves and polyline-encoded runs) and, for
// every HP RTL raster block, the pen position it starts at, its size, its colour palette and its
// rows decoded as the printer decodes them. Written from the printer languages, not from the
// device's writers, so that tests can check the page rather than the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtl_decoder.h"

namespace page {

struct Point {
  int64_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Block {
  Point at;                                   // the pen position the block starts at (user units)
  int64_t width = 0, height = 0;              // source raster size, "*r<w>s<h>T"
  int64_t dest_width = -1, dest_height = -1;  // destination size in decipoints, -1 when not given
  bool scaled = false;                        // started with "*r3A"
  int encoding = -1;                          // configure-image-data: 0 planes of bits, 1 index, 3 RGB
  std::map<int, std::array<int, 3>> palette;  // entries set with "*v<r>a<g>b<b>c<i>I"
  std::vector<std::vector<uint8_t>> rows;     // decoded rows (longer rows kept whole)
  // The colour of pixel i of a row as the printer reads it: bits are entry 1 (set) or 0
  // (clear) of the palette, indexes are palette entries, RGB rows are colours. A row shorter
  // than the raster is filled with zeros, as the printer fills it. False outside the raster or
  // for an index the block's palette does not define.
  bool colour(const std::vector<uint8_t>& row, int64_t i, std::array<int, 3>& out) const {
    if (i < 0 || i >= width) return false;
    auto byte = [&](int64_t k) -> int { return static_cast<std::size_t>(k) < row.size() ? row[k] : 0; };
    const int enc = encoding < 0 ? 0 : encoding;
    if (enc == 3) {
      out = {byte(3 * i), byte(3 * i + 1), byte(3 * i + 2)};
      return true;
    }
    const int index = enc == 0 ? (byte(i / 8) >> (7 - i % 8)) & 1 : byte(i);
    auto it = palette.find(index);
    if (it != palette.end()) {
      out = it->second;
      return true;
    }
    // The printer's defaults for planes of bits: 0 white, 1 black.
    if (enc == 0) {
      out = index ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
      return true;
    }
    return false;
  }
};

struct Page {
  std::vector<int64_t> ps, ip, sc;        // parameters of the page set-up commands
  bool ro90 = false;                      // "RO90"
  std::vector<std::vector<Point>> lines;  // every stretch drawn with the pen down
  std::vector<Block> blocks;
  std::string error;  // the first thing the reader could not follow
};

namespace detail {

inline bool upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

// Numbers of an HP-GL/2 parameter list ("12,-3.5,4").
inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !(digit(text[i]) || text[i] == '-' || text[i] == '+' || text[i] == '.')) ++i;
    if (i >= text.size()) break;
    std::size_t used = 0;
    out.push_back(std::stod(text.substr(i), &used));
    i += used;
  }
  return out;
}

class Pen {
 public:
  explicit Pen(Page& page) : m_page(page) {}
  void up() {
    m_down = false;
    m_line = nullptr;
  }
  void down() { m_down = true; }
  void move(Point p) {
    if (m_down) {
      if (!m_line) {
        m_page.lines.push_back({m_at});
        m_line = &m_page.lines.back();
      }
      m_line->push_back(p);
    }
    m_at = p;
  }
  void moves(const std::vector<double>& v, bool relative) {
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
      Point p{static_cast<int64_t>(v[k]), static_cast<int64_t>(v[k + 1])};
      if (relative) p = {m_at.x + p.x, m_at.y + p.y};
      move(p);
    }
  }
  Point at() const { return m_at; }
  void at(Point p) {
    m_at = p;
    m_line = nullptr;
  }
  bool relative = false;

 private:
  Page& m_page;
  Point m_at;
  bool m_down = false;
  std::vector<Point>* m_line = nullptr;
};

// One polyline-encoded run, from just after "PE" up to its ';'. Answers the index after it.
inline std::size_t read_pe(const std::string& s, std::size_t i, Pen& pen, std::string& error) {
  bool seven = false, lift = false, absolute = false;
  auto number = [&](int64_t& out) {
    uint64_t value = 0, weight = 1;
    while (i < s.size()) {
      const auto c = static_cast<uint8_t>(s[i++]);
      uint64_t d;
      bool last;
      if (seven) {
        if (c < 63 || c > 126) return false;
        last = c >= 95, d = last ? c - 95 : c - 63;
      } else {
        if (c >= 63 && c <= 126)
          last = false, d = c - 63;
        else if (c >= 191 && c <= 254)
          last = true, d = c - 191;
        else
          return false;
      }
      value += d * weight;
      weight *= seven ? 32 : 64;
      if (last) {
        const int64_t magnitude = static_cast<int64_t>(value >> 1);
        out = value & 1 ? -magnitude : magnitude;
        return true;
      }
    }
    return false;
  };
  pen.down();
  while (i < s.size() && s[i] != ';') {
    const char c = s[i];
    if (c == '7') {
      seven = true, ++i;
    } else if (c == '<') {
      lift = true, ++i;
    } else if (c == '=') {
      absolute = true, ++i;
    } else if (c == ':' || c == '>') {
      ++i;
      int64_t ignored;
      if (!number(ignored)) error = "bad number after a PE flag";
    } else {
      int64_t x, y;
      if (!number(x) || !number(y)) {
        if (error.empty()) error = "bad PE coordinates";
        break;
      }
      const Point p = absolute ? Point{x, y} : Point{pen.at().x + x, pen.at().y + y};
      if (lift) {
        pen.up();
        pen.move(p);
        pen.down();
      } else {
        pen.move(p);
      }
      lift = absolute = false;
    }
  }
  return i;
}

// The HP-GL/2 text between escape sequences.
inline void read_hpgl(const std::string& s, Page& page, Pen& pen) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!upper(s[i]) || i + 1 >= s.size() || !upper(s[i + 1])) {
      ++i;
      continue;
    }
    const std::string name = s.substr(i, 2);
    i += 2;
    if (name == "PE") {
      i = read_pe(s, i, pen, page.error);
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && !upper(s[j]) && s[j] != ';') ++j;
    const std::vector<double> v = numbers(s.substr(i, j - i));
    i = j;
    auto ints = [&] {
      std::vector<int64_t> out;
      for (double d : v) out.push_back(static_cast<int64_t>(d));
      return out;
    };
    if (name == "PA") {
      pen.relative = false;
      pen.moves(v, false);
    } else if (name == "PR") {
      pen.relative = true;
      pen.moves(v, true);
    } else if (name == "PU") {
      pen.up();
      pen.moves(v, pen.relative);
    } else if (name == "PD") {
      pen.down();
      pen.moves(v, pen.relative);
    } else if (name == "PS") {
      page.ps = ints();
    } else if (name == "IP") {
      page.ip = ints();
    } else if (name == "SC") {
      page.sc = ints();
    } else if (name == "RO") {
      page.ro90 = !v.empty() && v[0] == 90;
    } else if (name == "IN") {
      pen.up();
      pen.at({});
    }
  }
}

// The number before `letter` in an escape sequence's text ("*r12s5T": 's' gives 12).
inline bool field(const std::string& text, char letter, int64_t& out) {
  std::size_t end = text.find(letter, 2);
  if (end == std::string::npos) return false;
  std::size_t start = end;
  while (start > 2 && (digit(text[start - 1]) || text[start - 1] == '-')) --start;
  if (start == end) return false;
  out = std::stoll(text.substr(start, end - start));
  return true;
}

}  // namespace detail

// Reads a spool (PJL, HP-GL/2 and HP RTL).
inline Page read(const std::string& bytes) {
  Page page;
  detail::Pen pen(page);
  Block* block = nullptr;
  std::vector<uint8_t> seed;
  int method = 0;
  bool rtl = false;
  std::size_t i = 0;
  std::string text;
  // Skip the PJL and downloaded tables: HP-GL/2 starts at the first "%0B" after the header.
  const std::size_t start = bytes.find("\x1b%0B;BP;IN;");
  if (start == std::string::npos) {
    page.error = "no HP-GL/2 body";
    return page;
  }
  i = start;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      if (!rtl) text.push_back(bytes[i]);
      ++i;
      continue;
    }
    if (!text.empty()) {
      detail::read_hpgl(text, page, pen);
      text.clear();
    }
    std::size_t j = i + 1;
    while (j < bytes.size() && !detail::upper(bytes[j])) ++j;
    if (j >= bytes.size()) break;
    const std::string cmd = bytes.substr(i + 1, j - i);
    i = j + 1;
    std::string payload;
    if (cmd.size() >= 3 && (cmd.compare(0, 2, "*b") == 0 || cmd.compare(0, 2, "*v") == 0) &&
        cmd.back() == 'W') {
      int64_t n = 0;
      detail::field(cmd, 'W', n);
      payload = bytes.substr(i, static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
    }
    if (cmd == "%1A" || cmd == "%3A") {
      rtl = true;
      page.blocks.push_back(Block{});
      block = &page.blocks.back();
      block->at = pen.at();
    } else if (cmd == "%0B" || cmd == "%1B") {
      rtl = false;
      // Leaving HP RTL: the pen stays where the block began.
    } else if (cmd == "%-12345X") {
      break;
    } else if (block && rtl) {
      int64_t v;
      if (cmd.compare(0, 2, "*r") == 0 && cmd.back() == 'T') {
        if (detail::field(cmd, 's', v)) block->width = v;
        if (detail::field(cmd, 'T', v)) block->height = v;
      } else if (cmd.compare(0, 2, "*t") == 0 && cmd.back() == 'V') {
        if (detail::field(cmd, 'h', v)) block->dest_width = v;
        if (detail::field(cmd, 'V', v)) block->dest_height = v;
      } else if (cmd == "*r1A" || cmd == "*r3A") {
        block->scaled = cmd == "*r3A";
        seed.clear();
      } else if (cmd == "*v6W") {
        if (payload.size() == 6) block->encoding = static_cast<uint8_t>(payload[1]);
      } else if (cmd.compare(0, 2, "*v") == 0 && cmd.back() == 'I') {
        int64_t r = 0, g = 0, b = 0, index = 0;
        detail::field(cmd, 'a', r), detail::field(cmd, 'b', g), detail::field(cmd, 'c', b);
        detail::field(cmd, 'I', index);
        block->palette[static_cast<int>(index)] = {static_cast<int>(r), static_cast<int>(g),
                                                   static_cast<int>(b)};
      } else if (cmd.compare(0, 2, "*b") == 0 && cmd.back() == 'M') {
        detail::field(cmd, 'M', v);
        method = static_cast<int>(v);
      } else if (cmd.compare(0, 2, "*b") == 0 && cmd.back() == 'W') {
        std::vector<uint8_t> row = rtl::decode_row(method, payload, seed, page.error);
        seed = row;
        block->rows.push_back(std::move(row));
      }
    }
  }
  if (!text.empty()) detail::read_hpgl(text, page, pen);
  return page;
}

}  // namespace page
