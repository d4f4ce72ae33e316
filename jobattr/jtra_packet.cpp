// Packet framing shared by header, data and trailer packets of both forms of the API.
#include <algorithm>

#include "jtra_internal.h"

namespace jtra {

// Builds the byte packets that carry job attributes and print data, each starting with the same
// 20-byte header with big-endian fields. A Packet collects one payload in its own buffer, and
// Sink::append completes it and copies it to the caller's memory if it fits whole. The append_
// helpers wrap that pair for fixed payload layouts. get_data skips both classes and writes one
// data packet straight into the caller's buffer, so print data is not bound by the Packet buffer
// size.
void put_packet_header(uint8_t* p, uint16_t command, uint16_t payload_length, bool more) {
  p[0] = 0xCD;
  p[1] = 0xCA;
  p[2] = 0x10;
  p[3] = more ? 0x02 : 0x00;
  put_u16(p + 4, command);
  p[6] = 0x00;
  p[7] = 0x01;
  put_u16(p + 8, payload_length);
  std::memset(p + 10, 0, 10);
}

Packet::Packet(uint16_t command) {
  put_packet_header(buf_, command, 0, false);
  size_ = kPacketHeader;
}

void Packet::put(const void* p, size_t n) {
  // size_ never exceeds the buffer, so the subtraction cannot wrap. A write that does not fit is
  // dropped whole, and the bad mark reaches Sink::finish.
  if (n > kPacketBuffer - size_) {
    bad_ = true;
    return;
  }
  // Trailer packets pass a null pointer with n 0, which memcpy must not be given.
  if (n) std::memcpy(buf_ + size_, p, n);
  size_ += n;
}

void Packet::zeros(size_t n) {
  static constexpr uint8_t kZeros[16] = {};
  while (n > 0) {
    const size_t k = std::min(n, sizeof kZeros);
    put(kZeros, k);
    n -= k;
  }
}

const uint8_t* Packet::finish() {
  put_u16(buf_ + 8, uint16_t(size_ - kPacketHeader));
  return buf_;
}

void Sink::append(Packet& p) {
  if (p.bad()) bad_ = true;
  const uint8_t* bytes = p.finish();
  const uint64_t n = p.size();
  // Once a packet misses, running_ is past capacity_ and stays there, so no later, smaller packet
  // can be copied after the gap.
  if (running_ + n <= capacity_) {
    if (capacity_ != 0) std::memcpy(out_ + running_, bytes, n);
  } else {
    short_ = true;
  }
  running_ += n;
}

int32_t Sink::finish(uint32_t* len) const {
  // A packet that outgrew its buffer means a field escaped the checks; send nothing.
  if (bad_) return JTRA_ERR_NO_MEMORY;
  *len = uint32_t(running_);
  return short_ ? JTRA_ERR_BUFFER_SIZE : JTRA_OK;
}

void append_attr_u8(Sink& s, uint16_t command, uint16_t attr, int16_t value) {
  Packet p(command);
  p.u16(attr);
  p.u8(uint8_t(value));
  s.append(p);
}

void append_attr_u16(Sink& s, uint16_t command, uint16_t attr, uint16_t value) {
  Packet p(command);
  p.u16(attr);
  p.u16(value);
  s.append(p);
}

void append_attr_u32(Sink& s, uint16_t command, uint16_t attr, uint32_t value) {
  Packet p(command);
  p.u16(attr);
  p.u32(value);
  s.append(p);
}

void append_fixed(Sink& s, uint16_t command, const uint8_t* payload, size_t n) {
  Packet p(command);
  p.bytes(payload, n);
  s.append(p);
}

void append_sub_4006(Sink& s, uint8_t index, int16_t value) {
  Packet p(kCmdSub29);
  p.zeros(4);
  p.u16(0x4006);
  p.u8(1);
  p.u8(index);
  p.u8(uint8_t(value));
  s.append(p);
}

void append_2029_short(Sink& s, int16_t value) {
  Packet p(kCmdAttr24);
  p.u16(2029);
  const uint8_t v[13] = {uint8_t(value), 254, 255, 254, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  p.bytes(v, sizeof v);
  s.append(p);
}

void append_2214(Sink& s, int16_t value) {
  Packet p(kCmdAttr24);
  p.u16(2214);
  p.u8(1);
  p.u16(uint16_t(value));
  s.append(p);
}

void append_2158(Sink& s, int16_t value) {
  Packet p(kCmdAttr24);
  p.u16(2158);
  const uint8_t v[4] = {1, uint8_t(value), 0, 0};
  p.bytes(v, sizeof v);
  s.append(p);
}

void append_charset_text(Sink& s, uint16_t command, uint16_t attr, uint16_t charset, const uint8_t* text,
                         int n) {
  // n must be 0 to 255 to fit the length byte; a -1 from text_length would turn into a huge size
  // and mark the packet bad.
  Packet p(command);
  p.u16(attr);
  p.u16(charset);
  p.u8(uint8_t(n));
  p.bytes(text, size_t(n));
  s.append(p);
}

int32_t get_data(const uint8_t** data, uint32_t* remaining, uint8_t* out, uint32_t* len, bool last) {
  if (len == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  if (*len == 0) {
    *len = JTRA_DATA_PACKET_MAX;
    return JTRA_ERR_BUFFER_SIZE;
  }
  if (data == nullptr || *data == nullptr || remaining == nullptr || out == nullptr) {
    return JTRA_ERR_BAD_ARGUMENT;
  }
  // A buffer without room for one data byte would make no progress, so the caller is told the full
  // size instead.
  if (*len <= kPacketHeader + 1) {
    *len = JTRA_DATA_PACKET_MAX;
    return JTRA_ERR_BUFFER_SIZE;
  }
  // The header and the lead byte take 21 bytes. With *len 100, if that is under the cap, room is
  // 79, and 200 bytes leave as 79, 79 and 42.
  const uint32_t room = std::min<uint32_t>(*len, JTRA_DATA_PACKET_MAX) - (kPacketHeader + 1);
  const uint32_t chunk = std::min(room, *remaining);
  // The flag tells the printer that another data packet follows; the final one must not say so.
  const bool more = !(last && chunk == *remaining);
  put_packet_header(out, kCmdData, uint16_t(chunk + 1), more);
  out[kPacketHeader] = 0x01;
  if (chunk) std::memcpy(out + kPacketHeader + 1, *data, chunk);
  *len = chunk + kPacketHeader + 1;
  *data += chunk;
  *remaining -= chunk;
  return *remaining != 0 ? JTRA_MORE_DATA : JTRA_OK;
}

}  // namespace jtra
