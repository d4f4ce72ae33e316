// A device as the host sets it up, with a recording plotter output, a host definition whose
// parts a test can change first, and a private temporary folder per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hpgl2.h"
#include "sample_folder.h"
#include "test_temp.h"
#include "win.h"

// Answers the cancel query from a countdown and counts what it is told.
class TestProgress : public HT_Progress {
 public:
  int query(int code) override {
    ++calls[code & 3];
    if (code != 0) return 0;
    return cancel_after >= 0 && calls[0] > cancel_after ? 1 : 0;
  }
  int cancel_after = -1;  // -1: never cancel; n: every query after the n-th answers "cancel"
  int calls[4] = {};
};

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxtest-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_root = pattern;
    setenv("TMPDIR", tmp_root.c_str(), 1);
    reset_job_settings();
    use_sample_driver_files();
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    io = new HT_Recording_Plotter_IO;
    HT_Smart_Pointer<HT_Recording_Plotter_IO> keep = io;
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
        [keep](HT_Smart_Pointer<HT_Error_Handler>) -> HT_Plotter_IO* { return keep.get(); });
    definition = new HT_Plotter_Definition;
    definition->set_meta_capabilities(new HT_Meta_Capabilities);
    definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
    definition->set_plotter_configuration(new HT_Plotter_Configuration);
    definition->set_shoebox(new HT_Shoebox);
    progress = new TestProgress;
    definition->get_shoebox()->set_progress(progress.get());
    media().set_printable_area({0, 100, 0, 200});
    // The sample's settings: a medium and a resolution the sample database prints.
    custom().set_long(u"VornID", 1);
    config().get_res_color_mem_configuration()->current_entry()->set_resolution(600, 600);
  }

  void TearDown() override {
    delete device;
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);
    win::set_message_box_recorder(nullptr);
    reset_job_settings();
    std::error_code ec;
    std::filesystem::remove_all(tmp_root, ec);
  }

  HT_Plotter_Configuration& config() { return *definition->get_plotter_configuration(); }
  HT_Media_Configuration& media() { return *config().get_media_configuration(); }
  HT_Custom_Items& custom() { return *config().get_custom_configuration(); }

  // Creates the device and runs the host's set-up order.
  HPGL2_Driver& make_device() {
    device = HD_Create_Plotter_Device();
    device->create_plotter_io(new HT_Error_Handler);
    device->attach_definition_copy(*definition);
    device->establish_all();
    return *device;
  }

  void begin(const char16_t* document = u"C:\\plans\\job.dwg") {
    HT_Document_Info info{HT_String(document)};
    device->begin_picture_all(&info);
  }

  std::filesystem::path temp_file(const char* name) { return *win::temp_folder() / name; }

  static std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string tmp_root;
  HPGL2_Driver* device = nullptr;
  HT_Recording_Plotter_IO* io = nullptr;  // kept alive by the factory's maker
  HT_Smart_Pointer<HT_Plotter_Definition> definition;
  HT_Smart_Pointer<TestProgress> progress;
  std::vector<win::MessageBoxRecord> boxes;
};
