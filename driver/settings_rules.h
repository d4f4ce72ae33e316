// The ranges of the user's stored settings and of the host's copies, in one place for the
// custom-properties sheet and the output device, so that a value the sheet shows is the value
// the job is printed with.
#pragma once

#include <cstdint>
#include <string>

#include "settings_keys.h"

namespace settings_rules {

// The value the sheet and the device take for `value` stored under `key` (a CustomKey): the
// value itself when the key allows it, else the key's default. Keys without a range of their
// own (the lines and codes that the media-information database decides, CartrigeOpt) pass.
int32_t hold(int key, int32_t value);

// The job-attribute record carries copies as a signed 16-bit count.
inline constexpr int32_t kMaxCopies = 32767;
// The copies the host asks for, held to 1..kMaxCopies.
int32_t hold_copies(int32_t copies);

// True when `device_id` names a model of the per-model tables, one with a name.
bool model_known(int32_t device_id);
// The refusal of a Device_ID that names no model, naming the value.
std::u16string unknown_model_text(int32_t device_id);

}  // namespace settings_rules
