// The per-build constants. ZTX_HOST_CODE and ZTX_LANG_<letter> come from the build system.
#include "ztx_build.h"

namespace ztx {
namespace {

#if defined(ZTX_LANG_E)
constexpr char kLang = 'E';
constexpr const char* kCode = "EN";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_F)
constexpr char kLang = 'F';
constexpr const char* kCode = "FR";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_G)
constexpr char kLang = 'G';
constexpr const char* kCode = "DE";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_I)
constexpr char kLang = 'I';
constexpr const char* kCode = "IT";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_S)
constexpr char kLang = 'S';
constexpr const char* kCode = "ES";
constexpr unsigned kAnsi = 1252;
#elif defined(ZTX_LANG_R)
constexpr char kLang = 'R';
constexpr const char* kCode = "RU";
constexpr unsigned kAnsi = 1251;
#elif defined(ZTX_LANG_J)
constexpr char kLang = 'J';
constexpr const char* kCode = "JA";
constexpr unsigned kAnsi = 932;
#elif defined(ZTX_LANG_K)
constexpr char kLang = 'K';
constexpr const char* kCode = "KO";
constexpr unsigned kAnsi = 949;
#elif defined(ZTX_LANG_C)
constexpr char kLang = 'C';
constexpr const char* kCode = "SC";
constexpr unsigned kAnsi = 936;
#else
#error "no ZTX_LANG_<letter> given"
#endif

constexpr int kHost = ZTX_HOST_CODE;
constexpr unsigned kPrinterCodePage = kHost >= 100 ? 1252u : kAnsi;

constexpr bool kWideJobNames = kHost >= 100 ? kLang == 'C' : (kLang == 'C' || kLang == 'K' || kLang == 'R');

constexpr BuildInfo kBuild{
    kHost, kLang, kCode, ZTX_DELIVERABLE, kHost >= 90, kHost >= 80, kAnsi, kPrinterCodePage, kWideJobNames};

}  // namespace

const BuildInfo& build() { return kBuild; }

}  // namespace ztx
