// A reader of the job-attribute packet stream, written apart from the library: it splits a
// stream into packets and checks every fixed byte of their headers, so tests compare what the
// library wrote with packets written out by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jtra_test {

using Bytes = std::vector<uint8_t>;

struct Packet {
  uint8_t flag = 0;  // 0x02: another data packet follows
  uint16_t command = 0;
  Bytes payload;
  bool operator==(const Packet&) const = default;
};

// Splits a stream into packets; nullopt (with the reason in *error) for any malformed header or
// a payload that runs past the end.
std::optional<std::vector<Packet>> read_packets(std::span<const uint8_t> stream, std::string* error);

// The data carried by the command-26 packets, in order; nullopt when one lacks its 0x01 marker.
std::optional<Bytes> data_of(const std::vector<Packet>& packets);

// "CD CA 10" -> bytes; spaces and commas are ignored.
Bytes hex(std::string_view text);

// A packet framed by hand: CD CA 10, flag, command, 00 01, payload length, ten zero bytes.
Bytes frame(uint16_t command, std::string_view payload_hex, uint8_t flag = 0);

std::string to_hex(std::span<const uint8_t> bytes);

}  // namespace jtra_test
