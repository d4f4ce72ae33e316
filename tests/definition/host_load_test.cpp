// The driver library as the host uses it: loaded with dlopen, its class factory built through
// the exported constructor into host memory, asked for a definition and a capability loader,
// and destroyed through the exported destructor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hpgl2plfactory.h"  // only for the object's size, as the host's import header gives it
#include "ht_pm.h"
#include "test_temp.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

namespace {

const std::filesystem::path kBin = std::filesystem::path(ZTX_BINARY_DIR) / "bin";

class HostLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    win::set_printer_driver_directory(std::filesystem::path(ZTX_BINARY_DIR) / "samples" / "drivers");
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    library = dlopen((kBin / ("lib" + std::string(ztx::build().deliverable) + ".so")).c_str(),
                     RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    construct = reinterpret_cast<void (*)(void*)>(dlsym(library, "_ZN30HT_HPGL2_Plotter_Class_FactoryC1Ev"));
    destruct = reinterpret_cast<void (*)(void*)>(dlsym(library, "_ZN30HT_HPGL2_Plotter_Class_FactoryD1Ev"));
    ASSERT_NE(construct, nullptr);
    ASSERT_NE(destruct, nullptr);
  }
  void TearDown() override {
    win::set_message_box_recorder(nullptr);
    if (library) dlclose(library);
  }

  // The factory in host memory, as the host makes it.
  HT_Std_Plotter_Class_Factory* make_factory() {
    void* memory = HT_Allocate(sizeof(HT_HPGL2_Plotter_Class_Factory));
    construct(memory);
    // The base lies at the object's start (single inheritance).
    return static_cast<HT_Std_Plotter_Class_Factory*>(memory);
  }
  void destroy_factory(HT_Std_Plotter_Class_Factory* factory) {
    void* memory = factory;
    destruct(memory);
    HT_Free(memory);
  }

  void* library = nullptr;
  void (*construct)(void*) = nullptr;
  void (*destruct)(void*) = nullptr;
  std::vector<win::MessageBoxRecord> boxes;
};

}  // namespace

TEST_F(HostLoad, ExportsTheFactoryAndTheDefinitionServices) {
  for (const char* name :
       {"HD_Create_Plotter_Device", "_ZN27HT_HPGL2_Plotter_Definition15CustomConfigureEPv",
        "_ZN27HT_HPGL2_Plotter_Definition26Custom_Config_UI_AvailableEv",
        "_ZN27HT_HPGL2_Plotter_Definition21Longplot_UI_AvailableEv",
        "_ZN27HT_HPGL2_Plotter_Definition25get_driver_hints_helpfileER9HT_StringS1_",
        "_ZNK27HT_HPGL2_Plotter_Definition22get_true_device_colorsE16HT_Smart_PointerI10HT_PaletteE",
        "_ZNK30HT_HPGL2_Plotter_Class_Factory21HD_Create_Caps_LoaderE16HT_Smart_PointerI16HT_Error_HandlerE",
        "_ZNK30HT_HPGL2_Plotter_Class_Factory28HD_Create_Plotter_DefinitionE16HT_Smart_PointerI16HT_Error_"
        "HandlerE"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
}

TEST_F(HostLoad, DefinitionFromTheSampleFilesAndCapabilitiesFromItsLoader) {
  HT_Std_Plotter_Class_Factory* factory = make_factory();
  HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
  HT_Smart_Pointer<HT_Plotter_Definition> definition = factory->HD_Create_Plotter_Definition(handler);
  ASSERT_TRUE(definition);
  EXPECT_TRUE(boxes.empty());
  HT_Meta_Capabilities* meta = definition->get_meta_capabilities();
  // The sample database's header: version 1.0, text ZTX540DB, extra A01.
  EXPECT_EQ(meta->version().text(), u"2.10 - VORN DB Version 1.0 ZTX540DB (A01)");
  EXPECT_EQ(std::filesystem::path(meta->driver_path().utf8()).filename(),
            "lib" + std::string(ztx::build().deliverable) + ".so");
  EXPECT_EQ(meta->family()->calls[1], "5: Vastaline Large Format");
  EXPECT_EQ(meta->model()->calls[15], "19: ZTX540");

  // The host fills the capabilities from the driver resource file through the driver's loader.
  std::unique_ptr<HT_Caps_Loader> loader(factory->HD_Create_Caps_Loader(handler));
  ASSERT_NE(dynamic_cast<PM_DRC_Caps_Loader*>(loader.get()), nullptr);
  HT_Plotter_Capabilities* caps = definition->get_plotter_capabilities();
  ASSERT_TRUE(
      loader->load(std::filesystem::path(meta->driver_path().utf8()).replace_extension(".DRC"), *caps));
  EXPECT_EQ(caps->get_res_color_mem_capabilities()->entry_count(0), 2);
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  EXPECT_TRUE(definition->get_true_device_colors(palette));
  EXPECT_EQ(palette->entry(0)->color.r, 0);  // cyan: the sample is a colour printer
  EXPECT_EQ(palette->entry(0)->color.g, 255);
  EXPECT_EQ(palette->entry(3)->use_count, 1);
  EXPECT_TRUE(definition->Custom_Config_UI_Available());

  std::unique_ptr<HT_Plotter_Capabilities> other(
      factory->HD_Create_Plotter_Capabilities(nullptr, ZTX_HOST_LITERAL("x"), ZTX_HOST_LITERAL("y")));
  EXPECT_NE(other, nullptr);
  definition.reset();
  destroy_factory(factory);
}

TEST_F(HostLoad, ConstructionErrorReachesTheHostAndLeavesNothing) {
  win::set_module_file_name(std::filesystem::path(ZTX_BINARY_DIR) / "no-such-folder" / "gldrv.so");
  HT_Std_Plotter_Class_Factory* factory = make_factory();
  try {
    delete factory->HD_Create_Plotter_Definition(nullptr);  // a null handler is passed on as null
    ADD_FAILURE() << "no error";
  } catch (const HT_Error& e) {
    // No driver resource file lies beside that name.
    EXPECT_EQ(e.expression(), "DRC File");
    EXPECT_EQ(e.number(), 103);
  }
  win::set_module_file_name(std::nullopt);
  destroy_factory(factory);
}

// The host shows an error by looking its number up in the error's message module: the resource
// library (host 8.0 on), which holds the text of every number the driver throws; the older
// hosts get no module.
TEST_F(HostLoad, ErrorsCarryAModuleWithTheTextsOfEveryNumber) {
  win::set_module_file_name(std::filesystem::path(ZTX_BINARY_DIR) / "no-such-folder" / "gldrv.so");
  HT_Std_Plotter_Class_Factory* factory = make_factory();
  HT_Module module = nullptr;
  try {
    delete factory->HD_Create_Plotter_Definition(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const HT_Error& e) {
    module = e.module();
  }
  win::set_module_file_name(std::nullopt);
  destroy_factory(factory);
  if (!ztx::build().resource_library) {
    EXPECT_EQ(module, nullptr);
    return;
  }
  ASSERT_NE(module, nullptr);
  const std::pair<int, std::u16string> texts[] = {{100, u"INTERNAL ERROR - Memory allocation"},
                                                  {102, u"INTERNAL ERROR - Device initialization failure"},
                                                  {103, u"INTERNAL ERROR - Driver initialization failure"},
                                                  {104, u"Image Engine File Writer DLL load failure"}};
  for (const auto& [number, text] : texts) EXPECT_EQ(win::load_string(module, number), text) << number;
}

namespace {

// The driver library copied with its driver resource file into a folder of its own, with or
// without its resource library beside it, and loaded there as the host loads it.
class LoneDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxlone-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    win::set_printer_driver_directory(std::filesystem::path(ZTX_BINARY_DIR) / "samples" / "drivers");
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
  }
  void TearDown() override {
    for (void* library : libraries) dlclose(library);
    win::set_message_box_recorder(nullptr);
    std::filesystem::remove_all(dir);
  }
  // A fresh copy each time, so that the system runs its load entry again.
  void* load(bool with_resource_library) {
    const std::string name = "lib" + std::string(ztx::build().deliverable);
    const std::filesystem::path folder = dir / (with_resource_library ? "with" : "alone");
    std::filesystem::create_directory(folder);
    std::vector<std::string> files = {name + ".so", name + ".DRC"};
    if (with_resource_library) files.push_back(name + "Res.so");
    for (const std::string& file : files) std::filesystem::copy_file(kBin / file, folder / file);
    void* library = dlopen((folder / (name + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library) libraries.push_back(library);
    return library;
  }

  std::filesystem::path dir;
  std::vector<void*> libraries;
  std::vector<win::MessageBoxRecord> boxes;
};

}  // namespace

// Host 8.0 on, a driver whose resource library is missing says so once and never runs: its
// factory makes none of its objects and it creates no device. The older builds look for no
// resource library and run without one.
TEST_F(LoneDriver, WithoutItsResourceLibraryMakesNothing) {
  const ztx::BuildInfo& b = ztx::build();
  for (const bool with_resource_library : {false, true}) {
    if (with_resource_library && !ztx::build().resource_library) continue;  // the build makes none
    SCOPED_TRACE(with_resource_library ? "with its resource library" : "alone");
    boxes.clear();
    void* library = load(with_resource_library);
    ASSERT_NE(library, nullptr);
    const bool runs = !b.resource_library || with_resource_library;
    if (runs) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, b.resource_missing_text);
    }

    auto construct =
        reinterpret_cast<void (*)(void*)>(dlsym(library, "_ZN30HT_HPGL2_Plotter_Class_FactoryC1Ev"));
    auto destruct =
        reinterpret_cast<void (*)(void*)>(dlsym(library, "_ZN30HT_HPGL2_Plotter_Class_FactoryD1Ev"));
    auto create_device =
        reinterpret_cast<HT_Plotter_Device_Data* (*)()>(dlsym(library, "HD_Create_Plotter_Device"));
    ASSERT_TRUE(construct && destruct && create_device);
    void* memory = HT_Allocate(sizeof(HT_HPGL2_Plotter_Class_Factory));
    construct(memory);
    auto* factory = static_cast<HT_Std_Plotter_Class_Factory*>(memory);
    {
      HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
      std::unique_ptr<HT_Plotter_Definition> definition(factory->HD_Create_Plotter_Definition(handler));
      std::unique_ptr<HT_Caps_Loader> loader(factory->HD_Create_Caps_Loader(handler));
      std::unique_ptr<HT_Plotter_Capabilities> caps(factory->HD_Create_Plotter_Capabilities(
          ZTX_HOST_LITERAL("a"), ZTX_HOST_LITERAL("b"), ZTX_HOST_LITERAL("c")));
      std::unique_ptr<HT_Plotter_Configuration> config(factory->HD_Create_Plotter_Configuration(
          ZTX_HOST_LITERAL("a"), ZTX_HOST_LITERAL("b"), ZTX_HOST_LITERAL("c")));
      std::unique_ptr<HT_Plotter_Device_Data> device(create_device());
      EXPECT_EQ(definition != nullptr, runs);
      EXPECT_EQ(loader != nullptr, runs);
      EXPECT_EQ(caps != nullptr, runs);
      EXPECT_EQ(config != nullptr, runs);
      EXPECT_EQ(device != nullptr, runs);
      // Nothing is said beyond the one box.
      EXPECT_EQ(boxes.size(), runs ? 0u : 1u);
    }
    destruct(memory);
    HT_Free(memory);
  }
}
