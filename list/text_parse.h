// The password file's read rule over a text that arrives a byte range at a
// time: Windows text mode (CR LF reads as LF, a lone CR stays, the first
// Ctrl-Z ends the text) and the 16-byte line read (an entry is cut after an
// LF or after 15 bytes). Ranges may be cut anywhere, even between the CR
// and the LF of a pair; the entries are the same however the text is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vng {

// Where the text stands after the ranges parsed so far. Start from a
// default-constructed state at the beginning of a file, or at the byte
// after any LF of it (an LF always ends an entry).
struct TextParseState {
  char piece[32] = {};          // text of the entry begun; slack for 16-byte copies
  std::uint8_t pieceBytes = 0;  // 0..15
  bool crHeld = false;          // the last byte seen was a CR; the next decides
  bool ended = false;           // a Ctrl-Z ended the text (or FinishText ran)
  bool endedAtCtrlZ = false;
  std::uint64_t bytesSeen = 0;  // file bytes parsed, up to the Ctrl-Z if one ended the text
  std::uint64_t lineFeeds = 0;  // LFs in the text so far
};

// Where the entries go. Entry k of this output is the 16-byte slot at
// slots + 16 * k: its text, then NULs (bytes after a NUL read as NUL). Bit
// (bitBase + k) of goesOn is set when that entry is a 15-byte piece of a
// line that goes on in the next entry; bits are only ever set, so clear
// them first. Entries past capacity are counted but not stored, so a
// capacity of 0 counts. goesOn may be null when nobody needs the fact.
struct EntryOutput {
  char* slots = nullptr;
  std::uint64_t* goesOn = nullptr;
  std::uint64_t bitBase = 0;
  std::size_t capacity = 0;
  std::size_t count = 0;  // entries produced so far (stored or not)
};

// Parses the next range of the file. Entries come out once they are
// final: at most 15 bytes and a held CR stay in the state until the next
// range or FinishText. A range of n bytes adds at most n + 1 entries.
// After a Ctrl-Z, ranges are ignored.
void ParseTextRange(std::string_view bytes, TextParseState& state, EntryOutput& out);

// The end of the file: what the state holds becomes the last entry (a held
// CR is a lone CR). At most one entry.
void FinishText(TextParseState& state, EntryOutput& out);

}  // namespace vng
