/* The database's two codecs: the LZ decoder of the file's compressed items and the run-length
   codec that packs media records in the image. Also used by the builder, tests and fuzzers. */
#ifndef VORN_CODEC_H
#define VORN_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Little-endian readers; no alignment needed. */
uint32_t vornGetU16(const uint8_t* p);
uint32_t vornGetU32(const uint8_t* p);

/* Decodes an LZ stream of `in_len` bytes into exactly `n` bytes at `out`. An end marker before
   `n` bytes zero-fills the rest; so does its bit pattern when one byte is still wanted, which
   reads as a match of distance 0 onto that byte. Answers 1, or 0 when the stream runs past its
   end or a match reaches before the start of the output (any other distance 0 included); `out`
   then holds garbage. */
int vornLzDecode(const uint8_t* in, size_t in_len, uint8_t* out, size_t n);

/* The most bytes an LZ stream of `in_len` bytes can produce. Every token takes at least one whole
   byte of the stream besides its bits: a literal gives 1 byte, a two-byte match 2, a long match
   up to 8 for its offset byte, and up to 264 (255 + 9) for its offset and length bytes, so no
   stream byte yields more than 132. The zero-filled rest after an end marker is not produced by
   the stream and does not count. */
uint64_t vornLzMaxDecoded(uint64_t in_len);

/* The most bytes `m` stored run-length bytes can produce: a run token FF n b gives at most 255
   bytes for its three, any other byte one, so no stored byte yields more than 85. */
uint64_t vornRleMaxDecoded(uint64_t m);

/* The run of equal bytes starting at `pos` (at most `limit` long): its length and byte go to
 *run and *byte; answers the position after it. `pos` must be below `len`. */
size_t vornRleRun(const uint8_t* data, size_t pos, size_t len, size_t limit, size_t* run, uint8_t* byte);

/* Run-length encodes `len` bytes into `out` (room for 3 * len + 1 bytes) followed by a zero byte;
   answers the bytes written including that zero byte. */
size_t vornRleEncode(uint8_t* out, const uint8_t* in, size_t len);

/* Decodes `m` stored bytes (as vornRleEncode answered) into `out`, at most `out_cap` bytes; the
   count written goes to *written when not null. Answers 1, or 0 on a token that runs past the
   input or output. `out` may be null when nothing is to be written. */
int vornRleDecode(const uint8_t* in, size_t m, uint8_t* out, size_t out_cap, size_t* written);

#ifdef __cplusplus
}
#endif

#endif /* VORN_CODEC_H */
