// The Main page's dialogs: each edits working copies that reach the settings only on OK.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using ui_test::texts;
using ui_test::UiFixture;

// Drives the output method, colour profile and paper detail dialogs and checks what reaches the
// settings. Most tests queue a user script, then click a button of the Main page; the click opens
// the dialog, the script plays the user, and g_custom_settings is checked once the click returns.
// The script must therefore be queued before the click. Other tests fill the global working copies
// by hand and call OnInitDialog directly, to look at the opening state without a modal run.
// Settings and copies are globals, so a test sets the values it depends on or takes those of
// SetUp.
class Dialogs : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    add_all_items(0);
    auto items = definition->get_plotter_configuration()->get_custom_configuration();
    // Zeroes the keys from index 1 on, leaving entry 0 as it is. The values below must come after
    // this loop or it would clear them; tests count on them, such as DryPage 4 staying 4 after a
    // Cancel.
    for (int k = 1; k < kCustomKeyCount; ++k) items->set_long(CustomKeyTable[k], 0);
    items->set_long(u"VornID", 1);
    items->set_long(u"VornOptMode", 2);
    items->set_long(u"PriorityPicture", 1);
    items->set_long(u"CartrigeOpt", 4);
    items->set_long(u"BoxID", 3);
    items->set_long(u"Profile", 2);
    items->set_long(u"DryPage", 4);
    // The configuration has to be complete before it is loaded, and the settings loaded before the
    // page fills its controls.
    LoadCustomSettings(definition.get());
    page.OnInitDialog();
  }
  CPropSetting page;
};

TEST_F(Dialogs, OutputMethodTakesItsCopiesOnlyOnOk) {
  struct Case {
    const char* what;
    std::function<void(win::Dialog&)> script;
    int32_t mode, id, save;
  } cases[] = {
      {"save in box 7, OK",
       [](win::Dialog& d) {
         win::user::click(d, 1077);
         win::user::choose(d, 1006, 6);
         win::user::click(d, 1);
       },
       2, 7, 0},
      {"same, Cancel",
       [](win::Dialog& d) {
         win::user::click(d, 1077);
         win::user::choose(d, 1006, 6);
         win::user::click(d, 2);
       },
       0, 3, 0},
      {"same, closed", [](win::Dialog& d) { win::user::click(d, 1077); }, 0, 3, 0},
      {"defaults, OK",
       [](win::Dialog& d) {
         win::user::click(d, 136);
         win::user::click(d, 1);
       },
       0, 1, 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, because the OK cases write to these globals and the next case would
    // start from their result.
    g_custom_settings.BoxMode = 0, g_custom_settings.BoxID = 3, g_custom_settings.SavePrint = 0;
    win::push_user_script(c.script);
    win::user::click(page, 137);
    EXPECT_EQ(g_custom_settings.BoxMode, c.mode) << c.what;
    EXPECT_EQ(g_custom_settings.BoxID, c.id) << c.what;
    EXPECT_EQ(g_custom_settings.SavePrint, c.save) << c.what;
  }
}

TEST_F(Dialogs, OutputMethodOpensAsTheCopiesSay) {
  struct Case {
    int32_t mode, id;
    int print, save;
    bool mail_box;
    int inbox;
  } cases[] = {{2, 5, 0, 1, true, 4},
               {0, 1, 1, 0, false, 0},
               {1, 9, 0, 0, false, 8},
               {0, 0, 1, 0, false, -1},
               {0, 10, 1, 0, false, -1}};
  for (const Case& c : cases) {
    BoxModeCopy = c.mode, BoxIDCopy = c.id, SavePrintCopy = 0;
    CHdd dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.item(1075).check, c.print);
    EXPECT_EQ(dialog.item(1077).check, c.save);
    for (int id : {1078, 1079, 1080, 1081, 1006}) EXPECT_EQ(dialog.item(id).enabled, c.mail_box) << id;
    EXPECT_EQ(dialog.item(1006).GetCurSel(), c.inbox);
    EXPECT_EQ(dialog.item(1081).text, u"(Current Drawing Name)");
    EXPECT_FALSE(dialog.item(1001).visible);
  }
}

// The three scripts are queued together and used up in order, one for each click on 140. Profile
// goes from 2 to 2 on Cancel, to 4 on OK, and stays 4 when "Defaults" is followed by Escape.
TEST_F(Dialogs, ColourCompatibility) {
  win::push_user_script([](win::Dialog& d) {
    EXPECT_EQ(d.item(1006).GetCurSel(), 2);
    EXPECT_EQ(d.item(1006).lines.size(), 6u);
    EXPECT_EQ(d.item(1006).lines[5].text, u"Color (CAD) 6");
    win::user::choose(d, 1006, 4);
    win::user::click(d, 2);
  });
  win::push_user_script([](win::Dialog& d) {
    win::user::choose(d, 1006, 4);
    win::user::click(d, 1);
  });
  win::push_user_script([](win::Dialog& d) {
    EXPECT_EQ(d.item(1006).GetCurSel(), 4);
    win::user::click(d, 136);
    EXPECT_EQ(d.item(1006).GetCurSel(), 0);
    win::user::escape(d);
  });
  // Enabled by hand, so that the clicks do not depend on the state the page gave this button.
  page.item(140).enabled = true;
  win::user::click(page, 140);
  EXPECT_EQ(g_custom_settings.Profile, 2);
  win::user::click(page, 140);
  EXPECT_EQ(g_custom_settings.Profile, 4);
  win::user::click(page, 140);
  EXPECT_EQ(g_custom_settings.Profile, 4);  // "Defaults" counts only with OK
  // A stored profile outside the list opens with no line selected.
  ProfileCopy = 9;
  Cprofile dialog;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.item(1006).GetCurSel(), -1);
}

// Paper_Kind 1 is the second medium, Beta, which is tree item 4 because the root and the
// categories are items too. The copies are set to distinct values, so a list wired to the wrong
// copy would show.
TEST_F(Dialogs, PaperDetailsTreeAndLists) {
  g_custom_settings.Paper_Kind = 1;
  PaperHeadEdgeCopy = 0, DryPageCopy = 4, DryScanCopy = 6, SaftyLeadCopy = 2, CutSpeedCopy = 3;
  CDlgDetailSetting dialog;
  dialog.OnInitDialog();
  const win::Control& tree = dialog.item(1080);
  // Root, "Plain Paper" with Alpha, "Coated Paper" with Beta.
  ASSERT_EQ(tree.tree.size(), 5u);
  EXPECT_EQ(tree.tree[0].text, u"Media Type");
  EXPECT_EQ(tree.tree[1].text, u"Plain Paper");
  EXPECT_EQ(tree.tree[2].text, u"Alpha");
  EXPECT_EQ(tree.tree[3].text, u"Coated Paper");
  EXPECT_EQ(tree.tree[4].text, u"Beta");
  EXPECT_EQ(tree.tree[4].parent, 3);
  EXPECT_TRUE(tree.tree[3].bold && tree.tree[3].expanded);
  EXPECT_EQ(tree.caret, 4);  // the current medium
  EXPECT_EQ(dialog.tree_positions[10], 2);
  EXPECT_EQ(dialog.item(1008).lines.size(), 9u);
  EXPECT_EQ(dialog.item(1008).GetCurSel(), 4);
  // Seven lines make 6, the value put in DryScanCopy, the last valid index.
  EXPECT_EQ(dialog.item(1060).lines.size(), 7u);
  EXPECT_EQ(dialog.item(1061).lines[1].text, u"3mm");
  EXPECT_EQ(dialog.item(1053).GetCurSel(), 3);
  EXPECT_FALSE(dialog.item(1021).visible);

  win::user::click(dialog, 1035);  // Defaults: the first medium and "Printer Default" everywhere
  EXPECT_EQ(dialog.item(1080).caret, 2);
  EXPECT_EQ(ChosenMediaLine, 0);
  for (int id : {1008, 1060, 1061, 1053}) EXPECT_EQ(dialog.item(id).GetCurSel(), 0);
  // As the copies are not negative, a zero sum means that all five are zero.
  EXPECT_EQ(DryPageCopy + DryScanCopy + SaftyLeadCopy + CutSpeedCopy + PaperHeadEdgeCopy, 0);

  // The handler is static and needs no dialog. At the item stage the two flags decide between a
  // grey background and default drawing; at the control's own stage it must ask for item
  // notifications, without which the item stage would not be reached.
  const auto grey = CDlgDetailSetting::OnCustomdrawMediaTree(CDDS_ITEMPREPAINT, true, false);
  EXPECT_EQ(grey.result, CDRF_NEWFONT);
  EXPECT_EQ(grey.text_background, 0xC0C0C0);
  EXPECT_EQ(CDlgDetailSetting::OnCustomdrawMediaTree(CDDS_ITEMPREPAINT, true, true).result, CDRF_DODEFAULT);
  EXPECT_EQ(CDlgDetailSetting::OnCustomdrawMediaTree(CDDS_PREPAINT, false, false).result,
            CDRF_NOTIFYITEMDRAW);
}

// Four runs build on each other: the first two must leave the settings alone, so the third starts
// from Alpha with the values of SetUp, and the fourth starts from what the third stored.
TEST_F(Dialogs, PaperDetailsOkCancelAndMediaChange) {
  ASSERT_EQ(g_custom_settings.Paper_Kind, 0);
  // Cancel after changes: nothing changes.
  win::push_user_script([](win::Dialog& d) {
    win::user::choose(d, 1008, 8);
    win::user::choose_tree(d, 1080, 4);
    win::user::click(d, 2);
  });
  win::user::click(page, 1037);
  EXPECT_EQ(g_custom_settings.DryPage, 4);
  EXPECT_EQ(g_custom_settings.VornID, 1);
  // A category selected: OK ends with 0, which changes nothing either.
  win::push_user_script([](win::Dialog& d) {
    // Changed so that there is something to lose: CutSpeed must still be 0 afterwards, although OK
    // was clicked.
    win::user::choose(d, 1053, 2);
    win::user::choose_tree(d, 1080, 3);
    win::user::click(d, 1);
    EXPECT_EQ(d.end_code(), 0);
  });
  win::user::click(page, 1037);
  EXPECT_EQ(g_custom_settings.CutSpeed, 0);
  // Another medium and options, OK: the medium changes and the options survive the change.
  win::push_user_script([](win::Dialog& d) {
    win::user::choose(d, 1008, 8);
    win::user::choose(d, 1060, 2);
    win::user::choose(d, 1061, 1);
    win::user::choose(d, 1053, 3);
    win::user::choose_tree(d, 1080, 4);
    win::user::click(d, 1);
  });
  win::user::click(page, 1037);
  // A reference, not a snapshot, so the checks after the last run see the new values through it.
  const CustomSettingsState& s = g_custom_settings;
  EXPECT_EQ(s.Paper_Kind, 1);
  EXPECT_EQ(s.VornID, 2);
  EXPECT_EQ(s.VornOptMode, 2);
  EXPECT_EQ(page.item(1007).GetCurSel(), 1);
  EXPECT_EQ(s.DryPage, 8);
  EXPECT_EQ(s.DryScan, 2);
  EXPECT_EQ(s.SaftyLead, 1);
  EXPECT_EQ(s.CutSpeed, 3);
  // The same medium, options only.
  win::push_user_script([](win::Dialog& d) {
    win::user::choose(d, 1008, 1);
    win::user::click(d, 1);
  });
  win::user::click(page, 1037);
  EXPECT_EQ(s.DryPage, 1);
  // Left over from the run before: OK with one list changed keeps the other options.
  EXPECT_EQ(s.CutSpeed, 3);
}

// "Defaults" selects the tree's first medium (Alpha, item 2); only when that moves the selection
// does the medium change. With the selection already there, the Main page's medium (Beta) stays.
TEST_F(Dialogs, PaperDetailsDefaultsChangeTheMediumOnlyWhenTheSelectionMoves) {
  struct Case {
    const char* name;
    int picked;  // tree item the user selects before "Defaults"; -1 none
    int32_t paper_kind, vorn_id;
  };
  // Each case opens on Beta, item 4. Picking Alpha first leaves "Defaults" nothing to move, so
  // Beta stays (1, 2); from Beta or from category item 3 the selection moves to item 2 and the
  // medium becomes Alpha (0, 1).
  const Case cases[] = {{"first medium already selected", 2, 1, 2},
                        {"current medium selected", -1, 0, 1},
                        {"category selected", 3, 0, 1}};
  for (const Case& c : cases) {
    // Puts the page back on Beta, since a case may have left it on Alpha.
    win::user::choose(page, 1007, 1);
    ASSERT_EQ(g_custom_settings.Paper_Kind, 1);
    ASSERT_EQ(g_custom_settings.VornID, 2);
    win::push_user_script([&c](win::Dialog& d) {
      if (c.picked >= 0) win::user::choose_tree(d, 1080, c.picked);
      win::user::click(d, 1035);
      EXPECT_EQ(d.item(1080).caret, 2) << c.name;
      win::user::click(d, 1);
      // IDOK even when a category had been picked, because "Defaults" has moved the selection to a
      // medium; OK on a category would end with 0.
      EXPECT_EQ(d.end_code(), win::IDOK) << c.name;
    });
    win::user::click(page, 1037);
    EXPECT_EQ(g_custom_settings.Paper_Kind, c.paper_kind) << c.name;
    EXPECT_EQ(g_custom_settings.VornID, c.vorn_id) << c.name;
    EXPECT_EQ(page.item(1007).GetCurSel(), c.paper_kind) << c.name;
  }
}

// Control numbers belong to their dialog: 137 is Help here, but on the Main page it opens the
// output method dialog. From host 91 on the help is HTML and the topic gains the "html/" prefix.
TEST_F(Dialogs, HelpButtonsAskForTheBuildsHelp) {
  CHdd hdd;
  hdd.OnInitDialog();
  win::user::click(hdd, 137);
  Cprofile profile;
  profile.OnInitDialog();
  win::user::click(profile, 137);
  ASSERT_EQ(win::help_calls().size(), 2u);
  for (const win::HelpCall& call : win::help_calls()) {
    EXPECT_EQ(call.html, ztx::build().host >= 91);
    EXPECT_EQ(win::utf16_to_utf8(call.file), ztx::build().hints_help_file);
    EXPECT_EQ(call.topic, ztx::build().host >= 91 ? u"html/QDT010000100" : u"QDT010000100");
  }
  // Asking for help must leave the dialog open.
  EXPECT_FALSE(hdd.ended());
}

}  // namespace
