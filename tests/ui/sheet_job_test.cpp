// The custom-properties sheet and the jobs that follow it: what a sheet leaves in the plotter
// configuration is what the next job prints with, on the sample printer-driver folder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "job_fixture.h"
#include "packet_reader.h"
#include "pages.h"
#include "settings_model.h"
#include "ui_fixture.h"
#include "ui_strings.h"

namespace {

class SheetThenJob : public JobFixture {
 protected:
  void SetUp() override {
    // The job's private temporary folder is removed at the end; the tests after it need theirs.
    const char* tmpdir = std::getenv("TMPDIR");
    saved_tmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    JobFixture::SetUp();
    ASSERT_TRUE(theApp.InitInstance());
    win::clear_user_scripts();
    // Every key as the host configuration holds it: a capability entry and an item.
    for (int k = 1; k < kCustomKeyCount; ++k) store(k, 0);
    store(kKeyVornId, 1);
    store(kKeyVornOptMode, 2);
    store(kKeyPriorityPicture, 1);
    store(kKeyPrintQuality, 1);
    store(kKeyVornPrintMethod, 2);
    store(kKeyVornRes, 2);
    store(kKeySelectedColor, 1);
    store(kKeySelectedMono, 1);
    store(kKeyCartrigeOpt, 4);
    store(kKeyBrightColor, 2);
    store(kKeyBrightCad, 2);
    store(kKeyBrightMono, 2);
    store(kKeyBrightBkink, 2);
    store(kKeyBoxId, 1);
  }
  void TearDown() override {
    win::clear_user_scripts();
    theApp.ExitInstance();
    LoadCustomSettings(nullptr);
    JobFixture::TearDown();
    win::set_printer_driver_directory(std::nullopt);
    win::set_module_file_name(std::nullopt);
    if (saved_tmpdir)
      setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::optional<std::string> saved_tmpdir;

  void store(int key, int32_t value) {
    definition->get_plotter_capabilities()->get_custom_capabilities()->set_long(CustomKeyTable[key], 0);
    custom().set_long(CustomKeyTable[key], value);
  }
  int32_t stored(int key) {
    auto item = custom().lookup(CustomKeyTable[key]);
    return item && item->data() ? item->data()->long_value() : -12345;
  }

  // Opens the sheet on the definition, as CustomConfigure does, and lets the user act on it.
  int run_sheet(const std::function<void(CCustomsheet&)>& user) {
    win::push_user_script([user](win::Dialog& d) { user(static_cast<CCustomsheet&>(d)); });
    LoadCustomSettings(definition.get());
    CCustomsheet sheet(u"Custom Properties", nullptr, 0);
    sheet.flags |= win::PSH_NOAPPLYNOW | win::PSH_HASHELP;
    return sheet.DoModal();
  }

  // Plays a job of one picture; true when it reached the plotter output.
  bool play_job() {
    make_device();
    begin();
    device->end_picture_all();
    return !io->bytes.empty();
  }
};

// A media source the database lists no media for gives an empty Media Type list. The stored
// medium and everything chosen for it stay as they were, whichever way the sheet ends, and the
// next job on a source that has media prints with them.
TEST_F(SheetThenJob, EmptyMediaTypeListKeepsTheStoredMedium) {
  struct Case {
    const char* what;
    const char16_t* source;
    bool vorn_id_capability;  // without it the load falls back to 0 for the medium
    std::function<void(CCustomsheet&)> user;
    int result;
  } cases[] = {
      {"P2, OK", u"P2", true, [](CCustomsheet& s) { win::user::click(s, 2000); }, win::IDOK},
      {"P3, Esc", u"P3", true, [](CCustomsheet& s) { win::user::escape(s); }, win::IDCANCEL},
      {"P2, Defaults then OK", u"P2", true,
       [](CCustomsheet& s) {
         win::user::click(s.main, 136);
         win::user::click(s, 2000);
       },
       win::IDOK},
      {"P2, no capability entry for VornID", u"P2", false, [](CCustomsheet& s) { win::user::click(s, 2000); },
       win::IDOK},
  };
  const int kept[] = {kKeyPaperKind,   kKeyVornId,       kKeyPriorityPicture,
                      kKeyVornOptMode, kKeyPrintQuality, kKeyVornPrintMethod,
                      kKeyVornRes,     kKeyColorMode,    kKeySelectedColor};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    boxes.clear();
    store(kKeyPaperKind, 3);  // the medium's line on the source it was chosen for
    if (!c.vorn_id_capability) {
      auto caps = new HT_Custom_Items;
      for (int k = 1; k < kCustomKeyCount; ++k)
        if (k != kKeyVornId) caps->set_long(CustomKeyTable[k], 0);
      definition->get_plotter_capabilities()->set_custom_capabilities(caps);
    }
    int32_t before[kCustomKeyCount];
    for (int k = 1; k < kCustomKeyCount; ++k) before[k] = stored(k);
    media().set_media_source_name(c.source);

    bool page_open = false;
    const int result = run_sheet([&](CCustomsheet& s) {
      page_open = !s.ended();
      EXPECT_TRUE(s.main.item(1007).lines.empty());
      EXPECT_FALSE(s.main.item(141).enabled);
      c.user(s);
    });
    EXPECT_TRUE(page_open);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
    for (int key : kept) EXPECT_EQ(stored(key), before[key]) << win::utf16_to_utf8(CustomKeyTable[key]);

    media().set_media_source_name(u"P0");
    EXPECT_TRUE(play_job());
    EXPECT_EQ(g_job_settings.vorn_id, 1);
    EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
  }
}

// A medium whose priority entries are neither "Image" nor "Line Drawing/Text", chosen on the
// sheet or stored before it: the page shows no priority and no quality, and the job refuses the
// medium as one it cannot print on, not with the text that asks for the driver to be installed
// again (nothing is wrong with the installation).
TEST_F(SheetThenJob, MediumWithoutAPriorityIsRefusedAsUnprintable) {
  const std::u16string cannot_print =
      u"Printing cannot be performed on the specified paper with the current selections for resolution and "
      u"the number of colors. Change the resolution or the number of colors. ";
  // Alpha (line 0, id 1) prints Line Drawing/Text; Gamma (line 1, id 2) has one entry of
  // priority 1, with modes at 600 dpi.
  constexpr ui_test::Priority kNeither{1, 0x1 | 0x8 | 0x2 | 0x10, 2, 2, 2, 2, 0x100};
  const std::vector<ui_test::Medium> database = {{1, 3, 0x100, 0, "Alpha", {ui_test::kLine600}},
                                                 {2, 3, 0x100, 0, "Gamma", {kNeither}}};
  struct Case {
    const char* what;
    int32_t line, id;  // the medium stored before the sheet
    std::function<void(CCustomsheet&)> user;
  } cases[] = {
      {"chosen, OK", 0, 1,
       [](CCustomsheet& s) {
         win::user::choose(s.main, 1007, 1);
         win::user::click(s, 2000);
       }},
      {"stored, Esc", 1, 2, [](CCustomsheet& s) { win::user::escape(s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    boxes.clear();
    fixture::TempDir folder;  // inside this case's temporary folder, which TearDown removes
    std::filesystem::create_directories(folder.path() / "drivers" / "3");
    fixture::write(folder.path() / "drivers" / "3" / "QDWZ54AM.VRN",
                   vrnbuild::write_database(ui_test::make_database(database)));
    win::set_printer_driver_directory(folder.path() / "drivers");
    store(kKeyPaperKind, c.line);
    store(kKeyVornId, c.id);

    run_sheet([&](CCustomsheet& s) {
      EXPECT_EQ(s.main.item(1007).lines.size(), 2u);
      c.user(s);
    });
    EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
    EXPECT_EQ(stored(kKeyVornId), 2);
    EXPECT_EQ(stored(kKeyPriorityPicture), 0);
    EXPECT_EQ(stored(kKeyVornOptMode), 0);
    EXPECT_EQ(stored(kKeyVornPrintMethod), 0);
    EXPECT_EQ(stored(kKeyVornRes), 0);

    boxes.clear();
    EXPECT_FALSE(play_job());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(win::utf16_to_utf8(boxes[0].text), win::utf16_to_utf8(cannot_print));
    EXPECT_EQ(boxes[0].caption, u"Illegal print setting");
  }
}

// The sample configuration: a colour entry, and no value of the configuration's own. The sheet
// sees the colour device the job prints on, so a brightness chosen there is the job's.
TEST_F(SheetThenJob, BrightnessChosenOnTheSheetIsTheJobs) {
  config().get_res_color_mem_configuration()->set_value(0);
  config().get_res_color_mem_configuration()->current_entry()->set_color_code(4);
  const int result = run_sheet([](CCustomsheet& s) {
    win::user::slide(s.main, 145, 4);
    win::user::click(s, 2000);
  });
  EXPECT_EQ(result, win::IDOK);
  EXPECT_EQ(g_custom_settings.HostColorValue, 4);
  EXPECT_EQ(stored(kKeyCartrigeOpt), 4);
  ASSERT_TRUE(play_job());
  EXPECT_EQ(device->color_output, 1);
  EXPECT_EQ(g_job_settings.brightness_index, 4);
  EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
}

// ---- the sample database on the sheet -----------------------------------------------------

std::vector<std::u16string> lines(const win::Control& list) {
  std::vector<std::u16string> out;
  for (const win::ListLine& l : list.lines) out.push_back(l.text);
  return out;
}

// The sample database offers every colour mode: Line Drawing/Text gives Color and Color (CAD) on
// a colour device, Image gives Color; Monochrome and Monochrome (BK ink) come with either on a
// monochrome device. Every offered medium fills the list, and the mode chosen is the next job's.
TEST_F(SheetThenJob, SampleDatabaseOffersEveryColourMode) {
  const std::u16string color = ui_text(ui_id::kColorModes), cad = ui_text(ui_id::kColorModes + 1),
                       mono = ui_text(ui_id::kColorModes + 2), black = ui_text(ui_id::kColorModes + 3);
  struct Case {
    int colour;  // the host's colour value: 4 colour, 0 monochrome
    std::vector<std::u16string> image, line;
    std::vector<int32_t> line_data;
  } cases[] = {{4, {color}, {color, cad}, {0, 1}}, {0, {mono, black}, {mono, black}, {1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    TearDown();
    SetUp();
    config().get_res_color_mem_configuration()->current_entry()->set_color_code(c.colour);
    store(kKeyCartrigeOpt, c.colour);
    const int result = run_sheet([&](CCustomsheet& s) {
      const win::Control& modes = s.main.item(143);
      const int media = static_cast<int>(s.main.item(1007).lines.size());
      EXPECT_EQ(media, 14);
      for (int m = 0; m < media; ++m) {
        win::user::choose(s.main, 1007, m);
        EXPECT_EQ(lines(s.main.item(141)).size(), 2u) << m;
        EXPECT_EQ(lines(modes), c.line) << m;
        EXPECT_TRUE(modes.enabled) << m;
        win::user::choose(s.main, 141, 0);  // Image
        EXPECT_EQ(lines(modes), c.image) << m;
        win::user::choose(s.main, 141, 1);
      }
      win::user::choose(s.main, 1007, 0);
      for (int k = 0; k < 2; ++k) EXPECT_EQ(modes.GetItemData(k), c.line_data[k]);
      win::user::choose(s.main, 143, 1);  // Color (CAD), or Monochrome (BK ink)
      win::user::click(s, 2000);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(stored(kKeyColorMode), 1);
    EXPECT_EQ(stored(c.colour > 0 ? kKeySelectedColor : kKeySelectedMono), c.line_data[1]);
    EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
    ASSERT_TRUE(play_job());
    EXPECT_EQ(device->color_output, c.colour > 0 ? 1 : 0);
    EXPECT_EQ(c.colour > 0 ? g_job_settings.selected_color : g_job_settings.selected_mono, c.line_data[1]);
  }
}

// The paper detailed settings file every offered medium of the sample under its category, by
// its media-type code: each category that has media shows them (no media-type code leads to
// "Other"), and a medium chosen there is the next job's.
TEST_F(SheetThenJob, SampleDatabaseFilesEachMediumUnderItsCategory) {
  // Category, and the media ids under it in the Media Type list's order.
  const std::vector<std::pair<int, std::vector<int>>> want = {
      {0, {1, 2, 13}}, {1, {3, 4}}, {2, {5, 6}}, {3, {15}}, {4, {11}}, {5, {7, 8, 9}}, {6, {10}}, {8, {12}}};
  int fine_art = -1;  // its tree item
  const int result = run_sheet([&](CCustomsheet& s) {
    const win::Control& media = s.main.item(1007);
    ASSERT_EQ(media.lines.size(), 14u);
    win::push_user_script([&](win::Dialog& d) {
      const std::vector<win::TreeItem>& tree = d.item(1080).tree;
      ASSERT_EQ(tree.size(), 1 + want.size() + 14);
      EXPECT_EQ(tree[0].text, ui_text(ui_id::kTreeRoot));
      size_t at = 1;
      for (const auto& [category, ids] : want) {
        SCOPED_TRACE(category);
        const size_t heading = at++;
        EXPECT_EQ(tree[heading].text, ui_text(ui_id::kCategories + category));
        EXPECT_EQ(tree[heading].parent, 0);
        EXPECT_EQ(tree[heading].data, -1);
        for (int id : ids) {
          ASSERT_LT(at, tree.size());
          EXPECT_EQ(tree[at].parent, static_cast<int>(heading));
          const int line = static_cast<int>(tree[at].data);
          EXPECT_EQ(media.GetItemData(line), id);
          EXPECT_EQ(tree[at].text, media.lines[line].text);
          if (id == 15) fine_art = static_cast<int>(at);
          ++at;
        }
      }
      win::user::choose_tree(d, 1080, fine_art);
      win::user::click(d, 1);
    });
    win::user::click(s.main, 1037);
    win::user::choose(s.main, 143, 1);  // Color (CAD)
    win::user::click(s, 2000);
  });
  EXPECT_EQ(result, win::IDOK);
  ASSERT_GT(fine_art, 0);
  EXPECT_EQ(stored(kKeyVornId), 15);
  EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
  ASSERT_TRUE(play_job());
  EXPECT_EQ(g_job_settings.vorn_id, 15);
  EXPECT_EQ(g_job_settings.selected_color, 1);
  EXPECT_EQ(g_job_settings.media_value_a, 52);  // the art paper's media-type code
}

// ---- stored settings outside their ranges, the model and the copies -----------------------

// What the printer receives of the settings: the output method (job information item 0x00F0, 2
// print, 3 save), the mail box (item 0x0130), the colour code (sub-item 0x401D) and the copies
// (attribute 2007; absent for 0).
struct SentSettings {
  int output_method = -1;
  int mail_box = -1;
  int colour_code = -1;
  int copies = 0;
};

SentSettings sent_settings(const std::string& job) {
  SentSettings out;
  std::string error;
  auto packets = jtra_test::read_packets(jtra_test::Bytes(job.begin(), job.end()), &error);
  EXPECT_TRUE(packets.has_value()) << error;
  if (!packets) return out;
  for (const jtra_test::Packet& p : *packets) {
    const jtra_test::Bytes& b = p.payload;
    if (p.command == 107) {
      for (std::size_t at = 2; at + 4 <= b.size(); at += 4 + (b[at + 2] << 8 | b[at + 3])) {
        const int id = b[at] << 8 | b[at + 1];
        if (id == 0x00F0 && at + 4 < b.size()) out.output_method = b[at + 4];
        if (id == 0x0130 && at + 14 < b.size()) out.mail_box = b[at + 11] << 8 | b[at + 12];
      }
    } else if (p.command == 29 && b.size() >= 7 && b[4] == 0x40 && b[5] == 0x1D) {
      out.colour_code = b[6];
    } else if (p.command == 18 && b.size() >= 4 && b[0] == 0x07 && b[1] == 0xD7) {
      out.copies = b[2] << 8 | b[3];
    }
  }
  return out;
}

// A stored value outside its key's range is read by the sheet and by the device as the same
// value: the key's default. Each key is stored alone, so a value read into another key's field
// shows too.
TEST_F(SheetThenJob, StoredValuesAreReadAlikeBySheetAndDevice) {
  const std::map<int, int32_t HPGL2_Job_Settings::*> device_field = {
      {kKeySelectedColor, &HPGL2_Job_Settings::selected_color},
      {kKeySelectedMono, &HPGL2_Job_Settings::selected_mono},
      {kKeyStrongColor, &HPGL2_Job_Settings::strong_color},
      {kKeyStrongCad, &HPGL2_Job_Settings::strong_cad},
      {kKeyPrintEco, &HPGL2_Job_Settings::print_eco},
      {kKeyProfile, &HPGL2_Job_Settings::profile},
      {kKeyColorMatch, &HPGL2_Job_Settings::color_match},
      {kKeyBrightColor, &HPGL2_Job_Settings::bright_color},
      {kKeyBrightCad, &HPGL2_Job_Settings::bright_cad},
      {kKeyBrightMono, &HPGL2_Job_Settings::bright_mono},
      {kKeyBrightBkink, &HPGL2_Job_Settings::bright_bkink},
      {kKeyPaperHeadEdge, &HPGL2_Job_Settings::paper_head_edge},
      {kKeyDryScan, &HPGL2_Job_Settings::dry_scan},
      {kKeyDryPage, &HPGL2_Job_Settings::dry_page},
      {kKeySaftyLead, &HPGL2_Job_Settings::safty_lead},
      {kKeyCutSpeed, &HPGL2_Job_Settings::cut_speed},
      {kKeyBoxMode, &HPGL2_Job_Settings::box_mode},
      {kKeyBoxId, &HPGL2_Job_Settings::box_id},
      {kKeySavePrint, &HPGL2_Job_Settings::save_print},
  };
  make_device();
  for (const ui_test::KeyRange& r : ui_test::key_ranges()) {
    const std::string name = win::utf16_to_utf8(CustomKeyTable[r.key]);
    std::vector<int32_t> stored_values = r.allowed;
    const int32_t high = r.allowed.back();
    for (int32_t v : {-1, high + 1, 7, INT_MIN, INT_MAX}) stored_values.push_back(v);
    if (r.key == kKeyBoxMode) stored_values.push_back(1);  // between print and save: neither
    for (int32_t v : stored_values) {
      // Every other key at a value it allows that is not its default, so a mix-up shows.
      for (const ui_test::KeyRange& other : ui_test::key_ranges())
        store(other.key, other.allowed[other.allowed[0] == other.fallback ? 1 : 0]);
      store(r.key, v);
      const int32_t expected = ui_test::held(r.key, v);
      LoadCustomSettings(definition.get());
      device->attach_definition_copy(*definition);
      EXPECT_EQ(*g_custom_settings.field(r.key), expected) << name << " " << v;
      EXPECT_EQ(g_job_settings.*device_field.at(r.key), expected) << name << " " << v;
    }
  }
}

// The settings the issue found shown one way and printed another: a save mode past 2, a mail box
// and a profile at the ends of the integers, a brightness below the slider. The sheet shows what
// the job then sends.
TEST_F(SheetThenJob, OutOfRangeSettingsShowAsTheyPrint) {
  store(kKeyBoxMode, 7);
  store(kKeyBoxId, INT_MIN);
  store(kKeyProfile, INT_MAX);
  store(kKeyBrightCad, -4);
  store(kKeyColorMode, 1);  // Color (CAD), the second line with Line Drawing/Text
  store(kKeySelectedColor, 1);
  const int result = run_sheet([](CCustomsheet& s) {
    EXPECT_EQ(s.main.item(143).GetCurSel(), 1);
    EXPECT_EQ(s.main.item(145).position, 2);
    win::push_user_script([](win::Dialog& d) {
      EXPECT_EQ(d.item(1075).check, 1);  // Print
      EXPECT_EQ(d.item(1077).check, 0);
      EXPECT_FALSE(d.item(1006).enabled);
      EXPECT_EQ(d.item(1006).GetCurSel(), win::CB_ERR);  // no mail box chosen
      win::user::click(d, 2);
    });
    win::user::click(s.main, 137);
    win::push_user_script([](win::Dialog& d) {
      EXPECT_EQ(d.item(1006).GetCurSel(), 0);  // "Color (CAD) 1"
      win::user::click(d, 2);
    });
    ASSERT_TRUE(s.main.item(140).enabled);
    win::user::click(s.main, 140);
    win::user::click(s, 2001);  // Cancel: the stored values stay as they are
  });
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_EQ(win::pending_user_scripts(), 0u);
  EXPECT_EQ(stored(kKeyProfile), INT_MAX);

  ASSERT_TRUE(play_job());
  const SentSettings sent = sent_settings(io->bytes);
  EXPECT_EQ(sent.output_method, 2);  // print
  EXPECT_EQ(sent.mail_box, 256);     // the print mode's box value
  EXPECT_EQ(sent.colour_code, 3);    // Color (CAD), profile 0
  EXPECT_EQ(g_job_settings.brightness_index, 2);
  EXPECT_TRUE(boxes.empty()) << "a box: " << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
}

// A Device_ID that names no model: the sheet does not open on it and no job is written, each
// with a message that names the value.
TEST_F(SheetThenJob, UnknownModelIsRefusedByBothNamingIt) {
  const std::pair<int32_t, std::u16string> cases[] = {
      {1,
       u"Device_ID 1 in the plotter configuration names no printer model of the Vastaline Printer Driver. "
       u"Set it "
       u"to 0 for the ZTX540."},
      {9,
       u"Device_ID 9 in the plotter configuration names no printer model of the Vastaline Printer Driver. "
       u"Set it "
       u"to 0 for the ZTX540."},
  };
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(id);
    TearDown();
    SetUp();
    boxes.clear();
    store(kKeyDeviceId, id);
    int ran = 0;
    EXPECT_EQ(run_sheet([&](CCustomsheet&) { ++ran; }), win::IDCANCEL);
    EXPECT_EQ(ran, 0);  // ended before the user saw it
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, ztx::build().warning_caption);
    EXPECT_EQ(stored(kKeyVornId), 1);
    win::clear_user_scripts();

    boxes.clear();
    EXPECT_FALSE(play_job());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
  }
}

// The host's copies as a job carries them: at least one, at most what the record's signed
// 16-bit count holds, never wrapped.
TEST_F(SheetThenJob, HostCopiesAreHeldToWhatAJobCarries) {
  const std::pair<int, int> cases[] = {{3, 3},         {1, 1},         {0, 1},         {-1, 1},
                                       {32767, 32767}, {32768, 32767}, {70000, 32767}, {INT_MIN, 1}};
  for (auto [asked, sent] : cases) {
    media().set_copies(asked);
    io->bytes.clear();
    delete device;
    device = nullptr;
    ASSERT_TRUE(play_job()) << asked;
    EXPECT_EQ(g_job_settings.copies, sent) << asked;
    EXPECT_EQ(sent_settings(io->bytes).copies, sent) << asked;
  }
}

}  // namespace
