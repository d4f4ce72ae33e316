// HP-GL/2 command writers. Each asks output_enabled() first: with Emulation off, no HP-GL/2
// command reaches the job.
#include "hpgl2.h"

void HPGL2_Driver::emit_PG() {
  if (output_enabled()) write_job_text(";PUSP0;PG;");
}
