// A device whose message boxes are recorded, and a small media-information database built in code
// for the cases the sample database does not show: a printer-driver folder of the test's own with
// the database in its "3" subfolder, its colour-table items made by colourbuild.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "colourbuild.h"
#include "hpgl2.h"
#include "hpgl2check.h"
#include "test_temp.h"
#include "vrnbuild.h"
#include "win.h"
#include "writers_fixture.h"

namespace colour_test {

using colourbuild::Bytes;
namespace fs = std::filesystem;

// The English messages of the job path, written out here as the user reads them.
inline const std::u16string kM1 =
    u"The Vastaline Printer Driver for ZTX540 is either not installed correctly or not installed at all. "
    u"Please "
    u"install.";
inline const std::u16string kM2 =
    u"A printer driver error has occurred. Perform the print job again. If the error occurs again, uninstall "
    u"the "
    u"Vastaline Printer Driver for ZTX540, then install the printer driver again.";
inline const std::u16string kM3 =
    u"Media Type is not specified. Open Custom Properties and specify the Media type.";
inline const std::u16string kM4 =
    u"Printing cannot be performed on the specified paper with the current selections for resolution and the "
    u"number of colors. Change the resolution or the number of colors. ";

// The one medium of the small database: id 1, codes 3 and 0x0304, priority 2 with print method 2
// at resolution codes 1 (300 dpi) and 2 (600 dpi), table set 1. Its lines may be replaced whole.
inline const std::string kPlainMedium = R"(media 1
codes 3 0x0304
categories 0x0001 0x0001
values 1 11 21 31
group 1
name EN "Test Paper"
priority 2 flags=0x20 values=2,1,2
method 2 value=201
mode 1 resolution=1 values=300,300,1,2,0 flags=0x100 value22=1 resoparam=reso ed=ed preproc=0x0 csc1=0x0
tableset 1 id=1 param15=1 param16=1 csc1=csc1 csc2=csc2 outgamma=outgamma index=index a=300 b=2
mode 2 resolution=2 values=600,600,2,2,0 flags=0x000 value22=1 resoparam=reso ed=ed preproc=0x0 csc1=0x0
tableset 2 id=1 param15=2 param16=1 csc1=csc1 csc2=csc2 outgamma=outgamma index=index a=600 b=2
)";

class ColourFixture : public writers_test::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    ztx_test::TempPattern pattern("ztx-colourdb-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    db_root = pattern;
  }

  void TearDown() override {
    win::set_message_box_recorder(nullptr);
    DeviceFixture::TearDown();
    std::error_code ec;
    fs::remove_all(db_root, ec);
  }

  // The colour-table items of the small database, by kind; a test may replace any before
  // build_database().
  std::map<std::string, Bytes> items() {
    colourbuild::SampleOptions o;
    o.grid = 5;
    std::map<std::string, Bytes> all;
    for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"})
      all[kind] = colourbuild::sample_item(kind, o);
    return all;
  }

  // Writes the database of `media` (description lines) with the given items (those of kinds in
  // `compressed` stored LZ-compressed) into the test's printer-driver folder and points the
  // stand-in at it.
  void build_database(
      const std::string& media, const std::map<std::string, Bytes>& item_bytes,
      const std::string& header = "header version=1.0 text=ZTX540DB short=EU extra=A01 value=777",
      const std::set<std::string>& compressed = {}) {
    std::string text = header + R"(
section2-prefix 0x00020001
section 1 text="test media information"
section 17 hex=0100000002000000
section 18 hex=00000000
database-value 20261217
languages EN
param 15 100 200 300 400 500 1
param 16 120 220 320 420 520 3
)";
    // Item sections as the sample names them: csc1 csc2 outgamma index per table set, ed and
    // resoparam per print mode, ingamma once.
    const std::map<std::string, std::string> label = {
        {"csc1", "csc1"}, {"ingamma", "ingamma"}, {"csc2", "csc2"},  {"outgamma", "outgamma"},
        {"ed", "ed"},     {"resoparam", "reso"},  {"index", "index"}};
    for (const auto& [kind, bytes] : item_bytes) {
      const fs::path file = db_root / (kind + ".bin");
      vrnbuild::write_file(file, bytes);
      text += "item " + kind + " " + label.at(kind) + (compressed.count(kind) ? " lz" : " plain") +
              " file=" + file.string() + "\n";
    }
    text += media;
    vrnbuild::Description d = vrnbuild::parse_description(text, db_root);
    fs::create_directories(db_root / "drivers" / "3");
    vrnbuild::write_file(media_file(), vrnbuild::write_database(d.main));
    win::set_printer_driver_directory(db_root / "drivers");
  }

  fs::path media_file() const { return db_root / "drivers" / "3" / "QDWZ54AM.VRN"; }

  // A plain colour job on the small database, 600 dpi, medium 1, method 2.
  void use_small_database() {
    build_database(kPlainMedium, items());
    set_config(u"VornID", 1);
  }

  std::vector<std::u16string> box_texts() const {
    std::vector<std::u16string> v;
    for (const auto& b : boxes) v.push_back(b.text + u" | " + b.caption);
    return v;
  }

  fs::path temp_file(const char* name) { return *win::temp_folder() / name; }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static Bytes read_bytes(const fs::path& p) {
    std::string s = read_file(p);
    return Bytes(s.begin(), s.end());
  }

  fs::path db_root;
  std::vector<win::MessageBoxRecord> boxes;
};

}  // namespace colour_test
