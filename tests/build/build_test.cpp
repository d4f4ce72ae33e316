// The per-build constants agree with each other for whatever deliverable this tree builds.
#include <gtest/gtest.h>

#include <cstring>

#include "ztx_build.h"

TEST(BuildInfo, ConstantsAreConsistent) {
  const auto& b = ztx::build();
  EXPECT_EQ(b.wide_host_text, b.host >= 90);
  EXPECT_EQ(b.resource_library, b.host >= 80);
  EXPECT_EQ(std::strncmp(b.deliverable, "gldrv", 5), 0);
  EXPECT_EQ(std::strlen(b.language_code), 2u);
  if (b.host >= 100) {
    EXPECT_EQ(b.printer_text_code_page, 1252u);
  }
  if (std::strchr("EFGIS", b.language)) {
    EXPECT_EQ(b.ansi_code_page, 1252u);
  }
}
