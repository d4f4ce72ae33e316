/*
 * Holds the shared job record and its reset.
 */
#include "job_settings.h"

HPGL2_Job_Settings g_job_settings{};

void reset_job_settings() {
  // Closed first: the assignment below nulls the handle.
  if (g_job_settings.spool_file) std::fclose(g_job_settings.spool_file);
  g_job_settings = HPGL2_Job_Settings{};
}
