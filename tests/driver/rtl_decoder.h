// A small reference reader of what the device writes: the job split into escape commands (with
// the raw bytes that follow a row transfer or an image configuration) and HP-GL/2 text, and the
// raster rows decoded the way the printer decodes them (methods 0, 1 and 3 with a seed row).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtl {

struct Command {
  std::string text;     // after the escape character, up to and including the closing capital
  std::string payload;  // the raw bytes of "*b<n>W" and "*v<n>W"
};

struct Job {
  std::vector<Command> commands;
  std::string hpgl;  // everything outside escape commands, in order
};

inline bool transfer_length(const std::string& text, std::size_t& n) {
  if (text.size() < 3 || text[0] != '*' || (text[1] != 'b' && text[1] != 'v') || text.back() != 'W')
    return false;
  n = 0;
  for (std::size_t i = 2; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  return true;
}

inline Job split(const std::string& bytes) {
  Job job;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      job.hpgl.push_back(bytes[i++]);
      continue;
    }
    std::size_t j = i + 1;
    while (j < bytes.size() && !(bytes[j] >= 'A' && bytes[j] <= 'Z')) ++j;
    Command c;
    c.text = bytes.substr(i + 1, j < bytes.size() ? j - i : std::string::npos);
    i = j + 1;
    std::size_t n;
    if (transfer_length(c.text, n)) {
      c.payload = bytes.substr(i, n);
      i += n;
    }
    job.commands.push_back(std::move(c));
  }
  return job;
}

// Decodes one row transfer of `method` (0, 1 or 3) against the seed row. The row is as long as
// the transfer makes it (a delta row at least as long as the seed); a fault is named in `error`.
inline std::vector<uint8_t> decode_row(int method, const std::string& payload,
                                       const std::vector<uint8_t>& seed, std::string& error) {
  const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
  const std::size_t n = payload.size();
  std::vector<uint8_t> row;
  if (method == 0) {
    row.assign(p, p + n);
  } else if (method == 1) {
    if (n % 2) error = "run-length row of odd length";
    for (std::size_t k = 0; k + 1 < n; k += 2) row.insert(row.end(), std::size_t{p[k]} + 1, p[k + 1]);
  } else if (method == 3) {
    row = seed;
    std::size_t at = 0, k = 0;
    while (k < n) {
      const uint8_t command = p[k++];
      const int count = (command >> 5) + 1;
      std::size_t offset = command & 31;
      if (offset == 31) {
        uint8_t more;
        do {
          if (k >= n) {
            error = "delta row ends inside an offset";
            return row;
          }
          more = p[k++];
          offset += more;
        } while (more == 255);
      }
      at += offset;
      for (int r = 0; r < count; ++r, ++at) {
        if (k >= n) {
          error = "delta row ends inside a replacement";
          return row;
        }
        if (at >= row.size()) row.resize(at + 1, 0);
        row[at] = p[k++];
      }
    }
  } else {
    error = "method " + std::to_string(method) + " is not written by the device";
  }
  return row;
}

struct Rows {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<int> methods;  // HP RTL method of each row
  std::string error;         // the first fault found, empty when none
};

// Decodes every row transfer of `job`; rows are `width` bytes, the seed is zero at the start of
// each raster block.
inline Rows decode(const Job& job, std::size_t width) {
  Rows out;
  std::vector<uint8_t> seed(width, 0);
  int method = 0;
  auto fail = [&](const std::string& why) {
    if (out.error.empty()) out.error = why + " (row " + std::to_string(out.rows.size()) + ")";
  };
  for (const Command& c : job.commands) {
    if (c.text == "*r1A" || c.text == "*r3A") {
      seed.assign(width, 0);
    } else if (c.text.size() == 4 && c.text.compare(0, 2, "*b") == 0 && c.text[3] == 'M') {
      method = c.text[2] - '0';
    } else if (c.text.size() >= 3 && c.text.compare(0, 2, "*b") == 0 && c.text.back() == 'W') {
      std::string why;
      std::vector<uint8_t> row = decode_row(method, c.payload, seed, why);
      if (why.empty() && row.size() > width) why = "row longer than the raster";
      if (!why.empty()) fail(why);
      row.resize(width, 0);
      out.rows.push_back(row);
      out.methods.push_back(method);
      seed = row;
    }
  }
  return out;
}

inline Rows decode(const std::string& bytes, std::size_t width) { return decode(split(bytes), width); }

}  // namespace rtl
