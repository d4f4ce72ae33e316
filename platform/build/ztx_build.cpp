// The per-build constants. ZTX_HOST_CODE and ZTX_LANG_<letter> come from the build system.
#include "ztx_build.h"

#include "ztx_generation.h"

namespace ztx {
namespace {

#if defined(ZTX_LANG_E)
// Settles at compile time the values by which one deliverable differs from another and hands them
// out as a single constant record. The language branch picked by the preprocessor supplies five
// basic constants, the constants after it are derived from those and the host code, and kBuild
// gathers the results for build(). With everything constexpr, no caller depends on the order of
// static initialisation. A new language needs its own branch and a look at each conditional below,
// since several end in a catch-all value.
constexpr char kLang = 'E';
constexpr char kHelpLetter = 'e';
constexpr unsigned kLanguageId = 0x0409;
constexpr const char* kCode = "EN";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_F)
constexpr char kLang = 'F';
constexpr char kHelpLetter = 'f';
constexpr unsigned kLanguageId = 0x040C;
constexpr const char* kCode = "FR";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_G)
constexpr char kLang = 'G';
constexpr char kHelpLetter = 'g';
constexpr unsigned kLanguageId = 0x0407;
constexpr const char* kCode = "DE";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_I)
constexpr char kLang = 'I';
constexpr char kHelpLetter = 'i';
constexpr unsigned kLanguageId = 0x0410;
constexpr const char* kCode = "IT";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_S)
constexpr char kLang = 'S';
constexpr char kHelpLetter = 's';
constexpr unsigned kLanguageId = 0x0C0A;
constexpr const char* kCode = "ES";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_R)
constexpr char kLang = 'R';
constexpr char kHelpLetter = 'r';
constexpr unsigned kLanguageId = 0x0419;
constexpr const char* kCode = "RU";
constexpr unsigned kAnsi = 1251;
#elif defined(ZTX_LANG_J)
constexpr char kLang = 'J';
constexpr char kHelpLetter = 'j';
constexpr unsigned kLanguageId = 0x0411;
constexpr const char* kCode = "JA";
constexpr unsigned kAnsi = 932;
#elif defined(ZTX_LANG_K)
constexpr char kLang = 'K';
constexpr char kHelpLetter = 'k';
constexpr unsigned kLanguageId = 0x0412;
constexpr const char* kCode = "KO";
constexpr unsigned kAnsi = 949;
#elif defined(ZTX_LANG_C)
constexpr char kLang = 'C';
constexpr char kHelpLetter = 'c';
constexpr unsigned kLanguageId = 0x0804;
constexpr const char* kCode = "SC";
constexpr unsigned kAnsi = 936;
#else
#error "no ZTX_LANG_<letter> given"
#endif

constexpr int kHost = ZTX_HOST_CODE;
// Host 10 uses 1252 whatever the language: a Russian build gets 1251 at host code 91 but 1252 at
// 100.
constexpr unsigned kPrinterCodePage = kHost >= 100 ? 1252u : kAnsi;

// A Korean build gives true at host code 91 and false at 100; a Japanese one gives false at both.
constexpr bool kWideJobNames = kHost >= 100 ? kLang == 'C' : (kLang == 'C' || kLang == 'K' || kLang == 'R');

// Spelled out character by character because kHelpLetter is a constant, which literal
// concatenation cannot take in. The closing 0 is needed, as kBuild passes the array on as a C
// string. A German build gets "drv_kv16g.chm" at host code 91 and "drv_kv16g.HLP" at 90.
constexpr char kHelpFile[] = {'d',
                              'r',
                              'v',
                              '_',
                              'k',
                              'v',
                              '1',
                              '6',
                              kHelpLetter,
                              '.',
                              kHost >= 91 ? 'c' : 'H',
                              kHost >= 91 ? 'h' : 'L',
                              kHost >= 91 ? 'm' : 'P',
                              0};

// The thresholds must be tested from the highest down: 81 fails the first and passes the second,
// giving Bare, while testing 80 first would catch 90 and above too.
constexpr BuildInfo::SourceText kSourceText = kHost >= 90   ? BuildInfo::SourceText::DotBackslash
                                              : kHost >= 80 ? BuildInfo::SourceText::Bare
                                                            : BuildInfo::SourceText::BuildPath;

// Web-page language number and the Support page's mnemonic keys.
constexpr int kWebLanguage = kLang == 'J'   ? 1
                             : kLang == 'E' ? 2
                             : kLang == 'F' ? 3
                             : kLang == 'I' ? 4
                             : kLang == 'G' ? 5
                             : kLang == 'S' ? 6
                             : kLang == 'C' ? 7
                             : kLang == 'K' ? 8
                                            : 9;
// Virtual-key codes of the letter keys equal the upper-case ASCII letters, so character constants
// serve; the Russian key lies outside that range and is given by number.
constexpr int kKey1 = kLang == 'F' || kLang == 'G' || kLang == 'S' ? 'F'
                      : kLang == 'I'                               ? 'Z'
                      : kLang == 'R'                               ? 0xBA
                                                                   : 'S';
constexpr int kKey2 = kLang == 'G' ? 'Z' : kLang == 'S' ? 'A' : kLang == 'R' ? 'L' : 'M';

constexpr bool kAsianText = kLang == 'J' || kLang == 'C' || kLang == 'K';
// Null below host code 80, the same threshold that sets resource_library in kBuild, so the two
// must change together.
constexpr const char16_t* kResourceMissing =
    kHost >= 90
        ? (kAsianText
               ? u"\u30ea\u30bd\u30fc\u30b9\uff24\uff2c\uff2c\u304c\u4e0d\u660e\u3067\u3059: QDHPGL9Res.dll"
               : u"DLL not found: QDHPGL9Res.dll")
    : kHost >= 80
        ? (kAsianText
               ? u"\u30ea\u30bd\u30fc\u30b9\uff24\uff2c\uff2c\u304c\u4e0d\u660e\u3067\u3059: QDHPGL8Res.dll"
               : u"DLL not found: QDHPGL8Res.dll")
        : nullptr;

// Initialised by position, so the order must follow the fields of BuildInfo; swapping neighbours
// of one type, such as the two mnemonic keys, would still compile.
constexpr BuildInfo kBuild{kHost,
                           kLang,
                           kCode,
                           ZTX_DELIVERABLE,
                           ZTX_WIDE_HOST_TEXT,
                           kHost >= 80,
                           kAnsi,
                           kPrinterCodePage,
                           kWideJobNames,
                           kLanguageId,
                           kHost >= 100 ? 1252u : kAnsi,
                           kHelpFile,
                           kHost >= 90 ? " by Ostrel Inc." : " - by Ostrel Inc.",
                           kSourceText,
                           kLang == 'S' ? u"Advertencia" : u"Warning",
                           kHost >= 91,
                           kHost >= 91 ? u"html/QDT010000100" : u"QDT010000100",
                           kWebLanguage,
                           kKey1,
                           kKey2,
                           kResourceMissing};

}  // namespace

const BuildInfo& build() { return kBuild; }

}  // namespace ztx
