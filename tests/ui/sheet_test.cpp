// The custom-properties sheet: how each way of ending it writes the settings and what
// CustomConfigure answers; its own buttons; its key handling.
#include <gtest/gtest.h>

#include "hpgl2pldef.h"
#include "sample_folder.h"
#include "ui_fixture.h"

// Drives the custom-properties sheet through scripts that stand in for the user. A script is
// queued first, the settings are loaded from the definition into g_custom_settings, and the modal
// sheet then runs the script. What the sheet wrote is read back from the definition's
// configuration items, apart from the values the pages change in g_custom_settings. SheetClosed,
// ActivePage and the Mnemonic variables are globals shared with the sheet, so their values depend
// on what ran before.
int run_custom_properties_sheet(HT_HPGL2_Plotter_Definition& definition, void* window);

namespace {

using ui_test::UiFixture;

class Sheet : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    add_all_items(0);
    auto items = definition->get_plotter_configuration()->get_custom_configuration();
    // add_all_items(0) leaves each key holding its own index, so Device_ID, key 1, would be 1.
    // That names no printer model and the sheet would end before the script ran.
    for (int k = 1; k < kCustomKeyCount; ++k) items->set_long(CustomKeyTable[k], 0);
    items->set_long(u"VornID", 1);
    items->set_long(u"VornOptMode", 2);
    items->set_long(u"PriorityPicture", 1);
    // The load compares this with the host's colour value and resets ColorMode when the two
    // differ.
    items->set_long(u"CartrigeOpt", 4);
    items->set_long(u"BoxID", 3);
  }
  // Runs a sheet on the definition with the user's script; answers the sheet's result.
  int run(std::function<void(CCustomsheet&)> script) {
    // The script is captured by copy because a sheet that ends before the user sees it leaves the
    // entry queued after run has returned.
    win::push_user_script([script](win::Dialog& d) { script(static_cast<CCustomsheet&>(d)); });
    LoadCustomSettings(definition.get());
    CCustomsheet sheet(u"Custom Properties", nullptr, 0);
    sheet.flags |= win::PSH_NOAPPLYNOW | win::PSH_HASHELP;
    return sheet.DoModal();
  }
};

TEST_F(Sheet, EachEndAndWhatItWrites) {
  struct Case {
    const char* what;
    std::function<void(CCustomsheet&)> end;
    int result;
    // Whether the change reaches the configuration, which is separate from the result: Esc answers
    // IDCANCEL and still writes, and only the sheet's own Cancel discards.
    bool written;
  } cases[] = {
      {"own OK", [](CCustomsheet& s) { win::user::click(s, 2000); }, win::IDOK, true},
      {"own Cancel", [](CCustomsheet& s) { win::user::click(s, 2001); }, win::IDCANCEL, false},
      {"Esc", [](CCustomsheet& s) { win::user::escape(s); }, win::IDCANCEL, true},
      {"Esc on the page", [](CCustomsheet& s) { win::user::escape(s.main); }, win::IDCANCEL, true},
      {"hidden standard OK does nothing", [](CCustomsheet& s) { win::user::click(s, win::IDOK); },
       win::IDCANCEL, true},
  };
  for (const Case& c : cases) {
    // An earlier case may have written 9, which would hide a missing write or a wrong one in this
    // case.
    definition->get_plotter_configuration()->get_custom_configuration()->set_long(u"BoxID", 3);
    const int result = run([&c](CCustomsheet& s) {
      g_custom_settings.BoxID = 9;  // a change made on a page
      c.end(s);
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(configured(kKeyBoxId), c.written ? 9 : 3) << c.what;
    EXPECT_EQ(SheetClosed, 1) << c.what;
  }
}

TEST_F(Sheet, OkWritesOnceAndTheDestructionNothingMore) {
  int writes = 0;
  run([&](CCustomsheet& s) {
    win::user::click(s, 2000);
    EXPECT_EQ(configured(kKeyBoxId), 3);  // values as loaded
    // The model still holds 3, so a second write during destruction would put 3 back over this 42.
    definition->get_plotter_configuration()->get_custom_configuration()->set_long(u"BoxID", 42);
    ++writes;
  });
  EXPECT_EQ(configured(kKeyBoxId), 42);  // the destruction did not write again
  // The counter goes up once per run of the script, so 1 shows that the checks inside it were
  // reached.
  EXPECT_EQ(writes, 1);
}

TEST_F(Sheet, PageFailureEndsTheSheetWithCancelAndWritesBack) {
  int ran = 0;
  const int result = run([&](CCustomsheet& s) {
    ++ran;
    std::filesystem::remove(media_file());
    // Set before the choice below, because that choice ends the sheet and writes the settings
    // back.
    g_custom_settings.BoxID = 6;
    // Choosing another medium needs the media file, which was removed while the sheet was open.
    win::user::choose(s.main, 1007, 1);
  });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(configured(kKeyBoxId), 6);
  // Failing in the first fill: the sheet ends before the user sees it, the settings written.
  boxes.clear();
  SheetClosed = 1;
  int ran_again = 0;
  // The media file is still missing, so this sheet already fails while its page is first filled,
  // and its script stays in the queue.
  EXPECT_EQ(run([&](CCustomsheet&) { ++ran_again; }), win::IDCANCEL);
  EXPECT_EQ(ran_again, 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(win::pending_user_scripts(), 1u);
}

TEST_F(Sheet, OwnButtonsTakeThePlacesOfTheStandardOnes) {
  run([](CCustomsheet& s) {
    for (auto [own, standard] : {std::pair{2000, win::IDOK}, {2001, win::IDCANCEL}, {2002, win::IDHELP}}) {
      EXPECT_FALSE(s.item(standard).visible);
      EXPECT_TRUE(s.item(standard).enabled);
      EXPECT_TRUE(s.item(own).visible);
      EXPECT_EQ(s.item(own).rect, s.item(standard).rect);
      EXPECT_EQ(s.item(own).font, s.item(win::IDOK).font);
    }
    // The captions of the builds checked here; the others carry their own.
    if (ztx::build().language == 'E') {
      EXPECT_EQ(s.item(2000).text, u"OK");
      EXPECT_EQ(s.item(2001).text, u"Cancel");
      EXPECT_EQ(s.item(2002).text, u"&Help");
    } else if (ztx::build().language == 'S') {
      EXPECT_EQ(s.item(2000).text, u"Aceptar");
      EXPECT_EQ(s.item(2001).text, u"Cancelar");
      EXPECT_EQ(s.item(2002).text, u"A&yuda");
    }
    EXPECT_EQ(s.focus(), 2000);
    EXPECT_FALSE(s.has_item(win::ID_APPLY_NOW));
    EXPECT_EQ(s.page(0), &s.main);
    EXPECT_EQ(s.page(1), &s.support);
    EXPECT_EQ(ActivePage, 1);
    EXPECT_EQ(SheetClosed, 0);
    win::user::click(s, 2002);
    EXPECT_FALSE(s.ended());
    ASSERT_EQ(win::help_calls().size(), 1u);
    // The topic has an html/ prefix from host 91 on.
    EXPECT_EQ(win::help_calls()[0].topic, ztx::build().host >= 91 ? u"html/QDT010000100" : u"QDT010000100");
    win::user::click(s, 2001);
  });
}

TEST_F(Sheet, MnemonicsAreCaughtOnlyOnTheSupportPage) {
  run([](CCustomsheet& s) {
    MnemonicKey1 = 'S', MnemonicKey2 = 'M';
    win::set_key_down(win::VK_MENU, true);
    win::set_key_down('S', true);
    s.PreTranslateMessage(win::WM_SYSKEYDOWN, 'S');
    // The key state and the message are the same as in the next call; only ActivePage differs.
    EXPECT_EQ(MnemonicHit, 0);  // Main page active
    ActivePage = 2;
    s.PreTranslateMessage(win::WM_SYSKEYDOWN, 'S');
    EXPECT_EQ(MnemonicHit, 1);
    win::set_key_down('M', true);
    s.PreTranslateMessage(win::WM_SYSKEYDOWN, 'M');
    // S is still held down here, yet the hit is 2, for the second mnemonic key.
    EXPECT_EQ(MnemonicHit, 2);
    win::clear_keyboard();
    win::user::click(s, 2001);
  });
}

class CustomConfigure : public UiFixture {};

TEST_F(CustomConfigure, AnswersTrueOnlyForOk) {
  // The sample files must be in place before the definition is constructed; the paths are then
  // changed for the pages.
  use_sample_driver_files();
  HT_Smart_Pointer<HT_HPGL2_Plotter_Definition> real(new HT_HPGL2_Plotter_Definition(new HT_Error_Handler));
  win::set_module_file_name(std::nullopt);
  // The pages read this test's media file, whose media carry the paper-source bits.
  win::set_printer_driver_directory(dir.path() / "drivers");
  boxes.clear();
  auto caps = real->get_plotter_capabilities()->get_custom_capabilities();
  auto items = real->get_plotter_configuration()->get_custom_configuration();
  // SavePrint needs both a capability entry and an item: without the entry the load takes the
  // fallback, and without the item nothing is written.
  caps->set_long(u"SavePrint", 0);
  items->set_long(u"SavePrint", 0);
  const std::pair<int, bool> cases[] = {{2000, true}, {2001, false}};
  for (auto [button, answer] : cases) {
    win::push_user_script([button](win::Dialog& d) {
      // The button's id doubles as the value, so the stored number tells which run wrote it.
      g_custom_settings.SavePrint = button;
      win::user::click(d, button);
    });
    EXPECT_EQ(real->CustomConfigure(nullptr), answer) << button;
  }
  // OK stored 2000 in the first run; Cancel in the second dropped 2001.
  EXPECT_EQ(items->lookup(u"SavePrint")->data()->long_value(), 2000);
  EXPECT_EQ(g_custom_settings.Definition.get(), real.get());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
