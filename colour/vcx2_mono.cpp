// The monochrome preprocessing object: RGB to a 10- or 14-bit gray index, a chain of gray LUTs
// (brightness, contrast, highlight, shadow, user curve) and an optional colour tone, with a
// one-gray cache that lasts from call to call until the format is set again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vcx2_internal.h"

namespace vcx2 {
namespace {

// Component positions of R, G and B per layout. Layouts 1 and 2 share an order and differ in pixel
// width; layout 3 has its unused component first.
constexpr int kRgbAt[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
constexpr int kWidth[4] = {3, 3, 4, 4};

inline bool prec14(uint32_t flags) { return (flags & VCX2_FLAG_PREC14) != 0; }
inline uint32_t lut_count(uint32_t flags) { return prec14(flags) ? 16384 : 1024; }

uint64_t mono_size(int8_t tone_x, int8_t tone_y, int8_t contrast, int8_t brightness, int8_t highlight,
                   int8_t shadow, const vcx2_user_curves* curves, uint32_t flags) {
  // These conditions must match the ones under which vcx2_create_preproc_mono places LUTs, or the
  // buffer size and its contents disagree.
  uint64_t m = (brightness != 0) + (contrast != 0) + (highlight != 0) + (shadow != 0);
  if (curves != nullptr && curves->common != nullptr) ++m;
  if (tone_x != 0 || tone_y != 0) m += 3;
  // Allows 7 bytes of padding after the head and after each LUT, an upper bound that holds for any
  // buffer address. Brightness alone at 10 bits needs 132 + 7 + 2048 + 7 = 2194 bytes.
  return kMonoHeadSize + 7 + m * (2 * uint64_t{lut_count(flags)} + 7);
}

// Layout of the gray kernels' input or output, and the pixel type's component count.
uint32_t type_layout(uint32_t type) { return type <= 3 ? type : (type >= 10 && type <= 13) ? type - 10 : 0; }
bool one_component(uint32_t type) { return type >= 10 && type <= 13; }

// Component offsets of R, G, B within an output pixel of the type (all 0 for one component).
void set_dest(vcx2_preproc_mono& h) {
  const uint32_t b = (h.flags & VCX2_FLAG_OUT16) ? 2 : 1;
  // Layout 3 with 16-bit output gives byte offsets 2, 4 and 6.
  for (int c = 0; c < 3; ++c) h.dest[c] = one_component(h.type) ? 0 : kRgbAt[type_layout(h.type)][c] * b;
}

}  // namespace

// The number is a direct index into kFetch, so the table order and this formula must change
// together: layout 2 with 16-bit input and 14-bit precision is 11.
uint32_t mono_fetch_id(uint32_t layout, uint32_t flags) {
  return layout * 4 + ((flags & VCX2_FLAG_IN16) ? 2 : 0) + (prec14(flags) ? 1 : 0);
}
uint32_t mono_place_id(uint32_t type, uint32_t flags) {
  const uint32_t out16 = (flags & VCX2_FLAG_OUT16) ? 1 : 0;
  // Ids from 8 up mark one-component output, which the transform tests to choose its store table.
  return one_component(type) ? 8 + out16 : type_layout(type) * 2 + out16;
}
uint32_t mono_store_id(uint32_t type, uint32_t flags) {
  const uint32_t out16 = (flags & VCX2_FLAG_OUT16) ? 1 : 0, p = prec14(flags) ? 2 : 0;
  if (!one_component(type)) return p + out16;
  // One-component ids start at 4, after the four three-component ones; the transform subtracts
  // that 4 before it splits the bits.
  return 4 + ((flags & VCX2_FLAG_INVERT) ? 4 : 0) + p + out16;
}

namespace {

// ---- Kernels ------------------------------------------------------------------------------------

// Gray indexes of n pixels; weights 0.3, 0.6, 0.1 of full scale, in unsigned 32-bit arithmetic.
template <int L, int In16, int P14>
void fetch_gray(const uint8_t* in, uint32_t n, uint16_t* gray) {
  constexpr size_t step = kWidth[L] * (In16 ? 2 : 1);
  for (uint32_t i = 0; i < n; ++i, in += step) {
    uint32_t v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = In16 ? uint32_t{ld16(in + 2 * kRgbAt[L][c])} : uint32_t{in[kRgbAt[L][c]]};
    // The weights are scaled so that full white lands exactly on the last LUT entry and nothing
    // exceeds it: 8-bit white at 10 bits gives (65729 * 255 + 8192) >> 14 = 1023. The sums fit 32
    // bits even for 16-bit input, whose variants truncate instead of rounding.
    uint32_t g;
    if constexpr (!In16 && !P14)
      g = (19719u * v[0] + 39437u * v[1] + 6573u * v[2] + 8192u) >> 14;
    else if constexpr (!In16)
      g = (315787u * v[0] + 631575u * v[1] + 105262u * v[2] + 8192u) >> 14;
    else if constexpr (!P14)
      g = (4915u * v[0] + 9831u * v[1] + 1638u * v[2]) >> 20;
    else
      g = (4915u * v[0] + 9831u * v[1] + 1638u * v[2]) >> 16;
    gray[i] = static_cast<uint16_t>(g);
  }
}

using FetchFn = void (*)(const uint8_t*, uint32_t, uint16_t*);
constexpr FetchFn kFetch[16] = {
    fetch_gray<0, 0, 0>, fetch_gray<0, 0, 1>, fetch_gray<0, 1, 0>, fetch_gray<0, 1, 1>,
    fetch_gray<1, 0, 0>, fetch_gray<1, 0, 1>, fetch_gray<1, 1, 0>, fetch_gray<1, 1, 1>,
    fetch_gray<2, 0, 0>, fetch_gray<2, 0, 1>, fetch_gray<2, 1, 0>, fetch_gray<2, 1, 1>,
    fetch_gray<3, 0, 0>, fetch_gray<3, 0, 1>, fetch_gray<3, 1, 0>, fetch_gray<3, 1, 1>,
};

// Everything one call needs: the LUT chain, the tone tables and the cache.
struct MonoState {
  // LUTs in use, packed in the order they are applied; absent ones take no slot.
  const uint8_t* chain[5];
  int links;
  const uint8_t* tone[3];  // null without tone
  bool valid;
  // store_one maintains value and store_rgb maintains rgb, both under the same valid flag, so a
  // cached result is usable by one kind of store alone.
  uint16_t last_gray, value, rgb[3];
};

// Narrowing drops low bits. Widening repeats the top bits at the bottom so that full scale stays
// full scale: at 10 bits, 1023 becomes 65472 | 63 = 65535 and 512 becomes 32800.
template <int P14, int Out16>
inline uint16_t scale(uint32_t r) {
  if constexpr (!P14 && !Out16) return static_cast<uint16_t>(r >> 2);
  if constexpr (!P14 && Out16) return static_cast<uint16_t>((r >> 4) | (r << 6));
  if constexpr (P14 && !Out16) return static_cast<uint16_t>(r >> 6);
  return static_cast<uint16_t>((r >> 12) | (r << 2));
}

// Each LUT's entries stay below its count, so one result can index the next table without a check.
// With no links the gray index passes through unchanged.
inline uint32_t through_chain(const MonoState& s, uint32_t v) {
  for (int k = 0; k < s.links; ++k) v = ld16(s.chain[k] + 2 * v);
  return v;
}

template <int Out16>
inline void put(uint8_t* p, uint16_t v) {
  if constexpr (Out16)
    st16(p, v);
  else
    *p = static_cast<uint8_t>(v);
}

// Three components in layout L; the x component of 4-component layouts is left untouched.
template <int L, int P14, int Out16>
void store_rgb(MonoState& s, const uint16_t* gray, uint32_t n, uint8_t* out) {
  constexpr size_t b = Out16 ? 2 : 1, step = kWidth[L] * b;
  for (uint32_t i = 0; i < n; ++i, out += step) {
    const uint16_t g = gray[i];
    // Runs of equal gray skip the lookups. The valid flag is needed because a cleared last_gray of
    // 0 would otherwise match a black first pixel.
    if (!s.valid || g != s.last_gray) {
      s.last_gray = g;
      const uint32_t v = through_chain(s, g);
      // Without tone LUTs, all three components receive the same gray.
      for (int c = 0; c < 3; ++c) s.rgb[c] = s.tone[0] ? ld16(s.tone[c] + 2 * v) : static_cast<uint16_t>(v);
      s.valid = true;
    }
    for (int c = 0; c < 3; ++c) put<Out16>(out + kRgbAt[L][c] * b, scale<P14, Out16>(s.rgb[c]));
  }
}

template <int Invert, int P14, int Out16>
void store_one(MonoState& s, const uint16_t* gray, uint32_t n, uint8_t* out) {
  constexpr size_t b = Out16 ? 2 : 1;
  for (uint32_t i = 0; i < n; ++i, out += b) {
    const uint16_t g = gray[i];
    if (!s.valid || g != s.last_gray) {
      s.last_gray = g;
      s.value = static_cast<uint16_t>(through_chain(s, g));
      s.valid = true;
    }
    const uint16_t v = scale<P14, Out16>(s.value);
    // Inversion comes after scaling, so the cache holds the value before inversion. For 8-bit
    // output, put keeps the low byte of the complement: 200 becomes 55.
    put<Out16>(out, Invert ? static_cast<uint16_t>(~v) : v);
  }
}

using StoreFn = void (*)(MonoState&, const uint16_t*, uint32_t, uint8_t*);
// [layout][prec14][out16]
constexpr StoreFn kStoreRgb[4][2][2] = {
    {{store_rgb<0, 0, 0>, store_rgb<0, 0, 1>}, {store_rgb<0, 1, 0>, store_rgb<0, 1, 1>}},
    {{store_rgb<1, 0, 0>, store_rgb<1, 0, 1>}, {store_rgb<1, 1, 0>, store_rgb<1, 1, 1>}},
    {{store_rgb<2, 0, 0>, store_rgb<2, 0, 1>}, {store_rgb<2, 1, 0>, store_rgb<2, 1, 1>}},
    {{store_rgb<3, 0, 0>, store_rgb<3, 0, 1>}, {store_rgb<3, 1, 0>, store_rgb<3, 1, 1>}},
};
// [invert][prec14][out16]
constexpr StoreFn kStoreOne[2][2][2] = {
    {{store_one<0, 0, 0>, store_one<0, 0, 1>}, {store_one<0, 1, 0>, store_one<0, 1, 1>}},
    {{store_one<1, 0, 0>, store_one<1, 0, 1>}, {store_one<1, 1, 0>, store_one<1, 1, 1>}},
};

}  // namespace
}  // namespace vcx2

using namespace vcx2;

// Called with a null out it answers the size to allocate; with a buffer it builds the object and
// answers the same size. Settings out of range answer 0 in both cases, and the buffer is not
// touched.
extern "C" uint32_t vcx2_create_preproc_mono(int8_t tone_x, int8_t tone_y, int8_t reserved, int8_t contrast,
                                             int8_t brightness, int8_t highlight, int8_t shadow,
                                             const vcx2_user_curves* curves, uint32_t flags, void* out) {
  auto in30 = [](int v) { return v >= -30 && v <= 30; };
  if (tone_x < -100 || tone_x > 100 || tone_y < -40 || tone_y > 40 || !in30(contrast) || !in30(brightness) ||
      !in30(highlight) || !in30(shadow))
    return 0;
  flags &= ~VCX2_FLAG_COMBINE;
  const uint64_t size = mono_size(tone_x, tone_y, contrast, brightness, highlight, shadow, curves, flags);
  if (out == nullptr) return static_cast<uint32_t>(size);
  auto* base = static_cast<uint8_t*>(out);
  // Clears the padding as well, so bytes that no LUT covers have a defined value.
  std::memset(base, 0, size);

  // The head is assembled in a local copy and written with memcpy at the end, since out need not
  // be aligned for the struct.
  vcx2_preproc_mono h;
  std::memset(&h, 0, sizeof h);
  h.flags = flags;
  h.tone_x = tone_x;
  h.tone_y = tone_y;
  h.reserved = reserved;
  h.contrast = contrast;
  h.brightness = brightness;
  h.highlight = highlight;
  h.shadow = shadow;
  h.channels = 3;
  h.type = 0;
  h.cache_valid = 0;

  const uint32_t count = lut_count(flags);
  const uintptr_t addr = reinterpret_cast<uintptr_t>(base);
  uint64_t pos = kMonoHeadSize;
  // Aligns the absolute address, not the offset, because the generators write through uint16_t
  // pointers. With a base on an 8-byte boundary, 132 moves to 136. The transform reads entries
  // bytewise, so a copy of the object at another alignment still works.
  auto align = [&] { pos += (8 - (addr + pos) % 8) % 8; };
  align();
  // Places one LUT at the position (init_lut) and answers the view its generator fills.
  auto init_lut = [&](vcx2_lut& lut) {
    // LUTs lie behind the head, so a real offset is never 0 and 0 can mean absent.
    lut.entries = static_cast<uint32_t>(pos);
    lut.count = static_cast<uint16_t>(count);
    lut.range = static_cast<uint16_t>(count);
    pos += 2 * uint64_t{count};
    align();
    return MonoLut{reinterpret_cast<uint16_t*>(base + lut.entries), count, count};
  };
  if (brightness != 0) mono_brightness_lut(brightness, init_lut(h.brightness_lut));
  if (contrast != 0) mono_contrast_lut(contrast, init_lut(h.contrast_lut));
  if (highlight != 0) mono_highlight_lut(highlight, init_lut(h.highlight_lut));
  if (shadow != 0) mono_shadow_lut(shadow, init_lut(h.shadow_lut));
  if (curves != nullptr && curves->common != nullptr) mono_curve_lut(init_lut(h.curve_lut), curves);
  if (tone_x != 0 || tone_y != 0) {
    const MonoLut r = init_lut(h.tone_lut[0]), g = init_lut(h.tone_lut[1]), b = init_lut(h.tone_lut[2]);
    mono_tone_luts(tone_x, tone_y, r, g, b);
  }
  // A new object starts as type 0, three components in layout 0 on both sides, until the format is
  // set.
  h.fetch = mono_fetch_id(0, flags);
  h.place = mono_place_id(0, flags);
  h.store = mono_store_id(0, flags);
  set_dest(h);
  std::memcpy(base, &h, sizeof h);
  // Answers the upper bound rather than the bytes used, so it agrees with the size query.
  return pos <= size ? static_cast<uint32_t>(size) : 0;
}

extern "C" uint32_t vcx2_get_preproc_mono_flags(const vcx2_preproc_mono* object) {
  uint32_t flags;
  // Relies on flags being the head's first field.
  std::memcpy(&flags, object, 4);
  return flags;
}

extern "C" void vcx2_set_preproc_mono_format(vcx2_preproc_mono* object, uint32_t type) {
  vcx2_preproc_mono h;
  std::memcpy(&h, object, sizeof h);
  h.type = type;
  h.channels = one_component(type) ? 1 : 3;
  // The type sets the input layout too: type 11 reads layout 1 and writes one gray component.
  h.fetch = mono_fetch_id(type_layout(type), h.flags);
  h.place = mono_place_id(type, h.flags);
  h.store = mono_store_id(type, h.flags);
  // The cached result may belong to the other kind of store, whose field the new one does not
  // fill, so it must not survive a format change.
  h.cache_valid = 0;
  set_dest(h);
  std::memcpy(object, &h, sizeof h);
}

extern "C" int32_t vcx_xform_preproc3_mono(vcx2_preproc_mono* object, const void* in, uint32_t count,
                                           void* out) {
  auto* bytes = reinterpret_cast<uint8_t*>(object);
  vcx2_preproc_mono h;
  std::memcpy(&h, bytes, sizeof h);
  // Leaves before anything is written back, so the cache survives an empty call, and count - 1
  // below cannot wrap.
  if (count == 0) return 1;

  MonoState s{};
  for (const vcx2_lut* l :
       {&h.brightness_lut, &h.contrast_lut, &h.highlight_lut, &h.shadow_lut, &h.curve_lut})
    if (l->entries != 0) s.chain[s.links++] = bytes + l->entries;
  // Tone LUTs are created three at a time, so the first one stands for all.
  if (h.tone_lut[0].entries != 0)
    for (int c = 0; c < 3; ++c) s.tone[c] = bytes + h.tone_lut[c].entries;
  s.valid = h.cache_valid != 0;
  s.last_gray = h.last_gray;
  s.value = h.value;
  std::memcpy(s.rgb, h.rgb, sizeof s.rgb);

  const FetchFn fetch = kFetch[h.fetch & 15];
  // The lowest bit of the place id is the output depth in both numbering schemes.
  const uint32_t out16 = h.place & 1;
  StoreFn store;
  uint32_t out_step;
  if (h.place >= 8) {
    const uint32_t k = h.store - 4;
    store = kStoreOne[(k >> 2) & 1][(k >> 1) & 1][out16];
    out_step = out16 ? 2 : 1;
  } else {
    const uint32_t layout = (h.place >> 1) & 3;
    store = kStoreRgb[layout][(h.store >> 1) & 1][out16];
    out_step = kWidth[layout] * (out16 ? 2 : 1);
  }
  // Decodes the fetch id again: 11 means layout 2 with 16-bit input, 4 * 2 = 8 bytes per pixel.
  const uint32_t in_step = kWidth[(h.fetch >> 2) & 3] * ((h.fetch & 2) ? 2 : 1);

  // Gray indexes a chunk at a time, then the chain and the store over the chunk.
  constexpr uint32_t kChunk = 256;
  uint16_t gray[kChunk];
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < kChunk ? count - done : kChunk;
    // A chunk's grays are all read before its output is written, so rows may be converted in place
    // when an output pixel is no wider than an input pixel.
    fetch(src, n, gray);
    store(s, gray, n, dst);
    src += size_t{n} * in_step;
    dst += size_t{n} * out_step;
    done += n;
  }

  // The buffer still holds the last chunk: for 300 pixels the last gray is at 299 % 256 = 43.
  h.gray_index = gray[(count - 1) % kChunk];
  h.last_gray = s.last_gray;
  h.value = s.value;
  std::memcpy(h.rgb, s.rgb, sizeof h.rgb);
  h.cache_valid = s.valid ? 1 : 0;
  h.in_pos = static_cast<uint32_t>(uint64_t{count} * in_step);
  h.out_pos = static_cast<uint32_t>(uint64_t{count} * out_step);
  // Writes the cache and positions back into the object, so calls that share one object must not
  // overlap.
  std::memcpy(bytes, &h, sizeof h);
  return 1;
}

// Nothing to release: the object lies entirely in the caller's buffer, which the caller frees.
extern "C" void vcx2_destroy_preproc_mono(vcx2_preproc_mono*) {}
