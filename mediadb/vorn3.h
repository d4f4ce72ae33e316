/* The media-information database: loads the printer's media-information file (and its optional
   base file) into one caller-owned image and answers questions about the media it lists.
   Plain C interface; every call opens, reads and closes its files and keeps no state. */
#ifndef VORN3_H
#define VORN3_H

#include <stddef.h>
#include <stdint.h>

/* Operations the driver never calls are in the host 8.0 and later builds only. */
#include "ztx_generation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The memory image built by vorn3Load: an opaque block of bytes owned by the caller. */
typedef struct Vorn_Image Vorn_Image;

/* A print mode: print method (1, 2, 4), resolution code (1, 2, 4, 8) and, for the colour-table
   readers, the table-set id that vorn3GetTableSetId answered for them. */
typedef struct Vorn_Mode_Key {
  uint16_t method;
  uint16_t resolution;
  uint16_t table_set;
} Vorn_Mode_Key;

/* The database header in text form; every text is zero-terminated. 36 bytes. */
typedef struct Vorn_Header_Info {
  char magic[10];
  char format_version[4];
  char database_version[4];
  char text8[9];
  char text2[3];
  char text3[4];
  uint16_t value;
} Vorn_Header_Info;

/* The third to fifth u32 and the byte of a parameter entry. */
typedef struct Vorn_Param_Record {
  uint32_t values[3];
  uint8_t byte;
} Vorn_Param_Record;

/* Loads the file at `path` (8-bit text). With `image` null: answers the bytes the image needs.
   With `image`: builds it there (the caller zero-fills `image_size` bytes, normally the size the
   first call answered) and answers the bytes written. 0 on any failure, including an image that
   no longer fits in `image_size` because the files changed between the two calls. */
uint32_t vorn3Load(const char* path, Vorn_Image* image, uint32_t image_size);

/* Visibility, counts and filters. */
uint16_t vorn3CountMedia(const Vorn_Image* image);
uint16_t vorn3GetMediaId(const Vorn_Image* image, uint16_t n, uint16_t* id);
uint16_t vorn3FilterByFlags(Vorn_Image* image, uint32_t mask, uint16_t type);
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3FilterByPriority(Vorn_Image* image, uint32_t mask);
uint16_t vorn3FilterByGroupCode(Vorn_Image* image, uint32_t value, uint16_t type);
/* `codes` holds room for 20 codes, or is null to count only. */
uint16_t vorn3ListGroupCodes(const Vorn_Image* image, uint32_t* codes);
uint16_t vorn3GetAllPriorities(const Vorn_Image* image, uint32_t* mask);
#endif

/* Per medium, fixed part of the first visible record with that media id. */
uint16_t vorn3GetMediaCodes(const Vorn_Image* image, uint16_t id, uint16_t codes[2]);
uint16_t vorn3GetMediaFlags(const Vorn_Image* image, uint16_t id, uint32_t* flags);
uint16_t vorn3GetCategoryFlags(const Vorn_Image* image, uint16_t id, uint16_t selector);
uint16_t vorn3GetPriorityMask(const Vorn_Image* image, uint16_t id, uint16_t selector, uint32_t* mask);
uint16_t vorn3SelectPriority(Vorn_Image* image, uint16_t id, uint32_t priority);
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetMediaValue18(const Vorn_Image* image, uint16_t id, uint16_t selector);
uint16_t vorn3GetMediaValue22(const Vorn_Image* image, uint16_t id);
uint32_t vorn3GetGroupCode(const Vorn_Image* image, uint16_t id);
/* Writes only the low 16 bits of *value. */
uint16_t vorn3GetMediaValue30(const Vorn_Image* image, uint16_t id, uint32_t* value);
#endif

/* Per medium, priority entries. */
uint16_t vorn3GetPriorityValues(const Vorn_Image* image, uint16_t id, uint32_t entry_id, uint16_t values[3]);
uint16_t vorn3GetPriorityFlags(const Vorn_Image* image, uint16_t id, uint32_t* flags);
uint16_t vorn3GetMethodMask(const Vorn_Image* image, uint16_t id);

/* Per medium, method and print mode of the selected priority entry. */
uint16_t vorn3GetResolutionMask(const Vorn_Image* image, uint16_t id, uint16_t method);
uint16_t vorn3GetTableSetId(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution);
uint16_t vorn3GetPrintModeValues(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                                 uint16_t values[6]);
uint16_t vorn3GetPrintModeFlags(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                                uint16_t* flags);
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetPrintModeValue22(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution);
#endif
uint16_t vorn3PreprocHint(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3Csc1Hint(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetHint38(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3GetHint42(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3GetHint46(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3GetHint50(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3GetHint54(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* hint);
uint16_t vorn3GetTableSetValue(const Vorn_Image* image, uint16_t id, uint16_t type, const Vorn_Mode_Key* key);
/* Answer the entry's first u32 (0 on failure); *second := its second u32. */
uint32_t vorn3GetSection15Entry(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key,
                                uint32_t* second, Vorn_Param_Record* rest);
uint32_t vorn3GetSection16Entry(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key,
                                uint32_t* second, Vorn_Param_Record* rest);
#endif

/* Database and names. */
uint16_t vorn3GetHeaderInfo(const Vorn_Image* image, Vorn_Header_Info* info);
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3ReadHeaderInfo(const char* path, Vorn_Header_Info* info);
uint16_t vorn3GetDatabaseValue(const Vorn_Image* image, uint32_t* value);
#endif
/* Copies the medium's name in the language `code` ("EN", "FR", ...) to `name` (at least 64 bytes)
   and answers its length; -1 when the database holds no such language, 0 on other failures. */
int16_t vorn3GetMediaName(const Vorn_Image* image, uint16_t id, const char* code, char* name);

/* Colour-table items of a medium's print mode. With `out` null: the item's decoded length. With
   `out`: writes the item there (at most `out_size` bytes; a larger item fails) and answers its
   length. 0 on any failure. */
uint32_t vorn3ReadCsc1Data(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                           uint32_t out_size);
uint32_t vorn3ReadCsc2Data(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                           uint32_t out_size);
uint32_t vorn3ReadOutGammaData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                               uint32_t out_size);
uint32_t vorn3ReadIndexData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                            uint32_t out_size);
uint32_t vorn3ReadSection12Item(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size);
uint32_t vorn3ReadEdData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                         uint32_t out_size);
uint32_t vorn3ReadSection10Item(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size);
uint32_t vorn3ReadResoParamData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size);
uint32_t vorn3ReadSection7Item(const Vorn_Image* image, uint16_t id, const uint16_t* method, void* out,
                               uint32_t out_size);
uint32_t vorn3ReadSection11Item(const Vorn_Image* image, uint16_t id, void* out, uint32_t out_size);
uint32_t vorn3ReadInGammaData(const Vorn_Image* image, void* out, uint32_t out_size);

/* The number of the item (from 1) that the reader of item section `section` (3 to 12, or 14)
   takes for the medium and print mode, 0 when the mode names none or on failure. Section 7 takes
   the print method from `key`; section 14 is always item 1. */
uint16_t vorn3GetItemNumber(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint16_t section);

/* The readers answer 0 for a mode without an item, for an empty item and for a damaged one; this
   tells them apart. 1 when the reader of item section `section` (as above) names no item for the
   medium and print mode (*length := 0) or names one it can size (*length := the length its sizing
   call answers, 0 for an empty item); 0 when the medium or the field naming the item cannot be
   read, the file will not open, or the item lies past its section or file or claims a decoded
   length above the bound of its stream. */
uint16_t vorn3GetItemLength(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint16_t section,
                            uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* VORN3_H */
