// String and dialog ids of the custom-properties user interface, shared by the pages and the
// resource sets of res/.
#pragma once

#include <string>

namespace ui_id {

// Dialog templates.
constexpr int kDlgCustomSettings = 101, kPageMain = 102, kDlgOutputMethod = 148, kDlgColorCompatibility = 149,
              kDlgDetail = 152, kPageSupport = 153;

// Strings.
constexpr int kOwnOk = 2000, kOwnCancel = 2001, kOwnHelp = 2002;
constexpr int kSheetCaption = 3000;
constexpr int kPriorityImage = 3010, kPriorityLine = 3011;
constexpr int kQualitySet1 = 3020;    // three names
constexpr int kQualitySet2 = 3023;    // three names
constexpr int kColorModes = 3030;     // "Color", "Color (CAD)", "Monochrome", "Monochrome (BK ink)"
constexpr int kColorMatching = 3040;  // four names
constexpr int kBetweenPages = 3100;   // nine names
constexpr int kBetweenScans = 3110;   // seven names
constexpr int kNearEndMargin = 3120;  // three names
constexpr int kCutSpeed = 3130;       // four names
constexpr int kCategories = 3140;     // nine names
constexpr int kTreeRoot = 3149;
constexpr int kDrawingName = 3150;
constexpr int kProfiles = 3160;                                // six names
constexpr int kSupportButton1 = 3170, kSupportButton2 = 3171;  // mnemonic texts of the Support buttons

}  // namespace ui_id

// The text `id` of the loaded resource library; empty when there is none.
std::u16string ui_text(int id);
