// The driver's own resources of all nine languages, linked side by side: each carries the
// error texts the host reads, its language's texts where the language gives them, and the
// dialogs; the resource library's table carries the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_resources.h"
#include "ui_strings.h"
#include "ztx_build.h"

namespace {

struct Language {
  char letter;
  const win::ResourceTable* table;
  std::u16string caption, cancel;
};

const Language kLanguages[] = {{'E', &ztx_res::table_E, u"Custom Properties", u"Cancel"},
                               {'F', &ztx_res::table_F, u"Propriétés personnalisées", u"Annuler"},
                               {'G', &ztx_res::table_G, u"Benutzerspezifische Eigenschaften", u"Abbrechen"},
                               {'I', &ztx_res::table_I, u"Personalizza proprietà", u"Annulla"},
                               {'S', &ztx_res::table_S, u"Propiedades personalizadas", u"Cancelar"},
                               {'R', &ztx_res::table_R, u"Дополнительные свойства", u"Отмена"},
                               {'J', &ztx_res::table_J, u"カスタムプロパティ", u"キャンセル"},
                               {'K', &ztx_res::table_K, u"사용자 특성", u"취소"},
                               {'C', &ztx_res::table_C, u"自定义特性", u"取消"}};

const std::pair<int, std::u16string> kErrorTexts[] = {
    {2, u" - by %s"},
    {100, u"INTERNAL ERROR - Memory allocation"},
    {102, u"INTERNAL ERROR - Device initialization failure"},
    {103, u"INTERNAL ERROR - Driver initialization failure"},
    {104, u"Image Engine File Writer DLL load failure"}};

// The text a lookup of `id` finds: the first entry of that id, as LoadStringW takes it.
std::u16string first_text(const win::ResourceTable& table, int id) {
  for (int i = 0; i < table.string_count; ++i)
    if (table.strings[i].id == id) return table.strings[i].text;
  return {};
}

bool has_template(const win::ResourceTable& table, int id) {
  for (int i = 0; i < table.template_count; ++i)
    if (table.templates[i].id == id && table.templates[i].control_count > 0) return true;
  return false;
}

TEST(LanguageTables, EachCarriesTheErrorTextsItsCaptionAndTheDialogs) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(std::string(1, l.letter));
    for (const auto& [number, text] : kErrorTexts) EXPECT_EQ(first_text(*l.table, number), text) << number;
    EXPECT_EQ(first_text(*l.table, ui_id::kSheetCaption), l.caption);
    EXPECT_EQ(first_text(*l.table, ui_id::kOwnCancel), l.cancel);
    for (int dialog : {ui_id::kDlgCustomSettings, ui_id::kPageMain, ui_id::kDlgOutputMethod,
                       ui_id::kDlgColorCompatibility, ui_id::kDlgDetail, ui_id::kPageSupport})
      EXPECT_TRUE(has_template(*l.table, dialog)) << dialog;
  }
}

TEST(LanguageTables, TheDriversOwnIsTheBuildsLanguage) {
  for (const Language& l : kLanguages)
    EXPECT_EQ(&ztx_res::driver_table() == l.table, l.letter == ztx::build().language) << l.letter;
}

}  // namespace
