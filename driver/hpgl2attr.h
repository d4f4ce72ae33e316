// The job-attribute record a job carries, filled from the job settings, and the wrapping of the
// spool into the job file of header, data and trailer packets.
#pragma once

#include <cstdint>

#include "jtralib.h"
#include "ztx_build.h"

// The code page of the job name as 8-bit text, and of the owner sent beside it under the same
// character set: printer text on hosts 9.0 and later, the host's own ANSI text before.
inline unsigned job_text_code_page(const ztx::BuildInfo& build) {
  return build.wide_host_text ? build.printer_text_code_page : build.ansi_code_page;
}

// Fills an opened record from `g_job_settings` and the system's user and computer names, for
// the build described by `build`. `color_output` is the device's colour-output flag.
void fill_job_record(JTRA_Job_Record* record, int32_t color_output, const ztx::BuildInfo& build);

// The library calls the wrapping makes; tests put failing ones in their place.
struct JtraCalls {
  int32_t (*create_header)(const JTRA_Job_Record*, uint8_t*, uint32_t*);
  int32_t (*get_data)(const JTRA_Job_Record*, const uint8_t**, uint32_t*, uint8_t*, uint32_t*, int32_t);
  int32_t (*create_trailer)(const JTRA_Job_Record*, uint8_t*, uint32_t*);
  int32_t (*close)(JTRA_Job_Record*);
};
inline constexpr JtraCalls kJtraLibrary{JTRALib_CreateHeader, JTRALib_GetData, JTRALib_CreateTrailer,
                                        JTRALib_Close};

// Writes the job file at `job_path`: the header, the spool in data packets, the trailer. 0 when
// the job file is complete; else the failing library code, or 1 for a file or memory failure,
// after a line on standard error. A job file left from before is removed first, and an
// incomplete one is removed again, so no stale or cut-off job can be sent.
int wrap_job_with_attributes(JTRA_Job_Record* record, const char* spool_path, const char* job_path,
                             const JtraCalls& calls = kJtraLibrary);
