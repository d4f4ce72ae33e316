// The resource library beside the driver (host 8.0 on): the message module of the driver's
// errors. It holds their texts and nothing else; the dialogs and texts stay in the driver.
#include "win_dialog.h"

namespace {

const win::ResourceString kStrings[] = {
#include "errors.inc"
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const win::ResourceTable ztx_resource_table = {
    kStrings, static_cast<int>(sizeof kStrings / sizeof kStrings[0]), nullptr, 0};
