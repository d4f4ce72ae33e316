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
  EXPECT_EQ(ui_text(ui_id::kSheetCaption), u"Custom Properties");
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

TEST_F(App, OlderBuildsHandNoMessageModule) {
  if (ztx::build().resource_library) GTEST_SKIP() << "this build loads a resource library";
  win::set_module_file_name(build_bin() / ("lib" + std::string(ztx::build().deliverable) + ".so"));
  EXPECT_TRUE(theApp.InitInstance());
  EXPECT_EQ(GetResourceDllHandle(), nullptr);
  EXPECT_EQ(ui_text(ui_id::kSheetCaption), u"Custom Properties");  // the pages still have their texts
  EXPECT_EQ(theApp.ExitInstance(), 0);
  // Without the library the driver still loads.
  win::set_module_file_name(build_bin() / "nothing-here.so");
  EXPECT_TRUE(theApp.InitInstance());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
