// The ten-row window onto the password list: the text it shows and the rules
// that move it. Pure functions of the list and the positions, so the dialog
// only has to read the scroll bar, call these and apply the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "list/password_list.h"

namespace vng {

inline constexpr std::uint32_t kVisibleRows = 10;
// Shown in place of a deleted entry.
inline constexpr char kMaskRow[] = "**************\n";
// The PW box is read back into a buffer of this many bytes, terminator included.
inline constexpr std::size_t kViewBufferSize = 2048;

// Highest first row: the last ten entries fill the view; 0 for a short list.
std::uint32_t MaxFirstRow(std::uint32_t entryCount) noexcept;

// Rows firstRow .. firstRow + 9: the mask row for a deleted entry, else the
// entry's bytes as stored, the end marker after the last entry and nothing
// past it. A final LF is dropped so the box holds no empty eleventh line.
// Empty when no list is loaded or firstRow lies past the end marker.
std::string BuildViewText(const PasswordList& list, std::uint32_t firstRow);

// Where the view stands when a movement is asked for. thumb is the scroll
// bar's position, not the first row: a typed CURRENT leaves the thumb behind.
struct ViewPosition {
  bool loaded = false;
  std::uint32_t entryCount = 0;
  int thumb = 0;
};

// The scroll bar's notifications as far as the view tells them apart.
enum class ScrollRequest { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kOther };

// Each returns the new first row, or nullopt when the request does nothing.
// trackPos is the scroll bar's full 32-bit tracking position.
std::optional<std::uint32_t> ScrollBarMove(const ViewPosition& at, ScrollRequest request, int trackPos);
std::optional<std::uint32_t> PageUpKeyMove(const ViewPosition& at);
std::optional<std::uint32_t> PageDownKeyMove(const ViewPosition& at);
// Toward the user (negative delta) pages down, otherwise up; only the sign
// counts. onPasswordSide: the pointer is over the list half of the window.
std::optional<std::uint32_t> WheelMove(const ViewPosition& at, int wheelDelta, bool onPasswordSide);

}  // namespace vng
