// What a load of some file bytes and a save of its entries must give,
// worked out byte by byte in the plainest way, and a check of a loaded list
// against it. Shared by the fault tests, the list's differential test and
// the loader's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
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

// An entry as shown, saved and matched (up to its first NUL), and whether
// its line ended in it: with an LF (perhaps after a NUL) or at the end of
// the text, rather than going on in the next entry.
struct Piece {
  std::string text;
  bool lineEnds;
  bool operator==(const Piece&) const = default;
};

// Entries as the line reads cut them: after an LF, or after 15 bytes.
inline std::vector<Piece> Pieces(std::string_view bytes) {
  std::vector<Piece> entries;
  std::string piece;
  const std::string text = TextModeText(bytes);
  for (std::size_t i = 0; i < text.size(); ++i) {
    piece.push_back(text[i]);
    const bool lf = text[i] == '\n';
    if (lf || piece.size() == kMaxEntryBytes || i + 1 == text.size()) {
      entries.push_back({piece.substr(0, piece.find('\0')), lf || i + 1 == text.size()});
      piece.clear();
    }
  }
  return entries;
}

inline std::vector<std::string> VisibleEntries(std::string_view bytes) {
  std::vector<std::string> out;
  for (Piece& p : Pieces(bytes)) out.push_back(std::move(p.text));
  return out;
}

// What a save of the entries whose flag equals flagValue writes: each text
// with LF as CR LF, and CR LF after one without a line break of its own
// when another follows, unless that is the next piece of the same line.
inline std::string SavedBytes(const std::vector<Piece>& entries, const std::vector<std::uint8_t>& flags,
                              std::uint8_t flagValue) {
  std::string out;
  std::size_t last = 0;
  bool open = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (flags[i] != flagValue) continue;
    if (open && !(i == last + 1 && !entries[last].lineEnds)) out += "\r\n";
    for (char c : entries[i].text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    open = entries[i].text.empty() || entries[i].text.back() != '\n';
    last = i;
  }
  return out;
}

// Where a load must say the text was cut: the 1-based line of the first
// Ctrl-Z and the bytes after it, when one of those is not Ctrl-Z, CR or LF;
// {0, 0} otherwise.
struct Cut {
  std::uint64_t line;
  std::uint64_t unreadBytes;
  bool operator==(const Cut&) const = default;
};

inline Cut CutOf(std::string_view bytes) {
  const std::size_t z = bytes.find('\x1A');
  if (z == std::string_view::npos) return {0, 0};
  const std::string_view rest = bytes.substr(z + 1);
  if (rest.find_first_not_of(std::string_view("\x1A\r\n", 3)) == std::string_view::npos) return {0, 0};
  std::uint64_t lfs = 0;
  for (std::size_t i = 0; i < z; ++i) lfs += bytes[i] == '\n';
  return {lfs + 1, rest.size()};
}

// Empty when the list holds exactly what the file bytes give, else the
// first difference found.
inline std::string CheckLoadedList(std::string_view bytes, const PasswordList& list) {
  if (!list.loaded()) return "no list is loaded";
  const std::uint32_t count = list.entryCount();
  if (count > bytes.size()) return "more entries than bytes in the file";
  const std::vector<Piece> want = Pieces(bytes);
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
    if (text != want[i].text) return "entry " + std::to_string(i) + " differs from the file";
    if (list.lineEnds(i) != want[i].lineEnds) {
      return "entry " + std::to_string(i) + (want[i].lineEnds ? " should" : " should not") + " end its line";
    }
  }
  return {};
}

}  // namespace vng::model
