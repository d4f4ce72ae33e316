// What stays inside the colour library: the csc1 object's layout, the csc2 reader, the kernel
// tables and the byte-order helpers shared by the table readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vcx2.h"

namespace vcx2 {

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Four ASCII characters as the big-endian number the formats compare versions by.
constexpr uint32_t tag(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Native (little-endian on every host we build for) 16-bit pixel components and table entries,
// read and written through memcpy so no alignment or aliasing assumption is made.
inline uint16_t ld16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t ld32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void st16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void st32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- Container and csc2 ----------------------------------------------------------------------

int container_check(const uint8_t* data, uint64_t size);
// Finds `name`; on success sets the table's offset and length (already checked to lie inside).
int container_find(const uint8_t* data, uint64_t size, const char* name, uint32_t* offset, uint32_t* length);

struct Csc2Reader;
using Csc2Decoder = int (*)(Csc2Reader&, uint16_t* sample);

// Reader state of one csc2 table. Positions are offsets into the table, never pointers past it.
struct Csc2Reader {
  uint8_t inputs = 0;
  uint8_t outputs = 0;
  uint8_t encoding = 0;
  uint8_t grid_points = 0;
  uint32_t table_tag = 0;
  uint16_t model_code = 0;
  uint8_t layout = 0;  // 0 until known
  uint8_t plane_flag = 0;
  uint8_t blocks = 0;
  bool is_csc2 = false;
  bool old_version = false;
  Csc2Decoder decoder = nullptr;
  const uint8_t* entry = nullptr;
  uint32_t entry_size = 0;
  uint32_t stream_end = 0;  // bits are never taken from at or after this offset
  uint32_t axis = 0;        // offset of the first axis
  uint32_t cursor = 0;      // offset of the next unread byte of the sample stream
  uint32_t converted_size = 0;
  uint32_t word[2] = {0, 0};
  int bit_pos = 0;
  int valid_end = 0;  // bits of the window at and after this position hold no stream data
  int previous = -1;
};

uint8_t lookup_layout(uint8_t model_code);
int csc2_parse_header(Csc2Reader& r, const uint8_t* table, uint32_t size);
int csc2_select_decoder(Csc2Reader& r);
int csc2_read_axis(const Csc2Reader& r, uint32_t max, uint16_t scaled[16]);
int csc2_to_layout2(Csc2Reader& r, uint8_t* out, uint32_t out_size);
int csc2_to_layout3(Csc2Reader& r, uint8_t* out, uint32_t out_size);

}  // namespace vcx2

// ---- csc1 object -----------------------------------------------------------------------------

// One corner of the current tetrahedron: its grid position and its three values.
struct vcx2_csc1_vertex {
  uint32_t pos[3];
  uint16_t value[3];
  uint16_t pad;
};

// Slots of the kernel-id array. Each holds a small index into one of the library's kernel tables.
enum vcx2_csc1_slot : uint8_t {
  VCX2_SLOT_LINE,
  VCX2_SLOT_FETCH,
  VCX2_SLOT_STORE,
  VCX2_SLOT_VERTEX,
  VCX2_SLOT_WEIGHTS,
  VCX2_SLOT_BLEND,  // blend of gridded tables, or the gray or black pixel rule
  VCX2_SLOT_WRITE,
  VCX2_SLOT_COUNT
};

// The 324-byte head. Tables are located by 32-bit offsets from the head's first byte; the pixel
// cursors and destinations of a call live in the caller's stack frame (see Csc1Call), so the
// head holds no pointer at all and survives being copied. The per-pixel fields (input to result)
// are the working state of the slot-driven routines; the whole-row routines keep theirs in
// registers.
struct vcx2_csc1 {
  uint32_t axis[3];  // n entries of u8 (8-bit precision) or u16 (14-bit)
  uint32_t grid;     // n^3 points of four entries
  uint32_t cell_index[3];
  uint32_t reciprocal[3];
  uint32_t format;
  uint16_t input[3];
  uint16_t last_input[3];
  vcx2_csc1_vertex vertex[4];  // A (cell corner), B, C, D (far corner)
  uint32_t same_cell;          // 0x3F: the current pixel lies in the previous pixel's cell
  uint32_t tetrahedron;        // 1, 2, 4, 8, 16 or 32; 0 none loaded
  uint32_t last_cell[3];
  uint16_t axis_entry[3];  // lower breakpoint of the current cell per channel
  uint16_t fraction[3];
  int16_t difference[3][3];  // [axis][output channel]
  uint16_t result[3];
  uint16_t white[3];  // last grid point in output depth
  uint8_t kernel[VCX2_SLOT_COUNT];
  uint8_t pad0;
  uint32_t flags;
  uint32_t magic;
  uint32_t version;
  uint8_t inputs, outputs, kind, grid_points, encoding;
  uint8_t pad1;
  uint16_t reserved;
  uint8_t spare[96];
};
static_assert(sizeof(vcx2_csc1) == 324, "the csc1 head keeps its documented size");
static_assert(offsetof(vcx2_csc1, flags) % 4 == 0 && offsetof(vcx2_csc1, spare) == 228);

namespace vcx2 {

constexpr uint32_t kCsc1HeadSize = 324;
constexpr uint8_t kKindGridded = 3;
constexpr uint8_t kKindOneChannel = 1;

// Per-call state of the slot-driven routines: the object plus where the pixels are.
struct Csc1Call {
  vcx2_csc1* obj;
  const uint8_t* in;
  uint8_t* out;
  uint8_t* dest[3];
};

using Csc1Line = int (*)(vcx2_csc1*, const void*, const uint8_t*, uint32_t, void*);
using Csc1Kernel = void (*)(Csc1Call&);

// Line routine ids: the five gridded depth combinations times four formats come first.
enum Csc1LineId : uint8_t {
  kLine888 = 0,  // + 5 * format
  kLine8_14_8 = 1,
  kLine8_14_16 = 2,
  kLine16_14_16 = 3,
  kLine16_14_8 = 4,
  kLineGeneric = 20,
  kLineGray = 21,
  kLineBlack = 22,
  kLineThrough = 23,
  kLineCount = 24
};

extern const Csc1Line kCsc1Lines[kLineCount];
extern const Csc1Kernel kCsc1Fetch[16];   // format * 4 + in16 * 2 + prec14
extern const Csc1Kernel kCsc1Store[10];   // format * 2 + out16; 8 + out16 for one channel
extern const Csc1Kernel kCsc1Vertex[2];   // by precision
extern const Csc1Kernel kCsc1Weights[2];  // by precision
extern const Csc1Kernel kCsc1Blend[10];   // 0,1 blend by precision; 2 + prec14*2 + invert gray; 6 + … black
extern const Csc1Kernel kCsc1Write[12];   // 0-3 three channels, 4-7 one channel, 8-11 pass-through

// Header check and size of a csc1 table for already fixed-up flags: the bytes the object needs,
// or a negative internal result.
int64_t csc1_size(const uint8_t* table, uint64_t size, uint32_t flags);

// Kernel choice after creation or a format change.
void select_csc1_kernels(vcx2_csc1* obj);

inline const uint8_t* at(const vcx2_csc1* obj, uint32_t offset) {
  return reinterpret_cast<const uint8_t*>(obj) + offset;
}

}  // namespace vcx2
