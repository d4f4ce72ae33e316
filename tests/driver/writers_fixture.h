// A device as the host sets it up, with a recording plotter output and a host definition the
// test shapes, and two ways to see what the device writes: a whole job read back from the
// spool file, or just the bytes of a few calls captured in a spool of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "hpgl2.h"
#include "job_settings.h"
#include "sample_folder.h"
#include "test_temp.h"
#include "win.h"

namespace writers_test {

// The escape character as text, for expected bytes.
inline const std::string ESC = "\x1b";

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test process spools into a folder of its own: tests run side by side and the spool
    // file's name is fixed.
    const char* old = std::getenv("TMPDIR");
    if (old) saved_tmpdir = old;
    had_tmpdir = old != nullptr;
    ztx_test::TempPattern pattern("ztx-writers-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    private_tmp = pattern;
    setenv("TMPDIR", pattern, 1);

    reset_job_settings();
    use_sample_driver_files();
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker([this](HT_Smart_Pointer<HT_Error_Handler>) {
      io = new HT_Recording_Plotter_IO;
      return io;
    });
    definition = new HT_Plotter_Definition;
    definition->set_meta_capabilities(new HT_Meta_Capabilities);
    definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
    definition->set_plotter_configuration(new HT_Plotter_Configuration);
    definition->set_shoebox(new HT_Shoebox);
    // A plain medium: ISO A1 portrait, 600 dpi colour from the configuration (no physical
    // pens), no optional commands, Emulation on.
    media().set_media_size_name(u"ISO_A1");
    media().set_printable_area({5, 589, 5, 836});
    caps().get_media_capabilities()->add_size(u"ISO_A1", 594, 841);
    caps().get_phys_pen_capabilities()->set_physical_pen_count(0);
    rcm().set_name(u"Colour 600 dpi");
    rcm().current_entry()->set_resolution(600, 600);
    // A medium of the sample database.
    set_config(u"VornID", 1);
    device = HD_Create_Plotter_Device();
    ASSERT_NE(device, nullptr);
    device->create_plotter_io(new HT_Error_Handler);
  }

  void TearDown() override {
    delete device;
    device = nullptr;
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);
    reset_job_settings();
    if (had_tmpdir)
      setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ec;
    if (!private_tmp.empty()) std::filesystem::remove_all(private_tmp, ec);
  }

  HT_Plotter_Capabilities& caps() { return *definition->get_plotter_capabilities(); }
  HT_Plotter_Configuration& config() { return *definition->get_plotter_configuration(); }
  HT_Media_Configuration& media() { return *config().get_media_configuration(); }
  HT_Res_Color_Mem_Configuration& rcm() { return *config().get_res_color_mem_configuration(); }
  void set_capability(const char16_t* key, int32_t value) {
    caps().get_custom_capabilities()->set_long(key, value);
  }
  void set_config(const char16_t* key, int32_t value) {
    config().get_custom_configuration()->set_long(key, value);
  }

  // Gives the device its copy of the definition as it now stands, and the renderer options.
  void attach() {
    device->attach_definition_copy(*definition);
    device->establish_all();
  }

  // One picture with `draw` between its begin and end; answers the spool as the job wrote it.
  std::string run_job(const std::function<void(HPGL2_Driver&)>& draw = {}) {
    HT_Document_Info info(u"C:\\drawings\\test.dwg");
    device->begin_picture_all(&info);
    if (draw) draw(*device);
    device->end_picture_all();
    return read_spool();
  }

  static std::string read_spool() {
    auto dir = win::temp_folder();
    if (!dir) return {};
    std::ifstream in(*dir / "Tamo.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The bytes `calls` write through the device, in a spool of the test's own (no picture).
  std::string capture(const std::function<void()>& calls) {
    std::FILE* file = std::tmpfile();
    if (!file) {
      ADD_FAILURE() << "no temporary file";
      return {};
    }
    g_job_settings.spool_file = file;
    device->output_suppressed = false;
    calls();
    g_job_settings.spool_file = nullptr;
    std::string bytes;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
    std::fclose(file);
    return bytes;
  }

  HT_Smart_Pointer<HT_Plotter_Definition> definition;
  HPGL2_Driver* device = nullptr;
  HT_Recording_Plotter_IO* io = nullptr;  // owned by the device

 private:
  std::string saved_tmpdir;
  bool had_tmpdir = false;
  std::filesystem::path private_tmp;
};

}  // namespace writers_test
