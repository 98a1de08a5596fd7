// The compiled form behind NgWordSet.
//
// Every pattern position becomes an element that yields a column mask for an
// entry (one bit per column where it accepts the byte): a class, up to three
// literal bytes (a letter and its look-alikes), or r (the byte before
// repeated). A word holds at start s when s is one of its start columns and
// every element k has bit s + k.
//
// Most words are not tried on most entries. Entry bytes are folded into a
// small alphabet (two bytes share a symbol when every position of the set
// accepts both or neither; symbol 0 is accepted by nothing: LF, NUL, bytes no
// word names). Each distinct word is filed under one key, the least likely
// to occur of its windows: one symbol, two symbols a gap apart, or three side
// by side, with the column in the key for a word with one start column;
// the window is expanded into every symbol string it accepts. An entry
// probes its keys column by column in small bitmaps; only a hit leads to the
// words filed under it. A word whose every key would hit often (nnnnn,
// hhhhhhh) is cheaper tried on every entry: it is a mask word. Entries are
// marked in small groups so that one entry's memory waits overlap another's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "filter/ng_word.h"

namespace vng::matcher {

inline constexpr int kSlotBytes = 16;
// No entry holds a byte at column 15: a word must end by column 14.
inline constexpr int kLastColumn = 14;

// Element codes: a class index or kRepeatMask (an index into
// EntrySymbols::masks), kElementByte | a literal byte, or kElementLiteral |
// an index into the literals of two or three bytes (look-alikes).
inline constexpr int kClassCount = 11;
inline constexpr std::uint16_t kRepeatMask = kClassCount;
inline constexpr std::uint16_t kElementByte = 0x4000;
inline constexpr std::uint16_t kElementLiteral = 0x8000;

struct LiteralElement {
  std::array<unsigned char, 3> bytes;
  std::uint8_t count;
};

// Words are kept as a stream of 16-bit units, each
//   word index (low, high), columns, offset | length << 4 | shared flag,
//   then the elements, or (shared) their index in shared_ (low, high)
// where columns are the word's start columns shifted by offset: the probe
// columns at which a hit of its key can be its window (for mask words the
// start columns, offset 0).
inline constexpr int kRecordHeader = 4;
inline constexpr std::uint16_t kSharedFlag = 0x100;

// One family of keys: all windows of one shape, with or without the column.
struct KeyTable {
  int width = 0;  // symbols in the key
  int gap = 1;    // columns from the first symbol to the second
  int span = 1;   // columns the window covers
  bool anchored = false;
  std::uint32_t keysPerColumn = 0;    // alphabet^width
  std::vector<std::uint64_t> bits;    // one bit per possible key
  std::vector<std::uint32_t> rank;    // keys set before each 64-bit word
  std::vector<std::uint32_t> bucket;  // per set key, its records in stream; one extra
  std::vector<std::uint16_t> stream;
};

// An entry read once. sym: the folded symbols, 0 at columns that accept
// nothing, two more zeros so a three-symbol key can be formed at every
// column. Masks hold one bit per column.
struct EntrySymbols {
  alignas(16) std::array<unsigned char, kSlotBytes> bytes;
  std::array<std::uint8_t, kSlotBytes + 2> sym;
  std::uint16_t valid;  // before the first NUL, and not LF
  // the classes, then r (valid and equal to the byte before)
  std::array<std::uint16_t, 16> masks;
};

class CompiledWords {
 public:
  static CompiledWords Build(const std::vector<NgWord>& words, bool lookAlike);

  std::size_t inputCount() const noexcept { return inputCount_; }

  void Read(const char* slot, EntrySymbols& e) const noexcept;
  bool Matches(const EntrySymbols& e) const noexcept;
  // NgWordSet::MarkMatches.
  std::uint32_t MarkMatches(const char* slots, std::uint8_t* flags, std::uint32_t begin,
                            std::uint32_t end) const;
  // Input indexes of every matching word, ascending.
  void AllMatches(const EntrySymbols& e, std::vector<std::uint32_t>& out) const;

  // The shape the compiler chose, for tests and the benchmark.
  int alphabet() const noexcept { return alphabet_; }
  std::size_t distinctWords() const noexcept { return originStart_.empty() ? 0 : originStart_.size() - 1; }
  std::size_t maskWords() const noexcept { return maskWordCount_; }
  const std::vector<KeyTable>& tables() const noexcept { return tables_; }

 private:
  template <class OnMatch>
  bool Scan(const EntrySymbols& e, OnMatch&& onMatch) const;
  template <int kWidth, bool kAnchored, class OnMatch>
  bool ScanTable(const KeyTable& t, const EntrySymbols& e, OnMatch& onMatch) const;
  template <class OnMatch>
  bool WalkBucket(const std::uint16_t* p, const std::uint16_t* end, int column, const EntrySymbols& e,
                  OnMatch& onMatch) const;
  // A key hit of one entry of a group, followed up after the whole group's.
  struct PendingHit {
    const KeyTable* table;
    const std::uint16_t* first;
    const std::uint16_t* end;
    std::uint32_t slot;
    std::uint8_t entry;
    std::uint8_t column;
  };
  template <int kWidth, bool kAnchored>
  void CollectHits(const KeyTable& t, const EntrySymbols& e, std::uint8_t entry,
                   std::vector<PendingHit>& out) const;
  void FoldSymbols(EntrySymbols& e) const noexcept;
  bool Holds(const std::uint16_t* elements, int length, const EntrySymbols& e,
             unsigned starts) const noexcept;
  // Holds for a word of classes and r only.
  static bool HoldsMasks(const std::uint16_t* elements, int length, const EntrySymbols& e,
                         unsigned starts) noexcept {
    for (int k = 0; k < length; ++k) starts &= static_cast<unsigned>(e.masks[elements[k]]) >> k;
    return starts != 0;
  }
  unsigned LiteralColumns(const LiteralElement& literal, const EntrySymbols& e) const noexcept;

  std::size_t inputCount_ = 0;
  bool matchesAll_ = false;
  int alphabet_ = 1;
  std::array<std::uint8_t, 256> fold_{};
  std::vector<LiteralElement> literals_;
  std::vector<std::uint16_t> classMaskStream_;  // mask words of classes and r, records as in a bucket
  std::vector<std::uint16_t> maskStream_;       // the other mask words
  std::vector<std::uint16_t> shared_;      // elements of words filed under many keys
  std::size_t maskWordCount_ = 0;
  std::vector<KeyTable> tables_;
  std::vector<std::uint32_t> originStart_;  // per distinct word, into origins_; one extra
  std::vector<std::uint32_t> origins_;      // input indexes, ascending per word
  std::vector<std::uint32_t> always_;       // input indexes of empty patterns
};

}  // namespace vng::matcher
