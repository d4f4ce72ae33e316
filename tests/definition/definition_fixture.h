// A private printer-driver folder and driver file name for each test: the media-information
// file (built with vrnbuild) in the folder's "3" subfolder, a driver resource file written by
// the test beside the driver's file name, and every message box recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"  // the media-database tests' database builder
#include "hpgl2pldef.h"
#include "test_temp.h"
#include "vrnbuild.h"
#include "win.h"

namespace definition_test {

// The sample's resource file: one model node with its two compound properties.
inline const char* const kDrc =
    "# test driver resource file\n"
    "[\\DPIA_directory\\ZTX540]\n"
    "descriptor = Family One|Model One\n"
    "info = Family Info|Model Info\n";

class DefinitionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztx-definition-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "drivers" / "3");
    win::set_printer_driver_directory(root / "drivers");
    win::reset_os_version();
    driver_file = root / "gldrvT.so";
    win::set_module_file_name(driver_file);
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    reset_media_file_warning();
    write_media_file();
    write_drc(kDrc);
  }

  void TearDown() override {
    HT_Fail_Allocation_After(0);
    win::set_message_box_recorder(nullptr);
    win::set_module_file_name(std::nullopt);
    win::set_printer_driver_directory(std::nullopt);
    win::reset_os_version();
    reset_media_file_warning();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::filesystem::path media_file() const { return root / "drivers" / "3" / "QDWZ54AM.VRN"; }
  std::filesystem::path drc_file() const { return root / "gldrvT.DRC"; }

  // A database of one medium whose header carries the texts of the banner.
  void write_media_file(const std::string& format = "3.0", const std::string& version = "1.2",
                        const std::string& text8 = "ZTXDB540", const std::string& text3 = "A01") {
    fixture::Counter counter;
    vrnbuild::Database db = fixture::make_db({0x101}, counter);
    db.header.format = format;
    db.header.version = version;
    db.header.text8 = text8;
    db.header.text3 = text3;
    vrnbuild::write_file(media_file(), vrnbuild::write_database(db));
  }

  void write_drc(const std::string& text) { std::ofstream(drc_file(), std::ios::binary) << text; }

  // Builds a definition; answers the error it threw, or fails the test when it threw none.
  HT_Error construction_error() {
    try {
      HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    } catch (const HT_Error& e) {
      return e;
    }
    ADD_FAILURE() << "the definition was built";
    return HT_Error(nullptr, 0, "", "", "");
  }

  std::filesystem::path root, driver_file;
  std::vector<win::MessageBoxRecord> boxes;
};

}  // namespace definition_test
