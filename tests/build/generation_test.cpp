// What the build's own driver library and host library carry for their host generation, read
// from the libraries as the host loads them (RTLD_NOW: every symbol the driver needs resolves).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Loads the built driver and host libraries and checks which symbols they export for the host
// generation of this build. A Library holds its handle for the length of one test and closes it at
// the end. Each test first asserts that the load worked, then looks symbols up by their exported
// names and compares presence with a condition on the host code. A symbol that appears in too
// early a generation therefore fails just as a missing one does.
struct Library {
  explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  // Needs a loaded library: with glibc a null handle means RTLD_DEFAULT, which would search the
  // whole process instead.
  bool has(const char* symbol) const { return dlsym(handle, symbol) != nullptr; }
  void* handle;
};

// In these languages the driver must export JTRALib_ToUnicode even before host 8.0.
constexpr bool kConverterLanguage =
    ZTX_LANG_LETTER == 'C' || ZTX_LANG_LETTER == 'K' || ZTX_LANG_LETTER == 'R';

struct Row {
  const char* symbol;
  bool present;  // in this build's generation
};

TEST(Generation, DriverLibraryCarriesItsGenerationsOperations) {
  Library driver(ZTX_DRIVER_LIBRARY);
  ASSERT_NE(driver.handle, nullptr) << dlerror();
  const int host = ZTX_HOST_CODE;
  // Host codes are the version times ten, so 80 is host 8.0. A mangled name carries the parameter
  // types, so a changed signature counts as a missing symbol.
  const Row rows[] = {
      {"_ZN12HPGL2_Driver24write_merge_transparencyEv", host >= 70},
      {"_ZN12HPGL2_Driver15clear_pen_cacheEv", host >= 80},
      {"_ZN12HPGL2_Driver29write_default_line_attributesEv", true},
      {"vorn3ReadHeaderInfo", host >= 80},
      {"vorn3GetDatabaseValue", host >= 80},
      {"vorn3FilterByPriority", host >= 80},
      {"vorn3FilterByGroupCode", host >= 80},
      {"vorn3ListGroupCodes", host >= 80},
      {"vorn3GetAllPriorities", host >= 80},
      {"vorn3GetMediaValue18", host >= 80},
      {"vorn3GetMediaValue30", host >= 80},
      {"vorn3GetPrintModeValue22", host >= 80},
      {"vorn3GetHint38", host >= 80},
      {"vorn3GetTableSetValue", host >= 80},
      {"vorn3GetSection15Entry", host >= 80},
      {"vorn3GetHeaderInfo", true},
      {"JTRALib_OpenV1", host >= 80},
      {"JTRALib_CreateHeaderV1", host >= 80},
      {"JTRALib_CreateTrailerV1", host >= 80},
      {"JTRALib_CloseV1", host >= 80},
      {"JTRALib_Open", true},
      {"JTRALib_ToUnicode", host >= 80 || kConverterLanguage},
      // The creators' names: UTF-16 from host 9.0 on, 8-bit before it.
      {"_ZNK30HT_HPGL2_Plotter_Class_Factory30HD_Create_Plotter_CapabilitiesEPKDsS1_S1_", host >= 90},
      {"_ZNK30HT_HPGL2_Plotter_Class_Factory31HD_Create_Plotter_ConfigurationEPKDsS1_S1_", host >= 90},
      {"_ZNK30HT_HPGL2_Plotter_Class_Factory30HD_Create_Plotter_CapabilitiesEPKcS1_S1_", host < 90},
      {"_ZNK30HT_HPGL2_Plotter_Class_Factory31HD_Create_Plotter_ConfigurationEPKcS1_S1_", host < 90},
      {"HD_Create_Plotter_Device", true},
  };
  // EXPECT lets the loop go on, so one run names every symbol that differs.
  for (const Row& row : rows) EXPECT_EQ(driver.has(row.symbol), row.present) << row.symbol;
}

TEST(Generation, HostDeviceBaseHasViewportBoundsFromHost7) {
  Library host(ZTX_HOST_LIBRARY);
  ASSERT_NE(host.handle, nullptr) << dlerror();
  EXPECT_EQ(host.has("_ZN22HT_Plotter_Device_Data27set_current_viewport_boundsERK16HT_Int_Rectangle"),
            ZTX_HOST_CODE >= 70);
  EXPECT_TRUE(host.has("_ZN22HT_Plotter_Device_Data15set_true_boundsEllll"));
}

}  // namespace
