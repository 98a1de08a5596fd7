// Byte masks over one slot, shared by the parse and the save.
#pragma once

#include <array>
#include <cstddef>

#include "list/password_list.h"

namespace vng::detail {

// kLeadingBytes[n]: n bytes of 0xFF, then zeros.
inline constexpr auto kLeadingBytes = [] {
  std::array<std::array<unsigned char, kSlotSize>, kSlotSize + 1> masks{};
  for (std::size_t n = 0; n <= kSlotSize; ++n) {
    for (std::size_t i = 0; i < n; ++i) masks[n][i] = 0xFF;
  }
  return masks;
}();

}  // namespace vng::detail
