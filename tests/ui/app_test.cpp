// The application object: the resource library beside the driver, and the box when it is
// missing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ui_fixture.h"
#include "ui_strings.h"

namespace {

using ui_test::build_bin;

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
  }
  void TearDown() override {
    theApp.ExitInstance();
    win::set_module_file_name(std::nullopt);
    win::set_message_box_recorder(nullptr);
  }
  std::vector<win::MessageBoxRecord> boxes;
};

TEST_F(App, LoadsTheLibraryNamedAfterTheDriver) {
  if (!ztx::build().resource_library) GTEST_SKIP() << "this build loads no resource library";
  fixture::TempDir dir;
  std::filesystem::copy_file(build_bin() / ("lib" + std::string(ztx::build().deliverable) + "Res.so"),
                             dir.path() / "abcRes.so");
  win::set_module_file_name(dir.path() / "abc.hdi");
  ASSERT_TRUE(theApp.InitInstance());
  EXPECT_NE(GetResourceDllHandle(), nullptr);
  EXPECT_TRUE(boxes.empty());
  // It is the message module and nothing more: the pages' texts stay in the driver.
  EXPECT_EQ(win::load_string(GetResourceDllHandle(), ui_id::kSheetCaption), u"");
  EXPECT_EQ(ui_text(ui_id::kSheetCaption), ui_test::kSheetCaptions.at(ztx::build().language));
  char16_t text[8];
  EXPECT_EQ(win::LoadStringW(GetResourceDllHandle(), 100, text, 8), 7);
  EXPECT_EQ(std::u16string(text), u"INTERNA");
  EXPECT_EQ(theApp.ExitInstance(), 1);
  EXPECT_EQ(GetResourceDllHandle(), nullptr);
  EXPECT_EQ(theApp.ExitInstance(), 0);
}

TEST_F(App, MissingLibraryShowsTheFixedNameAndFails) {
  if (!ztx::build().resource_library) GTEST_SKIP() << "this build loads no resource library";
  fixture::TempDir dir;
  std::filesystem::copy_file(build_bin() / ("lib" + std::string(ztx::build().deliverable) + "Res.so"),
                             dir.path() / "otherRes.so");
  win::set_module_file_name(dir.path() / "abc.hdi");
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(GetResourceDllHandle(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ztx::build().resource_missing_text);
  if (ztx::build().language == 'E' && ztx::build().host >= 90) {
    EXPECT_EQ(boxes[0].text, u"DLL not found: QDHPGL9Res.dll");
  }
  EXPECT_EQ(boxes[0].caption, u"");
  EXPECT_EQ(boxes[0].type, win::MB_OK);
  EXPECT_EQ(theApp.ExitInstance(), 0);
}

TEST_F(App, TheDriverLibraryLoadsItsResourcesByItself) {
  if (!ztx::build().resource_library) GTEST_SKIP() << "this build loads no resource library";
  void* driver =
      dlopen((build_bin() / ("lib" + std::string(ztx::build().deliverable) + ".so")).c_str(), RTLD_NOW);
  ASSERT_NE(driver, nullptr);
  auto handle = reinterpret_cast<HT_Module (*)()>(dlsym(driver, "_Z20GetResourceDllHandlev"));
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle(), nullptr);
  EXPECT_TRUE(boxes.empty());
  dlclose(driver);
}

}  // namespace

namespace {

// Hosts 6.0 and 7.x take no message module, so their drivers look for no library at all, even
// when one lies beside them under the looked-for name.
TEST_F(App, OlderBuildsLoadNoLibrary) {
  if (ztx::build().resource_library) GTEST_SKIP() << "this build loads a resource library";
  fixture::TempDir dir;
  const std::filesystem::path beside = dir.path() / "abcRes.so";
  std::filesystem::copy_file(ui_test::kPlainLibrary, beside);
  win::set_module_file_name(dir.path() / "abc.hdi");
  EXPECT_TRUE(theApp.InitInstance());
  EXPECT_EQ(GetResourceDllHandle(), nullptr);
  EXPECT_EQ(dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(theApp.ExitInstance(), 0);
}

TEST_F(App, OlderBuildsHandNoMessageModule) {
  if (ztx::build().resource_library) GTEST_SKIP() << "this build loads a resource library";
  win::set_module_file_name(build_bin() / ("lib" + std::string(ztx::build().deliverable) + ".so"));
  EXPECT_TRUE(theApp.InitInstance());
  EXPECT_EQ(GetResourceDllHandle(), nullptr);
  EXPECT_EQ(ui_text(ui_id::kSheetCaption), ui_test::kSheetCaptions.at(ztx::build().language));
  EXPECT_EQ(theApp.ExitInstance(), 0);
  // Without the library the driver still loads.
  win::set_module_file_name(build_bin() / "nothing-here.so");
  EXPECT_TRUE(theApp.InitInstance());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

// The message numbers the driver's errors carry, with the texts the host shows for them.
const std::pair<int, std::u16string> kErrorTexts[] = {
    {100, u"INTERNAL ERROR - Memory allocation"},
    {102, u"INTERNAL ERROR - Device initialization failure"},
    {103, u"INTERNAL ERROR - Driver initialization failure"},
    {104, u"Image Engine File Writer DLL load failure"}};

TEST_F(App, ErrorTextsInTheMessageModuleAndTheDriversOwnTable) {
  win::set_module_file_name(build_bin() / ("lib" + std::string(ztx::build().deliverable) + ".so"));
  ASSERT_TRUE(theApp.InitInstance());
  for (const auto& [number, text] : kErrorTexts) {
    EXPECT_EQ(win::load_string(driver_instance(), number), text) << number;
    if (ztx::build().resource_library) {
      EXPECT_EQ(win::load_string(GetResourceDllHandle(), number), text) << number;
    }
  }
  EXPECT_EQ(win::load_string(driver_instance(), 2), u" - by %s");
  if (ztx::build().resource_library) {
    EXPECT_EQ(win::load_string(GetResourceDllHandle(), 2), u" - by %s");
  }
}

using ui_test::UiFixture;

class WithoutResourceLibrary : public UiFixture {};

// The dialogs, their texts and the list texts are the driver's own: with no resource library
// loaded (the older hosts' case; in the others the driver refuses to load, but its pages need
// nothing from the library either) the sheet comes up complete.
TEST_F(WithoutResourceLibrary, TheSheetFillsFromTheDriversOwnResources) {
  theApp.ExitInstance();
  fixture::TempDir empty;
  win::set_module_file_name(empty.path() / "gldrv.hdi");
  EXPECT_EQ(theApp.InitInstance(), !ztx::build().resource_library);
  win::set_module_file_name(std::nullopt);
  ASSERT_EQ(GetResourceDllHandle(), nullptr);
  boxes.clear();
  LoadCustomSettings(definition.get());
  CCustomsheet sheet(ui_text(ui_id::kSheetCaption), nullptr, 0);
  bool ran = false;
  win::push_user_script([&](win::Dialog& d) {
    ran = true;
    CPropSetting& main = sheet.main;
    EXPECT_EQ(main.caption, u"Main");
    EXPECT_EQ(main.item(1030).text, u"Media &Type :");
    EXPECT_EQ(main.item(1037).kind, win::ControlKind::Button);
    EXPECT_EQ(ui_test::texts(main.item(1007)), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(ui_test::texts(main.item(141)), (std::vector<std::u16string>{u"Image", u"Line Drawing/Text"}));
    EXPECT_EQ(ui_test::texts(main.item(143)), (std::vector<std::u16string>{u"Color", u"Color (CAD)"}));
    for (int own : {2000, 2001, 2002}) EXPECT_FALSE(sheet.item(own).text.empty()) << own;
    win::user::click(d, 2001);
  });
  EXPECT_EQ(sheet.DoModal(), win::IDCANCEL);
  EXPECT_TRUE(ran);
  EXPECT_EQ(sheet.caption, ui_test::kSheetCaptions.at(ztx::build().language));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
