// The custom-properties sheet and the jobs that follow it: what a sheet leaves in the plotter
// configuration is what the next job prints with, on the sample printer-driver folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app.h"
#include "job_fixture.h"
#include "pages.h"
#include "settings_model.h"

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

}  // namespace
