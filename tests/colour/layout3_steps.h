// Layout-3 axis steps at the edges of each scale class, with the reciprocal word each must give,
// worked out by hand; csc2 and mpht tables share the rule, and their tests share these cases.
#pragma once

#include <array>
#include <cstdint>

namespace layout3 {

struct Step {
  uint16_t step;
  uint32_t word;
};

// Fifteen steps adding up to 4095, so breakpoints 0, 65, 165, … end at 4095.
constexpr std::array<Step, 15> kSteps = {{
    {65, 0x31F82},    // 524288 / 65 = 8065.97 -> 8066 = 0x1F82, | 0x30000
    {100, 0x3147B},   // 524288 / 100 = 5242.88 -> 5243 = 0x147B, | 0x30000
    {128, 0x31000},   // 524288 / 128 = 4096 = 0x1000, | 0x30000
    {129, 0x21FC0},   // 1048576 / 129 = 8128.496 -> 8128 = 0x1FC0, | 0x20000
    {200, 0x2147B},   // 1048576 / 200 = 5242.88 -> 5243 = 0x147B, | 0x20000
    {256, 0x21000},   // 1048576 / 256 = 4096 = 0x1000, | 0x20000
    {257, 0x11FE0},   // 2097152 / 257 = 8160.12 -> 8160 = 0x1FE0, | 0x10000
    {399, 0x11488},   // 2097152 / 399 = 5256.02 -> 5256 = 0x1488, | 0x10000
    {512, 0x11000},   // 2097152 / 512 = 4096 = 0x1000, | 0x10000
    {513, 0x01FF0},   // 4194304 / 513 = 8176.03 -> 8176 = 0x1FF0, no class bits
    {1024, 0x01000},  // 4194304 / 1024 = 4096 = 0x1000, no class bits
    {128, 0x31000},
    {128, 0x31000},
    {128, 0x31000},
    {128, 0x31000},
}};

// The scaled breakpoints the steps give: their running sums from 0.
constexpr std::array<uint16_t, 16> breakpoints() {
  std::array<uint16_t, 16> s{};
  for (int i = 0; i < 15; ++i) s[i + 1] = static_cast<uint16_t>(s[i] + kSteps[i].step);
  return s;
}
static_assert(breakpoints()[15] == 4095);

// The same steps with one just outside the classes: 1024 becomes 1025 and a 128 becomes 127.
constexpr std::array<uint16_t, 16> breakpoints_with_1025() {
  std::array<uint16_t, 16> s = breakpoints();
  for (int i = 11; i <= 14; ++i) ++s[i];
  return s;
}

}  // namespace layout3
