// What a load of some file bytes must give, worked out byte by byte in the
// plainest way, and a check of a loaded list against it. Shared by the fault
// tests and the loader's fuzz target.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "list/password_list.h"

namespace vng::model {

// The text a Windows text-mode read delivers: up to the first Ctrl-Z, each
// CR LF as LF, a lone CR kept.
inline std::string TextModeText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

// Entries as the line reads cut them: after an LF, or after 15 bytes.
// Each is given as shown, saved and matched: up to its first NUL.
inline std::vector<std::string> VisibleEntries(std::string_view bytes) {
  std::vector<std::string> entries;
  std::string piece;
  auto flush = [&] {
    entries.push_back(piece.substr(0, piece.find('\0')));
    piece.clear();
  };
  for (char c : TextModeText(bytes)) {
    piece.push_back(c);
    if (c == '\n' || piece.size() == kMaxEntryBytes) flush();
  }
  if (!piece.empty()) flush();
  return entries;
}

// Empty when the list holds exactly what the file bytes give, else the
// first difference found.
inline std::string CheckLoadedList(std::string_view bytes, const PasswordList& list) {
  if (!list.loaded()) return "no list is loaded";
  const std::uint32_t count = list.entryCount();
  if (count > bytes.size()) return "more entries than bytes in the file";
  const std::vector<std::string> want = VisibleEntries(bytes);
  if (count != want.size()) {
    return "count " + std::to_string(count) + ", expected " + std::to_string(want.size());
  }
  for (std::uint32_t i = 0; i <= count; ++i) {
    const char* slot = list.slot(i);
    const void* nul = std::memchr(slot, 0, kSlotSize);
    if (!nul) return "slot " + std::to_string(i) + " has no terminator";
    const auto len = static_cast<std::size_t>(static_cast<const char*>(nul) - slot);
    for (std::size_t k = len; k < kSlotSize; ++k) {
      if (slot[k] != 0) return "slot " + std::to_string(i) + " has bytes after its first NUL";
    }
    const std::string_view text(slot, len);
    if (list.entry(i) != text) return "entry(" + std::to_string(i) + ") differs from its slot";
    if (list.flag(i) != 0) return "flag " + std::to_string(i) + " is not 0 after a load";
    if (i == count) {
      if (text != kEndMarker) return "the end marker is missing";
      break;
    }
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf + 1 != len) {
      return "entry " + std::to_string(i) + " has an LF before its last byte";
    }
    if (text != want[i]) return "entry " + std::to_string(i) + " differs from the file";
  }
  return {};
}

}  // namespace vng::model
