// The colour tables: which table of each item the settings pick, the ".dat" and ".tbl" files the
// check leaves in the temporary folder, a container without the picked table, and the download
// bytes at the head of the job.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "colour_fixture.h"
#include "vcx2.h"
#include "ztx_build.h"

namespace colour_test {
namespace {

using writers_test::ESC;

class Tables : public ColourFixture {};

TEST_F(Tables, TableNameFollowsTheColourSettings) {
  struct Case {
    const char* stem;
    int colour, selected_color, selected_mono, eco, profile, color_match;
    const char* name;
  } cases[] = {
      // csc1, Color (CAD): the profile 1..5 picks h_cad2..h_cad6, anything else h_cad.
      {"csc1", 1, 1, 1, 0, 0, 1, "h_cad"},
      {"csc1", 1, 1, 1, 0, 1, 1, "h_cad2"},
      {"csc1", 1, 1, 1, 0, 3, 1, "h_cad4"},
      {"csc1", 1, 1, 1, 0, 5, 1, "h_cad6"},
      {"csc1", 1, 1, 1, 0, 6, 1, "h_cad"},
      {"csc1", 1, 1, 1, 0, -1, 1, "h_cad"},
      // csc1, Color: the colour-matching row's code.
      {"csc1", 1, 0, 1, 0, 2, 0, "h_srgb_per"},
      {"csc1", 1, 0, 1, 0, 2, 1, "h_srgb_col"},
      {"csc1", 1, 0, 1, 0, 2, 2, "h_srgb_sat"},
      {"csc1", 1, 0, 1, 0, 2, 3, "h_through"},
      {"csc1", 1, 0, 1, 0, 2, 9, "h_srgb_col"},  // outside the table: the default row
      // csc1, monochrome.
      {"csc1", 0, 1, 1, 0, 2, 0, "h_mono"},
      {"csc1", 0, 1, 0, 0, 2, 0, "h_black"},
      {"ingamma", 0, 1, 0, 1, 2, 0, "x_08"},
      {"ingamma", 1, 0, 1, 0, 0, 0, "x_08"},
      {"csc2", 1, 1, 1, 1, 0, 0, "x_cad"},
      {"csc2", 1, 0, 1, 1, 0, 0, "x_std"},
      {"csc2", 0, 1, 1, 1, 0, 0, "x_mono"},
      {"csc2", 0, 1, 0, 1, 0, 0, "x_black"},
      {"outgamma", 1, 1, 0, 0, 0, 0, "x_cad"},
      {"outgamma", 1, 1, 0, 1, 0, 0, "x_cad_eprn"},
      {"outgamma", 1, 0, 0, 0, 0, 0, "x_std"},
      {"outgamma", 1, 0, 0, 1, 0, 0, "x_std_eprn"},
      {"outgamma", 0, 1, 1, 0, 0, 0, "x_std"},
      {"outgamma", 0, 1, 1, 1, 0, 0, "x_std_eprn"},
      {"outgamma", 0, 1, 0, 0, 0, 0, "x_black"},
      {"outgamma", 0, 1, 0, 1, 0, 0, "x_black_eprn"},
      {"ed", 1, 1, 1, 0, 0, 0, "x_std"},
      {"ed", 0, 0, 0, 1, 0, 0, "x_std_eprn"},
      {"resoparam", 1, 1, 1, 1, 0, 0, "x_std"},
      {"index", 1, 1, 1, 0, 0, 0, "x_std"},
      {"index", 1, 1, 1, 1, 0, 0, "x_std_eprn"},
  };
  for (const Case& c : cases) {
    HPGL2_Job_Settings& job = g_job_settings;
    job.table_color_output = c.colour;
    job.selected_color = c.selected_color;
    job.selected_mono = c.selected_mono;
    job.print_eco = c.eco;
    job.profile = c.profile;
    job.color_match = c.color_match;
    EXPECT_STREQ(color_table_name(c.stem), c.name)
        << c.stem << " colour " << c.colour << " cad " << c.selected_color << " mono " << c.selected_mono
        << " eco " << c.eco << " profile " << c.profile << " match " << c.color_match;
  }
}

// A container whose tables hold their own name and kind, so a wrong pick shows.
Bytes labelled_item(const std::string& kind, const std::vector<std::string>& names) {
  std::vector<colourbuild::ContainerEntry> entries;
  for (const std::string& name : names) {
    std::string text = kind + ":" + name + ";";
    entries.push_back({name, Bytes(text.begin(), text.end())});
  }
  return colourbuild::build_container(entries);
}

std::map<std::string, Bytes> labelled_items() {
  std::map<std::string, Bytes> all;
  for (const char* kind : {"csc1", "ingamma", "outgamma", "ed", "resoparam", "index"})
    all[kind] = labelled_item(kind, colourbuild::item_table_names(kind));
  colourbuild::SampleOptions o;
  all["csc2"] = colourbuild::sample_item("csc2", o);
  return all;
}

TEST_F(Tables, CheckLeavesEachItemAndItsPickedTable) {
  const std::map<std::string, Bytes> items = labelled_items();
  build_database(kPlainMedium, items);
  set_config(u"VornID", 1);
  set_config(u"SelectedColor", 0);  // Color
  set_config(u"ColorMatch", 2);     // Saturation
  set_config(u"PrintEco", 1);
  attach();
  ASSERT_EQ(device->prepare_color_tables(), 1);
  EXPECT_TRUE(boxes.empty());

  for (const auto& [kind, bytes] : items)
    EXPECT_EQ(read_bytes(temp_file((kind + ".dat").c_str())), bytes) << kind;
  EXPECT_EQ(read_file(temp_file("csc1.tbl")), "csc1:h_srgb_sat;");
  EXPECT_EQ(read_file(temp_file("ingamma.tbl")), "ingamma:x_08;");
  EXPECT_EQ(read_file(temp_file("outgamma.tbl")), "outgamma:x_std_eprn;");
  EXPECT_EQ(read_file(temp_file("ed.tbl")), "ed:x_std_eprn;");
  EXPECT_EQ(read_file(temp_file("resoparam.tbl")), "resoparam:x_std;");
  EXPECT_EQ(read_file(temp_file("index.tbl")), "index:x_std_eprn;");
  // The csc2 table goes to the printer's layout: what the library makes of the container.
  const Bytes& csc2 = items.at("csc2");
  vcx2_buffer in{static_cast<uint32_t>(csc2.size()), const_cast<uint8_t*>(csc2.data())};
  vcx2_buffer out{0, nullptr};
  ASSERT_EQ(vcx2_extract_table(&in, &out, "x_std"), 1);
  Bytes expected(out.size);
  out.bytes = expected.data();
  ASSERT_EQ(vcx2_extract_table(&in, &out, "x_std"), 1);
  EXPECT_EQ(read_bytes(temp_file("csc2.tbl")), expected);
}

TEST_F(Tables, AContainerWithoutThePickedTableEndsTheCheck) {
  std::map<std::string, Bytes> items = labelled_items();
  items["ed"] = labelled_item("ed", {"x_std"});  // no "x_std_eprn"
  items["index"] = labelled_item("index", {"x_std", "x_std_eprn"});
  build_database(kPlainMedium, items);
  set_config(u"VornID", 1);
  set_config(u"PrintEco", 1);
  attach();
  EXPECT_EQ(device->prepare_color_tables(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kM2);
  EXPECT_EQ(boxes[0].caption, ztx::build().warning_caption);
  // The tables before it stay; nothing after it is unpacked.
  EXPECT_TRUE(fs::exists(temp_file("outgamma.tbl")));
  EXPECT_TRUE(fs::exists(temp_file("ed.dat")));
  EXPECT_FALSE(fs::exists(temp_file("ed.tbl")));
  EXPECT_FALSE(fs::exists(temp_file("resoparam.dat")));
  EXPECT_FALSE(fs::exists(temp_file("index.dat")));
}

TEST_F(Tables, AnEmptyTableWritesNoFileAndNoBox) {
  std::map<std::string, Bytes> items = labelled_items();
  items["index"] = colourbuild::build_container({{"x_std", {}}, {"x_std_eprn", {}}});
  build_database(kPlainMedium, items);
  set_config(u"VornID", 1);
  attach();
  EXPECT_EQ(device->prepare_color_tables(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fs::exists(temp_file("index.dat")));
  EXPECT_FALSE(fs::exists(temp_file("index.tbl")));
}

// ---- which tables a print mode downloads -----------------------------------------------------

// The tables of the download at the head of a job, in order. Each data escape's count must cover
// 18 zero bytes and the table, and the download must end at the return to HP-GL/2.
std::vector<std::string> downloaded_tables(const std::string& job) {
  const std::string head = "@PJL ENTER LANGUAGE=HPGL2\r\n" + ESC + "%0A";
  std::size_t at = job.find(head);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no download after the language switch";
    return {};
  }
  at += head.size();
  std::vector<std::string> tables;
  while (job.compare(at, 3, ESC + "*v") == 0) {
    const std::size_t w = job.find('W', at + 3);
    if (w == std::string::npos) break;
    const std::string digits = job.substr(at + 3, w - at - 3);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) break;
    const std::size_t count = std::stoul(digits);
    if (count < 18 || job.size() - (w + 1) < count) break;
    EXPECT_EQ(job.substr(w + 1, 18), std::string(18, '\0')) << "table " << tables.size();
    tables.push_back(job.substr(w + 19, count - 18));
    at = w + 1 + count;
  }
  EXPECT_EQ(job.compare(at, 4, ESC + "%0B"), 0) << "after " << tables.size() << " tables";
  return tables;
}

// The csc2 table "x_std" of the sample container, in the printer's layout: what the colour
// library makes of it.
std::string printer_csc2() {
  colourbuild::SampleOptions o;
  Bytes csc2 = colourbuild::sample_item("csc2", o);
  vcx2_buffer in{static_cast<uint32_t>(csc2.size()), csc2.data()};
  vcx2_buffer out{0, nullptr};
  if (vcx2_extract_table(&in, &out, "x_std") != 1) return "no x_std";
  std::string table(out.size, '\0');
  out.bytes = reinterpret_cast<uint8_t*>(table.data());
  if (vcx2_extract_table(&in, &out, "x_std") != 1) return "no x_std";
  return table;
}

// Names a downloaded table for a readable comparison: the labelled tables are their own text, the
// sample csc2 table in the printer's layout is "csc2:x_std;".
std::vector<std::string> named(const std::vector<std::string>& tables) {
  static const std::string csc2 = printer_csc2();
  std::vector<std::string> names;
  for (const std::string& t : tables)
    names.push_back(t == csc2       ? "csc2:x_std;"
                    : t.size() < 40 ? t
                                    : std::to_string(t.size()) + " other bytes");
  return names;
}

// The plain medium with its 600 dpi table set's id set to `id`.
std::string medium_with_table_set(const char* id) {
  std::string medium = kPlainMedium;
  const std::size_t set = medium.find("tableset 2 id=1");
  medium.replace(set, 15, std::string("tableset 2 id=") + id);
  return medium;
}

class ModeTables : public ColourFixture {
 protected:
  // Color, no economy: every downloaded table is "x_std", but the input gamma's "x_08".
  void settings() {
    set_config(u"VornID", 1);
    set_config(u"SelectedColor", 0);
    set_config(u"PrintEco", 0);
  }
  // One job; its spool, with what it printed on the standard error stream.
  std::string job(std::string& errors) {
    attach();
    testing::internal::CaptureStderr();
    const std::string spool = run_job();
    errors = testing::internal::GetCapturedStderr();
    return spool;
  }
  // The six tables in the printer's order, without the one of `stem`.
  // Labelled tables, but for the csc1 table the job's colour conversion is made from.
  static std::map<std::string, Bytes> mode_items() {
    std::map<std::string, Bytes> items = labelled_items();
    colourbuild::SampleOptions o;
    o.grid = 5;
    items["csc1"] = colourbuild::sample_item("csc1", o);
    return items;
  }
  static std::vector<std::string> all_but(const std::string& stem) {
    std::vector<std::string> tables;
    for (const char* table :
         {"ingamma:x_08;", "csc2:x_std;", "outgamma:x_std;", "resoparam:x_std;", "ed:x_std;", "index:x_std;"})
      if (std::string(table).rfind(stem + ":", 0) != 0) tables.push_back(table);
    return tables;
  }
};

// Error diffusion belongs to table set 1 only: a table-set-2 mode sends the other five tables, the
// index table after resoparam included, and says nothing of an ed table it does not have.
TEST_F(ModeTables, EachTableSetDownloadsTheTablesItHas) {
  const struct {
    const char* id;
    std::vector<std::string> tables;
  } cases[] = {
      {"1", all_but("")},
      {"2", all_but("ed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("table set ") + c.id);
    build_database(medium_with_table_set(c.id), mode_items());
    settings();
    std::string errors;
    const std::string spool = job(errors);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errors, "");
    EXPECT_EQ(named(downloaded_tables(spool)), c.tables);
  }
  EXPECT_FALSE(fs::exists(temp_file("ed.dat")));
  EXPECT_FALSE(fs::exists(temp_file("ed.tbl")));
}

// A table the mode has but whose file is gone by the time of the download still ends the download
// there, with the line that names it, also in a table-set-2 mode.
TEST_F(ModeTables, ATableTheModeHasStillEndsTheDownloadWhenItsFileIsGone) {
  const struct {
    const char* id;
    const char* gone;
    std::vector<std::string> tables;
  } cases[] = {
      {"2", "outgamma", {"ingamma:x_08;", "csc2:x_std;"}},
      {"2", "index", {"ingamma:x_08;", "csc2:x_std;", "outgamma:x_std;", "resoparam:x_std;"}},
      {"1", "ed", {"ingamma:x_08;", "csc2:x_std;", "outgamma:x_std;", "resoparam:x_std;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("table set ") + c.id + ", no " + c.gone);
    build_database(medium_with_table_set(c.id), mode_items());
    settings();
    attach();
    ASSERT_EQ(device->prepare_color_tables(), 1);
    const fs::path gone = temp_file((std::string(c.gone) + ".tbl").c_str());
    ASSERT_TRUE(fs::remove(gone));
    g_job_settings.temp_dir_narrow = win::temp_folder()->string() + "/";
    int result = -1;
    testing::internal::CaptureStderr();
    const std::string bytes = capture([&] { result = device->download_color_tables(nullptr); });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors,
              "ERROR!: Can't open the file \"" + g_job_settings.temp_dir_narrow + c.gone + ".tbl\".\n");
    std::string expected = ESC + "%0A";
    for (const std::string& name : c.tables) {
      const std::string t = name == "csc2:x_std;" ? printer_csc2() : name;
      expected += ESC + "*v" + std::to_string(t.size() + 18) + "W" + std::string(18, '\0') + t;
    }
    EXPECT_TRUE(bytes == expected) << "download of " << bytes.size() << " bytes, " << expected.size()
                                   << " expected";
  }
}

// A table file the unpacking could not write (here under a file-size limit, its signal ignored)
// is missing at the download, which says why: the reason of the failed write, not "no such file".
TEST_F(ModeTables, ATableThatCouldNotBeWrittenIsMissingWithTheReasonOfItsWrite) {
  build_database(medium_with_table_set("2"), mode_items());
  settings();
  attach();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const int prepared = device->prepare_color_tables();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(prepared, 1);
  g_job_settings.temp_dir_narrow = win::temp_folder()->string() + "/";
  std::vector<win::ErrorLineRecord> lines;
  win::set_error_line_recorder([&](const win::ErrorLineRecord& line) { lines.push_back(line); });
  const int result = device->download_color_tables(nullptr);
  win::set_error_line_recorder(nullptr);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].verb, "open");
  EXPECT_EQ(lines[0].path, g_job_settings.temp_dir_narrow + "ingamma.tbl");
  EXPECT_EQ(lines[0].error, EFBIG);
}

// An item stored with no bytes, plain or compressed to a decoded length of 0, is no table: the
// job goes on without it, as without a table of length 0 in its container.
TEST_F(ModeTables, AnEmptyItemOrTableIsNoTableAndTheJobGoesOn) {
  for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"}) {
    for (const char* form : {"plain", "lz", "empty tables"}) {
      const std::string stem = kind;
      if (std::string(form) == "empty tables" && stem != "ed" && stem != "outgamma") continue;
      SCOPED_TRACE(stem + " " + form);
      std::map<std::string, Bytes> items = mode_items();
      if (std::string(form) == "empty tables") {
        std::vector<colourbuild::ContainerEntry> entries;
        for (const std::string& name : colourbuild::item_table_names(kind)) entries.push_back({name, {}});
        items[kind] = colourbuild::build_container(entries);
      } else {
        items[kind] = {};
      }
      std::set<std::string> compressed;
      if (std::string(form) == "lz") compressed.insert(kind);
      build_database(kPlainMedium, items, "header version=1.0 text=ZTX540DB short=EU extra=A01 value=777",
                     compressed);
      settings();
      boxes.clear();
      std::string errors;
      const std::string spool = job(errors);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(errors, "");
      EXPECT_EQ(named(downloaded_tables(spool)), all_but(kind));
      EXPECT_FALSE(fs::exists(temp_file((stem + ".tbl").c_str())));
      EXPECT_EQ(fs::exists(temp_file((stem + ".dat").c_str())), std::string(form) == "empty tables");
    }
  }
}

// ---- tables an earlier job left -------------------------------------------------------------

class LeftOverTables : public ColourFixture {
 protected:
  // One whole job on the database as it now stands; answers what reached the plotter output.
  std::string job() {
    boxes.clear();
    attach();
    const std::size_t before = io->bytes.size();
    run_job();
    return io->bytes.substr(before);
  }
  // The compressed item `bytes` as the media file holds it: the two sizes that head it (stored
  // size with the compressed flag, decoded size) and its LZ stream.
  static std::pair<Bytes, Bytes> compressed_item(const Bytes& bytes) {
    const Bytes stream = vrnbuild::lz_encode(bytes);
    Bytes head;
    for (uint32_t v :
         {0x80000000u | static_cast<uint32_t>(6 + stream.size()), static_cast<uint32_t>(bytes.size())})
      for (int k = 0; k < 4; ++k) head.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return {head, stream};
  }
  // A fresh database whose plain medium holds `all` the items, `kind` compressed, and one good
  // job on it.
  void fresh_database(const char* kind, std::map<std::string, Bytes>& all) {
    TearDown();
    SetUp();
    all = items();
    build_database(kPlainMedium, all, "header version=1.0 text=ZTX540DB short=EU extra=A01 value=777",
                   {kind});
    set_config(u"VornID", 1);
    ASSERT_FALSE(job().empty());
    ASSERT_TRUE(boxes.empty());
  }
  // Spoils the LZ stream of the compressed item `bytes` in the media file: its first token
  // becomes a match with nothing before it, so the item still reports its length but cannot be
  // read.
  void damage_stream(const Bytes& bytes) {
    auto [head, stream] = compressed_item(bytes);
    head.insert(head.end(), {0, 0});
    head.insert(head.end(), stream.begin(), stream.end());
    Bytes file = read_bytes(media_file());
    auto at = std::search(file.begin(), file.end(), head.begin(), head.end());
    ASSERT_NE(at, file.end());
    ASSERT_EQ(std::search(at + 1, file.end(), head.begin(), head.end()), file.end());
    at[10] = 0x02;  // bits, least significant first: 0 match, 1 long
    at[11] = 0x00;
    vrnbuild::write_file(media_file(), file);
  }
  // Makes the compressed item `bytes` in the media file claim `decoded` bytes.
  void claim_length(const Bytes& bytes, uint32_t decoded) {
    const Bytes head = compressed_item(bytes).first;
    Bytes file = read_bytes(media_file());
    auto at = std::search(file.begin(), file.end(), head.begin(), head.end());
    ASSERT_NE(at, file.end());
    for (int k = 0; k < 4; ++k) at[4 + k] = static_cast<uint8_t>(decoded >> (8 * k));
    vrnbuild::write_file(media_file(), file);
  }
};

TEST_F(LeftOverTables, ADamagedItemStopsTheJobInsteadOfTakingTheLastJobsTable) {
  for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"}) {
    SCOPED_TRACE(kind);
    std::map<std::string, Bytes> all;
    ASSERT_NO_FATAL_FAILURE(fresh_database(kind, all));
    const std::string stem = kind;
    ASSERT_TRUE(fs::exists(temp_file((stem + ".tbl").c_str())));

    damage_stream(all.at(kind));
    EXPECT_EQ(job(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kM2);
    EXPECT_EQ(boxes[0].caption, ztx::build().warning_caption);
    EXPECT_FALSE(fs::exists(temp_file((stem + ".dat").c_str())));
    EXPECT_FALSE(fs::exists(temp_file((stem + ".tbl").c_str())));
  }
}

// An item whose header claims more bytes than matches could make of its stream (here the 2 GB
// that once made the job allocate, zero-fill and save them) is damage, not a mode without an item: the
// job stops with the driver error before anything is allocated or saved, as does a mode that
// names an item its section does not hold.
TEST_F(LeftOverTables, AnItemThatCannotBeHadStopsTheJobInsteadOfGoingOnWithoutIt) {
  for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"}) {
    SCOPED_TRACE(kind);
    std::map<std::string, Bytes> all;
    ASSERT_NO_FATAL_FAILURE(fresh_database(kind, all));

    claim_length(all.at(kind), 0x7FFFFFF0);
    EXPECT_EQ(job(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kM2);
    const std::string stem = kind;
    EXPECT_FALSE(fs::exists(temp_file((stem + ".dat").c_str())));
    EXPECT_FALSE(fs::exists(temp_file((stem + ".tbl").c_str())));
  }
  // The 600 dpi table set names index item 2 of a section of one.
  std::string medium = kPlainMedium;
  const std::size_t set2 = medium.find("tableset 2");
  medium.replace(medium.find("index=index", set2), 11, "index=2");
  build_database(medium, items());
  EXPECT_EQ(job(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kM2);
  EXPECT_FALSE(fs::exists(temp_file("index.dat")));
}

TEST_F(LeftOverTables, AModeWithoutAnItemSendsNoTableOfAnEarlierJob) {
  build_database(kPlainMedium, items());
  set_config(u"VornID", 1);
  const std::string index = read_file((job(), temp_file("index.tbl")));
  const std::string escape =
      ESC + "*v" + std::to_string(index.size() + 18) + "W" + std::string(18, '\0') + index;
  ASSERT_FALSE(index.empty());
  ASSERT_NE(read_spool().find(escape), std::string::npos);

  // The same medium, its 600 dpi table set now without an index item.
  std::string medium = kPlainMedium;
  const std::size_t set2 = medium.find("tableset 2");
  medium.replace(medium.find("index=index", set2), 11, "index=0");
  build_database(medium, items());
  EXPECT_FALSE(job().empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(fs::exists(temp_file("index.dat")));
  EXPECT_FALSE(fs::exists(temp_file("index.tbl")));
  const std::string spool = read_spool();
  EXPECT_NE(spool.find(ESC + "%0A"), std::string::npos);
  EXPECT_EQ(spool.find(escape), std::string::npos);
}

// ---- download --------------------------------------------------------------------------------

class Download : public ColourFixture {
 protected:
  void put(const char* name, const std::string& bytes) {
    std::ofstream out(temp_file(name), std::ios::binary);
    out << bytes;
  }
  std::string download(int* result) {
    g_job_settings.temp_dir_narrow = win::temp_folder()->string() + "/";
    return capture([&] { *result = device->download_color_tables(nullptr); });
  }
};

TEST_F(Download, EachTableIsOneDataEscapeInTheFixedOrder) {
  attach();
  std::string thousand(1000, '\0');
  for (int i = 0; i < 1000; ++i) thousand[i] = static_cast<char>(i * 7);
  put("ingamma.tbl", thousand);
  put("csc2.tbl", "");  // an empty table sends nothing and the download goes on
  put("outgamma.tbl", "OG");
  put("resoparam.tbl", "R");
  put("ed.tbl", std::string(82, 'e'));
  put("index.tbl", "index");
  put("csc1.tbl", "never sent");
  int result = -1;
  const std::string bytes = download(&result);
  const std::string zeros(18, '\0');
  EXPECT_EQ(result, 1);
  EXPECT_EQ(bytes, ESC + "%0A" + ESC + "*v1018W" + zeros + thousand + ESC + "*v20W" + zeros + "OG" + ESC +
                       "*v19W" + zeros + "R" + ESC + "*v100W" + zeros + std::string(82, 'e') + ESC + "*v23W" +
                       zeros + "index");
}

TEST_F(Download, AMissingTableEndsTheDownloadThere) {
  attach();
  put("ingamma.tbl", "I");
  put("csc2.tbl", "C");
  // no outgamma.tbl
  put("resoparam.tbl", "R");
  put("ed.tbl", "E");
  put("index.tbl", "X");
  int result = -1;
  const std::string bytes = download(&result);
  const std::string zeros(18, '\0');
  EXPECT_EQ(result, 0);
  EXPECT_EQ(bytes, ESC + "%0A" + ESC + "*v19W" + zeros + "I" + ESC + "*v19W" + zeros + "C");
  EXPECT_EQ(device->send_table_file(nullptr, (temp_file("outgamma.tbl").string()).c_str()), -1);
}

TEST_F(Download, AJobCarriesTheSampleTablesAfterTheLanguageSwitch) {
  attach();
  const std::string job = run_job();
  const std::string head = "@PJL ENTER LANGUAGE=HPGL2\r\n" + ESC + "%0A" + ESC + "*v";
  const std::size_t at = job.find(head);
  ASSERT_NE(at, std::string::npos);
  // The first table is the input gamma the sample container holds: 256 big-endian values.
  const std::string ingamma = read_file(temp_file("ingamma.tbl"));
  EXPECT_EQ(ingamma.size(), 512u);
  EXPECT_EQ(job.substr(at + head.size(), 4 + 18 + 512), "530W" + std::string(18, '\0') + ingamma);
}

TEST(TableFiles, WritesAreOneElement) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(write_bytes_to_file(file, "abc", 3), 1);
  EXPECT_EQ(write_text_to_file(file, "de"), 1);
  std::rewind(file);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 5u);
  EXPECT_STREQ(buffer, "abcde");
  std::fclose(file);
}

}  // namespace
}  // namespace colour_test
