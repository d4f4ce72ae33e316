/* Colour processing library (vcx): picking tables out of a colour-table container, converting
 * csc2 and mpht tables into the printer's layouts, the csc1 3D colour-table converter, and the
 * colour and monochrome preprocessing objects.
 * Plain C API on caller memory: nothing is allocated, no state is kept between calls. */
#ifndef VCX2_H
#define VCX2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Internal results; the public calls turn them into 0 (failure), a size or 1. */
#define VCX2_E_FORMAT (-1)
#define VCX2_E_VERSION (-2)
#define VCX2_E_TRUNCATED (-3)
#define VCX2_E_UNSUPPORTED (-4)

/* Flags word bits, as the media database gives them for a print mode. */
#define VCX2_FLAG_IN16 0x01u
#define VCX2_FLAG_OUT16 0x02u
#define VCX2_FLAG_PREC14 0x04u
#define VCX2_FLAG_COMBINE 0x08u
#define VCX2_FLAG_INVERT 0x10u

/* A byte buffer: the container going in, the picked table coming out. */
typedef struct vcx2_buffer {
  uint32_t size;
  uint8_t* bytes;
} vcx2_buffer;

/* Picks the table called `name` out of `container` into `out`. With out->bytes null only
 * out->size is set (the bytes the table needs); otherwise out->size is the room in out->bytes
 * on entry and the bytes written on return. csc2 tables are converted to the printer's layout,
 * everything else is copied. 1 on success, 0 on any failure. */
int vcx2_extract_table(const vcx2_buffer* container, vcx2_buffer* out, const char* name);

/* The csc1 converter object, built in caller memory (4-byte aligned, as malloc gives). It holds
 * offsets into itself only, so it may be copied or moved as a whole. */
typedef struct vcx2_csc1 vcx2_csc1;

/* Two-call sizing: with out null answers the bytes the object needs (0: table refused); with
 * out given builds the object there and answers the same number (0: refused or build failed). */
uint32_t vcx2_create_csc1(uint32_t table_size, const uint8_t* table, uint32_t flags, void* out);

/* Converts count pixels from in to out; mask (optional) has one bit per pixel, most significant
 * bit first, and a set bit writes 0. Returns 1. */
int vcx2_xform_csc1(vcx2_csc1* object, const void* in, const uint8_t* mask, uint32_t count, void* out);

void vcx2_destroy_csc1(vcx2_csc1* object);
uint32_t vcx2_get_csc1_flags(vcx2_csc1* object);
/* 0 RGB, 1 BGR, 2 BGRx, 3 xRGB; any other value means RGB. */
void vcx2_set_csc1_format(vcx2_csc1* object, int format);
uint32_t vcx2_fix_csc1_flags(uint32_t* flags);

/* Converts an mpht tone table into a layout-3 printer table for the tone point (x, y), x in
 * -100..100, y in -40..40. With out->bytes null sets out->size to the bytes needed; otherwise
 * out->size must be exactly that size. 1 on success, 0 on any failure. */
int vcx2_convert_mpht(const vcx2_buffer* table, vcx2_buffer* out, signed char x, signed char y);

/* ---- Preprocessing ---------------------------------------------------------------------------- */

/* Per-channel balance, each -30..30; all three 0 counts as no balance. */
typedef struct vcx2_rgb_balance {
  int16_t r, g, b;
} vcx2_rgb_balance;

/* User tone curves of 4096 entries (0..65535) spread evenly over the input range, or null. The
 * objects copy what they need while they are built and keep no pointer to them. */
typedef struct vcx2_user_curves {
  const uint16_t* common;
  const uint16_t* r;
  const uint16_t* g;
  const uint16_t* b;
} vcx2_user_curves;

/* Colour preprocessing object (128-byte head and its tables), built in caller memory of any
 * alignment. It holds offsets into itself only, so it may be copied or moved as a whole. */
typedef struct vcx2_preproc vcx2_preproc;

/* Two-call sizing: with out null answers the bytes needed (0: an argument out of -30..30);
 * with out given builds the object there and answers the bytes used. */
uint32_t vcx2_create_preproc(const vcx2_rgb_balance* balance, const vcx2_user_curves* curves,
                             int8_t saturation, int8_t contrast, int8_t brightness, int8_t temperature,
                             uint32_t flags, void* out);
uint32_t vcx2_get_preproc_flags(const vcx2_preproc* object);
/* 0 RGB, 1 BGR, 2 BGRx, 3 xRGB; any other value means xRGB. Applies from the next transform. */
void vcx2_set_preproc_format(vcx2_preproc* object, uint8_t layout);
void vcx2_destroy_preproc(vcx2_preproc* object);
/* Adjusts count pixels from in to out (same layout, depths by the flags). mask (optional) has one
 * bit per pixel, most significant bit first; a set bit writes an all-zero pixel. Returns 1. */
int32_t vcx_xform_preproc3(vcx2_preproc* object, const void* in, const uint8_t* mask, uint32_t count,
                           void* out);

/* Monochrome preprocessing object (132-byte head and its tables), built in caller memory of any
 * alignment; it too holds offsets into itself only. */
typedef struct vcx2_preproc_mono vcx2_preproc_mono;

/* Two-call sizing: with out null answers the bytes needed (0: an argument out of range); with
 * out given zeroes that many bytes, builds the object there and answers the same number. Only
 * the common curve of `curves` is used; `reserved` is kept and has no effect. */
uint32_t vcx2_create_preproc_mono(int8_t tone_x, int8_t tone_y, int8_t reserved, int8_t contrast,
                                  int8_t brightness, int8_t highlight, int8_t shadow,
                                  const vcx2_user_curves* curves, uint32_t flags, void* out);
uint32_t vcx2_get_preproc_mono_flags(const vcx2_preproc_mono* object);
/* 0 RGB, 1 BGR, 2 BGRx, 3 xRGB in and out; 10..13 the same inputs to one output component; any
 * other value behaves as 0. Forgets the cached last gray. */
void vcx2_set_preproc_mono_format(vcx2_preproc_mono* object, uint32_t type);
/* Converts count pixels from in to out. Returns 1. */
int32_t vcx_xform_preproc3_mono(vcx2_preproc_mono* object, const void* in, uint32_t count, void* out);
void vcx2_destroy_preproc_mono(vcx2_preproc_mono* object);

#ifdef __cplusplus
}
#endif

#endif
