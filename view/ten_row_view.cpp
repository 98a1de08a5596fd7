#include "view/ten_row_view.h"

#include <algorithm>

namespace vng {

std::uint32_t MaxFirstRow(std::uint32_t entryCount) noexcept {
  return entryCount >= kVisibleRows ? entryCount - kVisibleRows : 0;
}

std::string BuildViewText(const PasswordList& list, std::uint32_t firstRow) {
  std::string text;
  if (!list.loaded()) return text;
  const std::uint64_t count = list.entryCount();
  // 64-bit so a first row typed near the top of the range cannot wrap.
  for (std::uint64_t i = firstRow; i < std::uint64_t{firstRow} + kVisibleRows && i <= count; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    if (list.flag(index) == 1) {
      text += kMaskRow;
    } else {
      // Slot entryCount holds the end marker and its flag stays 0.
      text += list.entry(index);
    }
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

namespace {

// p + delta kept within 0 .. maxFirstRow; p is the thumb as the scroll bar reports it.
std::uint32_t Clamped(const ViewPosition& at, std::int64_t delta) {
  const std::int64_t target = std::int64_t{at.thumb} + delta;
  const std::int64_t top = MaxFirstRow(at.entryCount);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, top));
}

}  // namespace

std::optional<std::uint32_t> ScrollBarMove(const ViewPosition& at, ScrollRequest request, int trackPos) {
  if (!at.loaded) return std::nullopt;
  switch (request) {
    case ScrollRequest::kLineUp:
      return Clamped(at, -1);
    case ScrollRequest::kLineDown:
      return Clamped(at, 1);
    case ScrollRequest::kPageUp:
      return Clamped(at, -static_cast<std::int64_t>(kVisibleRows));
    case ScrollRequest::kPageDown:
      return Clamped(at, kVisibleRows);
    case ScrollRequest::kThumbTrack: {
      ViewPosition track = at;
      track.thumb = trackPos;
      return Clamped(track, 0);
    }
    case ScrollRequest::kOther:
      break;
  }
  // Thumb released, top, bottom, end of scroll: stay, but still refresh.
  return Clamped(at, 0);
}

std::optional<std::uint32_t> PageUpKeyMove(const ViewPosition& at) {
  if (!at.loaded || at.thumb <= 0) return std::nullopt;
  return Clamped(at, -static_cast<std::int64_t>(kVisibleRows));
}

std::optional<std::uint32_t> PageDownKeyMove(const ViewPosition& at) {
  if (!at.loaded) return std::nullopt;
  return Clamped(at, kVisibleRows);
}

std::optional<std::uint32_t> WheelMove(const ViewPosition& at, int wheelDelta, bool onPasswordSide) {
  if (!at.loaded || !onPasswordSide) return std::nullopt;
  if (wheelDelta < 0) return Clamped(at, kVisibleRows);
  if (at.thumb <= 0) return std::nullopt;
  return Clamped(at, -static_cast<std::int64_t>(kVisibleRows));
}

}  // namespace vng
