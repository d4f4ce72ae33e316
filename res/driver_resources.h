// The resources the driver library carries in itself: one table per user-interface language
// (dialog templates, texts, and the English error texts), and the build's own among them.
#pragma once

#include "win_dialog.h"

namespace ztx_res {

// The table of each language, each in its own unit (driver_table_<letter>.cpp).
extern const win::ResourceTable table_E, table_F, table_G, table_I, table_J, table_K, table_R, table_S,
    table_C;

// The table of the build's language: the driver's own dialogs and strings.
const win::ResourceTable& driver_table();

}  // namespace ztx_res
