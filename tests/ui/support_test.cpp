// The Support page: the web-page request handed to the web-page library in the host program's
// "drv" folder, and the library or its entry missing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ui_fixture.h"

namespace {

using ui_test::build_bin;
using ui_test::UiFixture;

struct Request {
  char model[64];
  int32_t page_kind, language_id;
  uint32_t owner;
};

class Support : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The stand-in library stays loaded through this handle, so what it recorded survives the
    // page's FreeLibrary.
    helper = dlopen((build_bin() / "drv" / "qdwiwebi.dll").c_str(), RTLD_NOW);
    ASSERT_NE(helper, nullptr);
    last = reinterpret_cast<int (*)(void*)>(dlsym(helper, "qdwiwebi_last_request"));
    ASSERT_NE(last, nullptr);
    win::set_main_program_file_name(build_bin() / "ztxplot");
    LoadCustomSettings(definition.get());
  }
  void TearDown() override {
    dlclose(helper);
    UiFixture::TearDown();
  }
  void* helper = nullptr;
  int (*last)(void*) = nullptr;
};

TEST_F(Support, ButtonsSendTheRequest) {
  CPropSupport page;
  page.OnInitDialog();
  page.OnSetActive();
  EXPECT_EQ(ActivePage, 2);
  const int before = last(nullptr);
  win::user::click(page, 137);
  Request r{};
  ASSERT_EQ(last(&r), before + 1);
  EXPECT_STREQ(r.model, "ZTX540");
  EXPECT_EQ(r.page_kind, 2);
  EXPECT_EQ(r.language_id, ztx::build().web_language_id);
  EXPECT_EQ(r.owner, page.hwnd());
  win::user::click(page, 136);
  ASSERT_EQ(last(&r), before + 2);
  EXPECT_EQ(r.page_kind, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(std::u16string(HelperFolder), win::utf8_to_utf16((build_bin() / "drv").string() + "/"));
}

TEST_F(Support, LanguageValuesOfTheEnglishBuild) {
  if (ztx::build().language != 'E') GTEST_SKIP() << "English build values";
  EXPECT_EQ(ztx::build().web_language_id, 2);
  EXPECT_EQ(ztx::build().mnemonic_key1, 'S');
  EXPECT_EQ(ztx::build().mnemonic_key2, 'M');
}

TEST_F(Support, KeysOpenThePages) {
  CCustomsheet sheet(u"Custom Properties", nullptr, 0);
  win::push_user_script([&](win::Dialog&) {
    sheet.SetActivePage(1);
    Request r{};
    const int before = last(nullptr);
    win::user::key(sheet, ztx::build().mnemonic_key1, true);  // Alt + first key: support page
    ASSERT_EQ(last(&r), before + 1);
    EXPECT_EQ(r.page_kind, 1);
    win::user::key(sheet, ztx::build().mnemonic_key2, true);
    ASSERT_EQ(last(&r), before + 2);
    EXPECT_EQ(r.page_kind, 2);
    // Enter opens the page of the button that last drew its focus rectangle.
    sheet.support.OnDrawItem({137, false, true, false});
    EXPECT_EQ(FocusedButton, 2);
    win::user::key(sheet, win::VK_RETURN, false);
    ASSERT_EQ(last(&r), before + 3);
    EXPECT_EQ(r.page_kind, 2);
    sheet.support.OnDrawItem({137, false, false, true});
    EXPECT_EQ(FocusedButton, 0);
    win::user::key(sheet, win::VK_RETURN, false);
    EXPECT_EQ(last(nullptr), before + 3);
    // A mnemonic caught by the sheet opens the page when the button draws its focus.
    MnemonicHit = 1;
    sheet.support.OnDrawItem({136, false, true, false});
    ASSERT_EQ(last(&r), before + 4);
    EXPECT_EQ(r.page_kind, 1);
    EXPECT_EQ(MnemonicHit, 0);
    EXPECT_EQ(sheet.support.drawn[0].bitmap, 146);
    EXPECT_EQ(sheet.support.drawn[0].transparent, 0xC5C5C5u);
    win::user::click(sheet, 2001);
  });
  LoadCustomSettings(definition.get());
  sheet.DoModal();
}

TEST_F(Support, MissingLibraryOrEntry) {
  fixture::TempDir program;
  win::set_main_program_file_name(program.path() / "host");
  CPropSupport page;
  page.OnInitDialog();
  win::user::click(page, 136);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"DLL not found: qdwiwebi.dll");
  EXPECT_EQ(boxes[0].caption, u"");
  EXPECT_EQ(boxes[0].type, win::MB_OK);
  // A library without Web_ShowPage under the helper's name.
  std::filesystem::create_directories(program.path() / "drv");
  std::filesystem::copy_file(ui_test::kPlainLibrary, program.path() / "drv" / "qdwiwebi.dll");
  win::user::click(page, 137);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"Function not found: Web_ShowPage");
  EXPECT_FALSE(page.ended());
}

}  // namespace
