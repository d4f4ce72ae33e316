/* Colour processing library (vcx): picking tables out of a colour-table container, converting
 * csc2 tables into the printer's layouts, and the csc1 3D colour-table converter.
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

#ifdef __cplusplus
}
#endif

#endif
