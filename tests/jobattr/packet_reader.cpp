// Reader of the packet stream for the tests; see packet_reader.h.
#include "packet_reader.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace jtra_test {

// The result is all or nothing: one bad packet discards those already read. An empty stream is
// valid and gives an empty list.
std::optional<std::vector<Packet>> read_packets(std::span<const uint8_t> s, std::string* error) {
  std::vector<Packet> packets;
  size_t at = 0;
  // Captures at by reference, so the reported offset is the start of the packet being read when
  // the check fails.
  auto fail = [&](const std::string& why) {
    if (error) *error = why + " at offset " + std::to_string(at);
    return std::nullopt;
  };
  while (at < s.size()) {
    if (s.size() - at < 20) return fail("truncated packet header");
    const uint8_t* h = s.data() + at;
    if (h[0] != 0xCD || h[1] != 0xCA || h[2] != 0x10) return fail("bad magic");
    if (h[3] != 0x00 && h[3] != 0x02) return fail("bad flag");
    if (h[6] != 0x00 || h[7] != 0x01) return fail("bad version bytes");
    for (int i = 10; i < 20; ++i) {
      if (h[i] != 0) return fail("non-zero reserved byte");
    }
    const size_t n = size_t(h[8]) << 8 | h[9];
    // Compared by subtraction from what is left. The check above guarantees at least 20 bytes
    // there, so the unsigned difference cannot wrap.
    if (s.size() - at - 20 < n) return fail("payload runs past the end");
    Packet p;
    p.flag = h[3];
    p.command = uint16_t(h[4] << 8 | h[5]);
    p.payload.assign(h + 20, h + 20 + n);
    packets.push_back(std::move(p));
    at += 20 + n;
  }
  return packets;
}

// Packets with other commands are skipped, so a stream without data packets gives empty data, not
// nullopt.
std::optional<Bytes> data_of(const std::vector<Packet>& packets) {
  Bytes data;
  for (const auto& p : packets) {
    if (p.command != 26) continue;
    if (p.payload.empty() || p.payload[0] != 0x01) return std::nullopt;
    data.insert(data.end(), p.payload.begin() + 1, p.payload.end());
  }
  return data;
}

Bytes hex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair, or -1 when none is waiting. For "7B" it holds 7 until B
  // arrives, then 7 << 4 | 11 gives 123.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\n') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("bad hex digit");
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

Bytes frame(uint16_t command, std::string_view payload_hex, uint8_t flag) {
  const Bytes payload = hex(payload_hex);
  Bytes out = {0xCD,
               0xCA,
               0x10,
               flag,
               uint8_t(command >> 8),
               uint8_t(command),
               0x00,
               0x01,
               uint8_t(payload.size() >> 8),
               uint8_t(payload.size())};
  // Pads the ten bytes above with ten zeros to the full 20-byte header; the payload must be
  // appended after this.
  out.resize(20, 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  // Drops the space after the last byte so that the text can equal a plain literal. The test for
  // empty is needed because pop_back on an empty string is undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace jtra_test
