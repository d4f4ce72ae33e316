// The LZ decoder of compressed items and the run-length codec of packed media records. Both
// work in caller buffers and never read or write outside the lengths they are given.
#include "vorn_codec.h"

#include <cstring>

extern "C" {

uint32_t vornGetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t vornGetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // extern "C"

namespace {

// Bits come least significant first from 16-bit little-endian words that sit in the byte stream
// where the first bit of each is needed, between the literal and offset bytes.
struct LzReader {
  const uint8_t* in;
  size_t len;
  size_t pos = 0;
  uint32_t acc = 0;
  unsigned count = 0;
  bool ok = true;

  uint32_t bits(unsigned n) {
    if (count < n) {
      if (len - pos < 2) {
        ok = false;
        return 0;
      }
      acc |= uint32_t(in[pos]) << count;
      acc |= uint32_t(in[pos + 1]) << (count + 8);
      pos += 2;
      count += 16;
    }
    uint32_t v = acc & ((1u << n) - 1);
    acc >>= n;
    count -= n;
    return v;
  }

  uint32_t byte() {
    if (pos >= len) {
      ok = false;
      return 0;
    }
    return in[pos++];
  }
};

}  // namespace

extern "C" int vornLzDecode(const uint8_t* in, size_t in_len, uint8_t* out, size_t n) {
  if (n > 0 && (in == nullptr || out == nullptr)) return 0;
  LzReader r{in, in_len};
  size_t done = 0;  // bytes written; a match may reach back at most this far
  while (done < n) {
    if (r.bits(1)) {
      uint32_t lit = r.byte();
      if (!r.ok) return 0;
      out[done++] = uint8_t(lit);
      continue;
    }
    uint32_t b2 = r.bits(1);
    size_t distance, length;
    if (b2 == 0 && n - done >= 2) {
      if (r.bits(1)) {
        uint32_t h = r.bits(3);
        distance = (h << 8 | r.byte()) + 256;
      } else {
        distance = r.byte();
        if (r.ok && distance == 0) {
          // End marker: what was not produced stays zero, as in a zero-filled buffer.
          std::memset(out + done, 0, n - done);
          return 1;
        }
      }
      length = 2;
    } else {
      uint32_t far = r.bits(1);
      length = r.bits(2) + 3;
      if (length == 6) length += r.bits(2);
      if (far) {
        uint32_t h = r.bits(length <= 5 ? 4 : 5);
        distance = (h << 8 | r.byte()) + 256;
      } else {
        distance = r.byte();
      }
      if (length > 8) length = r.byte() + 9;
      if (r.ok && distance == 0 && b2 == 0 && n - done == 1) {
        // The end marker's bits when one byte is still wanted: a match onto the byte it writes,
        // which is the zero of the zero-filled buffer the format expects.
        out[done] = 0;
        return 1;
      }
    }
    if (!r.ok || distance == 0 || distance > done) return 0;
    if (length > n - done) length = n - done;
    uint8_t* dst = out + done;
    const uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, length);
    } else {
      for (size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    done += length;
  }
  return 1;
}

extern "C" uint64_t vornLzMaxDecoded(uint64_t in_len) {
  return in_len > UINT64_MAX / 132 ? UINT64_MAX : in_len * 132;
}

extern "C" uint64_t vornRleMaxDecoded(uint64_t m) { return m > UINT64_MAX / 85 ? UINT64_MAX : m * 85; }

extern "C" size_t vornRleRun(const uint8_t* data, size_t pos, size_t len, size_t limit, size_t* run,
                             uint8_t* byte) {
  uint8_t b = data[pos];
  size_t end = pos + 1;
  while (end < len && data[end] == b && end - pos < limit) ++end;
  *run = end - pos;
  *byte = b;
  return end;
}

extern "C" size_t vornRleEncode(uint8_t* out, const uint8_t* in, size_t len) {
  size_t o = 0;
  size_t pos = 0;
  while (pos < len) {
    size_t n;
    uint8_t b;
    pos = vornRleRun(in, pos, len, 255, &n, &b);
    if (n <= 2 && b != 0xFF) {
      out[o++] = b;
      if (n == 2) out[o++] = b;
    } else {
      out[o++] = 0xFF;
      out[o++] = uint8_t(n);
      out[o++] = b;
    }
  }
  out[o++] = 0;
  return o;
}

extern "C" int vornRleDecode(const uint8_t* in, size_t m, uint8_t* out, size_t out_cap, size_t* written) {
  size_t o = 0;
  if (m > 1 && in == nullptr) return 0;
  if (out == nullptr) out_cap = 0;
  if (m > 1) {
    size_t i = 0;
    do {
      uint8_t c = in[i++];
      if (c != 0xFF) {
        if (o >= out_cap) return 0;
        out[o++] = c;
      } else {
        if (m - i < 2) return 0;
        size_t n = in[i];
        uint8_t b = in[i + 1];
        i += 2;
        if (n > out_cap - o) return 0;
        // An empty run writes nothing, so an output of no room may be null.
        if (n > 0) std::memset(out + o, b, n);
        o += n;
      }
    } while (i + 1 < m);
  }
  if (written) *written = o;
  return 1;
}
