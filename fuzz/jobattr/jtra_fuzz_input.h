// Layout of a fuzz input for the job-attribute library, shared by the fuzz target and the
// program that writes its seeds:
//   byte 0        flags: bit 0 tag the record open, bit 1 tag the first-form record open,
//                 bits 2-4 pick the code page of the text, bit 5 marks the data as the last block
//   bytes 1..316  the record; its first 236 bytes are also read as a first-form record
//   the rest      text for the converter, and data for a data packet
#pragma once

#include <cstddef>

#include "jtralib.h"

namespace jtra_fuzz {

constexpr size_t kRecordAt = 1;
constexpr size_t kTextAt = kRecordAt + sizeof(JTRA_Job_Record);
constexpr unsigned kCodePages[8] = {1252, 1251, 932, 949, 936, 1252, 437, 0};

}  // namespace jtra_fuzz
