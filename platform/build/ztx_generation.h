/* What the host generations differ in that must be settled when code is compiled: operations a
   generation's interfaces lack, and the character type of its host text. */
#ifndef ZTX_GENERATION_H
#define ZTX_GENERATION_H

/* Code compiled once per host generation gets ZTX_HOST_CODE (tenths: 60, 70, 71, 80, 81, 90, 91,
   100) from the build system; code shared by all generations must not include this header.
   Code compares ZTX_HOST_CODE only with the thresholds ZTX_HOST_<major>_<minor> below: the
   all-deliverables tree reads them from here and compiles the generations from one threshold up
   to the next once. */
#ifndef ZTX_HOST_CODE
#error "ZTX_HOST_CODE is not set: only code compiled per host generation asks this header"
#endif

#define ZTX_HOST_6_0 60
#define ZTX_HOST_7_0 70
#define ZTX_HOST_8_0 80
#define ZTX_HOST_9_0 90

/* Host 9.0 and later pass UTF-16 text through their interfaces; older hosts pass 8-bit text in
   the thread's ANSI code page. */
#define ZTX_WIDE_HOST_TEXT (ZTX_HOST_CODE >= ZTX_HOST_9_0)

/* The plotter device base's set_current_viewport_bounds came with host 7.0. */
#define ZTX_HOST_HAS_VIEWPORT_BOUNDS (ZTX_HOST_CODE >= ZTX_HOST_7_0)

/* The device's own write_merge_transparency came with host 7.0 (host 6.0's page set-up turns
   merge and transparency off itself), its clear_pen_cache with 8.0. */
#define ZTX_DEVICE_HAS_MERGE_TRANSPARENCY (ZTX_HOST_CODE >= ZTX_HOST_7_0)
#define ZTX_DEVICE_HAS_CLEAR_PEN_CACHE (ZTX_HOST_CODE >= ZTX_HOST_8_0)

/* The maker's libraries carry the operations the driver never calls (the media database's
   unused queries, the job-attribute first form) from host 8.0 on only. */
#define ZTX_VORN_UNCALLED_OPERATIONS (ZTX_HOST_CODE >= ZTX_HOST_8_0)
#define ZTX_JTRA_FIRST_FORM (ZTX_HOST_CODE >= ZTX_HOST_8_0)

/* JTRALib_ToUnicode is in the job-attribute library of every build from host 8.0 on; before
   that only the simplified-Chinese, Korean and Russian deliverables link it (it depends on the
   language as well, so those deliverables add it when they are linked). */
#define ZTX_JTRA_TO_UNICODE_IN_LIBRARY (ZTX_HOST_CODE >= ZTX_HOST_8_0)

#ifdef __cplusplus
namespace ztx {
/* A character of the host's interface text: the name strings of the class factory's creators. */
#if ZTX_WIDE_HOST_TEXT
using HostChar = char16_t;
#else
using HostChar = char;
#endif
/* An empty name of the host's text kind, for creators whose names are not used. */
inline constexpr HostChar kEmptyHostText[1] = {};
}  // namespace ztx
#endif

/* A string literal as host text: ZTX_HOST_LITERAL("x") is u"x" or "x". */
#if ZTX_WIDE_HOST_TEXT
#define ZTX_HOST_LITERAL(s) u##s
#else
#define ZTX_HOST_LITERAL(s) s
#endif

#endif /* ZTX_GENERATION_H */
