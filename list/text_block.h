// A password file taken a block at a time instead of loaded whole: the
// entries of one block of its raw bytes by the loader's own reading rules,
// and the saved bytes of such entries by the save's own rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "list/password_list.h"

namespace vng {

// The entries of one block, as LoadPasswordFile would hold them: 16-byte
// slots (text, then NUL padding) and a bit per entry whose line goes on in
// the next entry. Its storage is kept for the next block parsed into it.
class TextBlock {
 public:
  TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock();

  std::uint32_t count() const noexcept { return count_; }
  // count() slots, 16-byte aligned, kSlotSize bytes apart.
  const char* slots() const noexcept { return slots_; }
  // Bit i set: entry i is a 15-byte piece of a line that goes on in entry
  // i + 1 (for the last entry: in the next block).
  const std::uint64_t* goesOn() const noexcept { return goesOn_; }
  // LFs of the text (up to a Ctrl-Z).
  std::uint64_t lineBreaks() const noexcept { return lineBreaks_; }
  // A Ctrl-Z ended the text, textBytes() into the block.
  bool atCtrlZ() const noexcept { return atCtrlZ_; }
  std::uint64_t textBytes() const noexcept { return textBytes_; }

 private:
  friend void ParseTextBlock(std::string_view, bool, TextBlock&);
  char* slots_ = nullptr;
  std::uint64_t* goesOn_ = nullptr;
  std::size_t capacity_ = 0;  // slots
  std::uint32_t count_ = 0;
  std::uint64_t lineBreaks_ = 0;
  std::uint64_t textBytes_ = 0;
  bool atCtrlZ_ = false;
};

// Reads bytes as the loader reads a file (text mode: CR LF as LF, Ctrl-Z
// ends the text, lines cut after an LF or after 15 bytes). A block starts
// at the start of the input, right after an LF, or where the block before
// cut a line. inputEnds false: more input follows, and the block ends right
// after an LF or after a whole number of 15-byte pieces of a line (never
// between a CR and its LF), that line going on in the next block.
// At most 2^32 - 1 entries a block.
void ParseTextBlock(std::string_view bytes, bool inputEnds, TextBlock& out);

// What the save of a list carries from one run of entries to the next.
struct SaveJoin {
  bool open = false;       // the last entry written has no line break of its own
  bool continues = false;  // ... and was the last entry of its run, its line going on
};

// Appends to out, as the NEW-PW (flagValue 0) or HAZURE (1) file gets them,
// the entries [0, count) of a run whose flag is flagValue: LF as CR LF, and
// CR LF between an entry without a line break of its own and the next one
// written, unless that is the next piece of the same line. Runs in order
// with one join give the bytes of one save of them all; SaveEntries is this.
void AppendSavedEntries(std::string& out, const char* slots, const std::uint8_t* flags,
                        const std::uint64_t* goesOn, std::uint32_t count, std::uint8_t flagValue,
                        SaveJoin& join);

// The room those bytes may take: at most 15 bytes and CR LF an entry, CR LF
// before it, and whole slots are copied, so the last one needs a slot's.
constexpr std::size_t SavedEntriesRoom(std::uint32_t count) {
  return std::size_t{count} * (kMaxEntryBytes + 4) + kSlotSize;
}

// AppendSavedEntries into out, which has SavedEntriesRoom(count) bytes;
// returns how many it wrote.
std::size_t WriteSavedEntries(char* out, const char* slots, const std::uint8_t* flags, const std::uint64_t* goesOn,
                              std::uint32_t count, std::uint8_t flagValue, SaveJoin& join);

}  // namespace vng
