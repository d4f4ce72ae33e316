// Building the colour preprocessing object: argument checks, sizing, the stage LUTs placed after
// the head, the saturation terms, the combined per-channel tables and the choice of kernels.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vcx2_internal.h"

namespace vcx2 {

// Builds, in the caller's buffer, a head followed by tables that vcx_xform_preproc3 later runs
// pixels through. vcx2_create_preproc checks the adjustments, preproc_size finds an upper bound
// and build_preproc fills the block; the last two size the tables separately, so their rules must
// stay in step. The flags pick a row of input, output and working entry counts: the first active
// stage takes input values, the last yields output values, and those between use the working
// range.
const LutSizes kLutSizeTable[5] = {
    {256, 256, 256}, {256, 256, 16384}, {256, 65536, 16384}, {65536, 256, 16384}, {65536, 65536, 16384}};

// The 16-bit flags are tested first because their rows already work with 16384 entries. At 8 bits
// on both sides, VCX2_FLAG_COMBINE alone raises the working count from 256 to 16384.
uint8_t preproc_format_index(uint32_t flags) {
  if (flags & VCX2_FLAG_IN16) return (flags & VCX2_FLAG_OUT16) ? 4 : 3;
  if (flags & VCX2_FLAG_OUT16) return 2;
  if (flags & (VCX2_FLAG_PREC14 | VCX2_FLAG_COMBINE)) return 1;
  return 0;
}

// The diagonal plus twice the cross term is d + 1 truncated, so grey stays grey and is only
// rescaled. The added 1 keeps the kernel's shift from landing one short: for inmax 255 and outmax
// 16383, d is about 4210495.2, and 255 * 4210496 >> 16 gives 16383, where 4210495 would give
// 16382.
void saturation_terms(int32_t saturation, uint32_t inmax, uint32_t outmax, int32_t terms[2]) {
  const double a = saturation;
  const double s = a >= 0 ? 1 + 0.01 * a : 1 / (1 - 0.01 * a);
  const double d = ((1073741824.0 / (outmax + 1.0)) / inmax) * outmax;
  // More saturation makes the cross term negative: at 30 with 8 bits on both sides, s = 1.3, d =
  // 4194304, cross = -629145 and the diagonal is 5452595.
  const auto cross = static_cast<int32_t>(((1 - s) * 0.5) * d + 0.5);
  terms[0] = static_cast<int32_t>(d + 1) - 2 * cross;
  terms[1] = cross;
}

namespace {

// The values give the processing order, and 0 is left free to mean no stage; the LUT loop in
// preproc_size relies on saturation being lowest.
enum Stage { kSaturation = 1, kBrightness, kContrast, kTemperature, kBalance, kCommonCurve, kChannelCurves };

struct Args {
  const vcx2_rgb_balance* balance;
  const vcx2_user_curves* curves;
  int8_t saturation, contrast, brightness, temperature;
};

bool in_range(int v) { return v >= -30 && v <= 30; }

// Checks the adjustments; an all-zero balance or an all-null curves record becomes no record.
int check_preproc_args(Args& a) {
  if (a.balance != nullptr) {
    const vcx2_rgb_balance& b = *a.balance;
    // active() tests only the pointer, so this must happen before the stages are found, or a zero
    // balance would cost three LUTs.
    if (b.r == 0 && b.g == 0 && b.b == 0)
      a.balance = nullptr;
    else if (!in_range(b.r) || !in_range(b.g) || !in_range(b.b))
      return -1;
  }
  if (a.curves != nullptr && a.curves->common == nullptr && a.curves->r == nullptr &&
      a.curves->g == nullptr && a.curves->b == nullptr)
    a.curves = nullptr;
  if (!in_range(a.saturation) || !in_range(a.contrast) || !in_range(a.brightness) || !in_range(a.temperature))
    return -1;
  return 0;
}

bool channel_curves(const vcx2_user_curves* c) {
  return c != nullptr && (c->r != nullptr || c->g != nullptr || c->b != nullptr);
}

// Whether stage k (1..7) is active, and how many LUTs it has.
bool active(const Args& a, int k) {
  switch (k) {
    case kSaturation:
      return a.saturation != 0;
    case kBrightness:
      return a.brightness != 0;
    case kContrast:
      return a.contrast != 0;
    case kTemperature:
      return a.temperature != 0;
    case kBalance:
      return a.balance != nullptr;
    case kCommonCurve:
      return a.curves != nullptr && a.curves->common != nullptr;
    default:
      return channel_curves(a.curves);
  }
}
int luts_of(int k) { return k == kTemperature || k == kBalance || k == kChannelCurves ? 3 : 1; }

struct Stages {
  uint8_t first = 0, last = 0;
};

// With nothing active both stay 0. A single active stage is first and last at once, so it goes
// straight from input to output range.
Stages find_stages(const Args& a) {
  Stages s;
  for (int k = kSaturation; k <= kChannelCurves; ++k)
    if (active(a, k)) {
      if (s.first == 0) s.first = static_cast<uint8_t>(k);
      s.last = static_cast<uint8_t>(k);
    }
  return s;
}

uint64_t preproc_size(uint32_t flags, const Args& a, Stages* stages) {
  *stages = find_stages(a);
  const LutSizes& row = kLutSizeTable[preproc_format_index(flags)];
  // With saturation on, that stage consumes the raw input itself, so F shrinks or grows to the
  // working count, which is what indexes the combined tables after it.
  const uint64_t F = 2 * uint64_t{a.saturation != 0 ? row.working : row.input}, W = 2 * uint64_t{row.working};
  uint64_t size = kPreprocHeadSize;
  if (a.saturation != 0) size += 8 + 7;
  // Each block adds 7 for the worst padding, as the address is not known here; a three-LUT stage
  // is one block and needs it once. Contrast alone at 8 bits adds 512 + 7 bytes.
  for (int k = kBrightness; k <= kChannelCurves; ++k)
    if (active(a, k)) size += luts_of(k) * (k == stages->first ? F : W) + 7;
  if ((flags & VCX2_FLAG_COMBINE) && stages->last != kSaturation) size += 3 * F + 7;
  return size;
}

int bits_of(uint32_t count) { return count == 256 ? 8 : count == 65536 ? 16 : 14; }

// Builds the object into `out` (any alignment): each block starts at an address that is a
// multiple of 8. Answers the bytes used.
uint64_t build_preproc(const Args& a, uint32_t flags, uint8_t* out, Stages stages) {
  vcx2_preproc h;
  std::memset(&h, 0, sizeof h);
  // Saturation mixes channels and cannot go into per-channel tables, so on its own it leaves
  // nothing to combine. The flag is cleared before the row is chosen; the size estimate still
  // holds because no LUT is placed.
  if (stages.last == kSaturation) flags &= ~VCX2_FLAG_COMBINE;
  h.flags = flags;
  h.size_row = preproc_format_index(flags);
  h.layout = 0;
  h.first_stage = stages.first;
  h.last_stage = stages.last;
  h.saturation_on = active(a, kSaturation);
  h.brightness_on = active(a, kBrightness);
  h.contrast_on = active(a, kContrast);
  h.temperature_on = active(a, kTemperature);
  h.balance_on = active(a, kBalance);
  h.common_curve_on = active(a, kCommonCurve);
  h.channel_curves_on = active(a, kChannelCurves);
  h.combined_on = flags & VCX2_FLAG_COMBINE;

  const LutSizes& row = kLutSizeTable[h.size_row];
  const uintptr_t base = reinterpret_cast<uintptr_t>(out);
  uint64_t pos = kPreprocHeadSize;
  // Places a block of `bytes` at the next multiple of 8 and answers its offset.
  auto place = [&](uint64_t bytes) {
    // The outer remainder turns a padding of 8 into 0; an address 5 past a multiple of 8 gets 3.
    pos += (8 - (base + pos) % 8) % 8;
    const auto at = static_cast<uint32_t>(pos);
    pos += bytes;
    return at;
  };
  auto lut = [&](uint32_t offset) { return reinterpret_cast<uint16_t*>(out + offset); };

  if (h.saturation_on) {
    h.saturation_terms = place(8);
    const uint32_t outmax = (stages.last == kSaturation ? row.output : row.working) - 1;
    int32_t terms[2];
    saturation_terms(a.saturation, row.input - 1, outmax, terms);
    std::memcpy(out + h.saturation_terms, terms, 8);
  }
  // Entry count and largest value of stage k's LUTs.
  auto count_of = [&](int k) { return k == stages.first ? row.input : row.working; };
  auto max_of = [&](int k) {
    return static_cast<int32_t>((k == stages.last ? row.output : row.working) - 1);
  };
  auto out_bits = [&](int k) {
    return k == stages.last ? (row.output == 256 ? 8 : 16) : bits_of(row.working);
  };

  if (h.brightness_on) {
    const uint32_t n = count_of(kBrightness);
    h.brightness_lut = place(2 * uint64_t{n});
    brightness_curve(a.brightness, lut(h.brightness_lut), static_cast<int32_t>(n), max_of(kBrightness));
  }
  if (h.contrast_on) {
    const uint32_t n = count_of(kContrast);
    h.contrast_lut = place(2 * uint64_t{n});
    contrast_curve(a.contrast, static_cast<int32_t>(n), max_of(kContrast), lut(h.contrast_lut));
  }
  if (h.temperature_on) {
    const uint32_t n = count_of(kTemperature);
    h.temperature_lut[0] = place(6 * uint64_t{n});
    h.temperature_lut[1] = h.temperature_lut[0] + 2 * n;
    h.temperature_lut[2] = h.temperature_lut[1] + 2 * n;
    // The largest value comes before the entry count here, the reverse of contrast_curve; both are
    // int32_t, so a swap would still compile.
    temperature_curves(a.temperature, max_of(kTemperature), static_cast<int32_t>(n),
                       lut(h.temperature_lut[0]), lut(h.temperature_lut[1]), lut(h.temperature_lut[2]));
  }
  if (h.balance_on) {
    const uint32_t n = count_of(kBalance);
    h.balance_lut[0] = place(6 * uint64_t{n});
    h.balance_lut[1] = h.balance_lut[0] + 2 * n;
    h.balance_lut[2] = h.balance_lut[1] + 2 * n;
    const int16_t v[3] = {a.balance->r, a.balance->g, a.balance->b};
    for (int c = 0; c < 3; ++c)
      balance_curve(v[c], max_of(kBalance), static_cast<int32_t>(n), lut(h.balance_lut[c]));
  }
  if (h.common_curve_on) {
    const uint32_t n = count_of(kCommonCurve);
    h.common_curve_lut = place(2 * uint64_t{n});
    resample_curve(bits_of(n), a.curves->common, out_bits(kCommonCurve), lut(h.common_curve_lut));
  }
  if (h.channel_curves_on) {
    const uint32_t n = count_of(kChannelCurves);
    h.channel_curve_lut[0] = place(6 * uint64_t{n});
    h.channel_curve_lut[1] = h.channel_curve_lut[0] + 2 * n;
    h.channel_curve_lut[2] = h.channel_curve_lut[1] + 2 * n;
    const uint16_t* curve[3] = {a.curves->r, a.curves->g, a.curves->b};
    for (int c = 0; c < 3; ++c)
      resample_curve(bits_of(n), curve[c], out_bits(kChannelCurves), lut(h.channel_curve_lut[c]));
  }
  if (h.combined_on) {
    const uint32_t n = stages.first == kSaturation ? row.working : row.input;
    h.combined_lut[0] = place(6 * uint64_t{n});
    h.combined_lut[1] = h.combined_lut[0] + 2 * n;
    h.combined_lut[2] = h.combined_lut[1] + 2 * n;
    // Every LUT stage in order on (i, i, i); saturation stays per pixel.
    const bool convert = stages.first == 0 && row.input != row.output;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v[3] = {i, i, i};
      auto apply = [&](uint32_t r, uint32_t g, uint32_t b) {
        const uint32_t t[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) v[c] = ld16(out + t[c] + 2 * v[c]);
      };
      // This order has to match the one in which vcx_xform_preproc3 adds the tables, or combined
      // and stage-by-stage results would differ.
      if (h.brightness_on) apply(h.brightness_lut, h.brightness_lut, h.brightness_lut);
      if (h.contrast_on) apply(h.contrast_lut, h.contrast_lut, h.contrast_lut);
      if (h.temperature_on) apply(h.temperature_lut[0], h.temperature_lut[1], h.temperature_lut[2]);
      if (h.balance_on) apply(h.balance_lut[0], h.balance_lut[1], h.balance_lut[2]);
      if (h.common_curve_on) apply(h.common_curve_lut, h.common_curve_lut, h.common_curve_lut);
      if (h.channel_curves_on) apply(h.channel_curve_lut[0], h.channel_curve_lut[1], h.channel_curve_lut[2]);
      // With no stage there is no LUT to change the range, so it is done here: 0x80 widens to
      // 0x8080, and 0xABCD narrows to 0xAB.
      if (convert)
        for (uint32_t& c : v) c = (flags & VCX2_FLAG_IN16) ? c >> 8 : (c | (c << 8));
      for (int c = 0; c < 3; ++c) st16(out + h.combined_lut[c] + 2 * i, static_cast<uint16_t>(v[c]));
    }
  }

  // Kernels. The fetch and store kernels follow the layout and are chosen by each transform.
  const bool in16 = flags & VCX2_FLAG_IN16, out16 = flags & VCX2_FLAG_OUT16;
  // Tested first because stages can be active in this case too; the combined kernel still applies
  // saturation before its tables.
  if (h.combined_on)
    h.pixel_kernel = kPixelCombined;
  else if (stages.first != 0)
    h.pixel_kernel = kPixelFull;
  else if (!in16 && out16)
    h.pixel_kernel = kPixelWiden;
  else if (in16 && !out16)
    h.pixel_kernel = kPixelNarrow;
  else
    h.pixel_kernel = kPixelCopy;
  h.saturation_kernel = kSaturateNone;
  if (h.saturation_on) {
    const uint32_t n = stages.last == kSaturation ? row.output : row.working;
    // This count must equal outmax + 1 from the saturation terms, since the kernel's shift undoes
    // their scale: 2^30 / 256 = 2^22, hence the shift of 22 for 8 bits.
    h.saturation_kernel = n == 256 ? kSaturate8 : n == 65536 ? kSaturate16 : kSaturate14;
  }
  std::memcpy(out, &h, sizeof h);
  return pos;
}

}  // namespace

}  // namespace vcx2

using namespace vcx2;

// A null out asks for an upper bound; the second call needs the same arguments and a buffer of at
// least that size, as no length is passed. It answers the bytes used, which can be fewer because
// padding depends on the address. An adjustment outside -30..30 gives 0.
extern "C" uint32_t vcx2_create_preproc(const vcx2_rgb_balance* balance, const vcx2_user_curves* curves,
                                        int8_t saturation, int8_t contrast, int8_t brightness,
                                        int8_t temperature, uint32_t flags, void* out) {
  Args a{balance, curves, saturation, contrast, brightness, temperature};
  if (check_preproc_args(a) != 0) return 0;
  Stages stages;
  const uint64_t size = preproc_size(flags, a, &stages);
  if (out == nullptr) return static_cast<uint32_t>(size);
  const uint64_t used = build_preproc(a, flags, static_cast<uint8_t*>(out), stages);
  return used <= size ? static_cast<uint32_t>(used) : 0;
}

// Relies on flags being the head's first field. VCX2_FLAG_COMBINE is absent when saturation was
// the only stage.
extern "C" uint32_t vcx2_get_preproc_flags(const vcx2_preproc* object) {
  uint32_t flags;
  std::memcpy(&flags, object, 4);
  return flags;
}

// The tables do not depend on the layout, so it may change between transforms; vcx_xform_preproc3
// reads it on each call and takes values above 3 as 3.
extern "C" void vcx2_set_preproc_format(vcx2_preproc* object, uint8_t layout) {
  reinterpret_cast<uint8_t*>(object)[offsetof(vcx2_preproc, layout)] = layout;
}

// Nothing to release: the object lies wholly in the caller's buffer.
extern "C" void vcx2_destroy_preproc(vcx2_preproc*) {}
