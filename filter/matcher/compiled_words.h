// The compiled form behind NgWordSet.
//
// Entry bytes are folded into a small alphabet: two bytes share a symbol when
// every pattern position of the set accepts both or neither. Symbol 0 is
// accepted by nothing (LF, NUL, bytes no word names). Each distinct word is
// filed under one key: a window of one to three consecutive positions, chosen
// as the least likely to occur, expanded into every symbol string it accepts.
// An entry probes the keys at each of its columns in a bitmap; only a hit
// leads to the words filed under it, which are then checked in full.
// Anchored words (one start column) may use keys that include the column.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "filter/ng_word.h"

namespace vng::matcher {

inline constexpr int kSlotBytes = 16;
// No entry holds a byte at column 15: a window must end at column 14.
inline constexpr int kLastColumn = 14;
inline constexpr std::uint16_t kRepeat = 0xFFFF;  // the r position

// One family of keys: all windows of one width, with or without the column.
struct KeyTable {
  int width = 0;
  bool anchored = false;
  std::uint32_t keysPerColumn = 0;   // alphabet^width
  std::vector<std::uint64_t> bits;   // one bit per possible key
  std::vector<std::uint32_t> rank;   // keys set before each 64-bit word
  std::vector<std::uint32_t> bucket; // per set key, first record; one extra at the end
  std::vector<std::uint32_t> records;  // word << 4 | window offset
};

struct CompiledWord {
  std::uint32_t firstPosition;
  std::uint16_t startMask;  // columns the first byte may stand at
  std::uint8_t length;
};

// An entry read once: its bytes and their symbols (0 past the text; two
// more zero symbols so a three-symbol key can be formed at every column).
struct EntrySymbols {
  std::array<unsigned char, kSlotBytes> bytes;
  std::array<std::uint8_t, kSlotBytes + 2> sym;
};

class CompiledWords {
 public:
  static CompiledWords Build(const std::vector<NgWord>& words, bool lookAlike);

  std::size_t inputCount() const noexcept { return inputCount_; }
  bool matchesAll() const noexcept { return matchesAll_; }

  void Read(const char* slot, EntrySymbols& e) const noexcept;
  bool Matches(const EntrySymbols& e) const noexcept;
  // Input indexes of every matching word, ascending.
  void AllMatches(const EntrySymbols& e, std::vector<std::uint32_t>& out) const;

  // For tests and the benchmark: the shape the compiler chose.
  int alphabet() const noexcept { return alphabet_; }
  std::size_t distinctWords() const noexcept { return words_.size(); }
  const std::vector<KeyTable>& tables() const noexcept { return tables_; }

 private:
  template <class OnMatch>
  bool Scan(const EntrySymbols& e, OnMatch&& onMatch) const;
  bool Verify(const CompiledWord& w, const EntrySymbols& e, int s) const noexcept;
  bool SetHas(std::uint16_t set, std::uint8_t symbol) const noexcept {
    return (symbolSets_[std::size_t{set} * setWords_ + (symbol >> 6)] >> (symbol & 63)) & 1;
  }

  std::size_t inputCount_ = 0;
  bool matchesAll_ = false;
  int alphabet_ = 1;
  int setWords_ = 1;
  std::array<std::uint8_t, 256> fold_{};
  std::vector<std::uint64_t> symbolSets_;  // setWords_ per distinct position set
  std::vector<CompiledWord> words_;        // distinct words that can match
  std::vector<std::uint16_t> positions_;   // set index or kRepeat
  std::vector<std::uint32_t> originStart_; // per distinct word, into origins_; one extra
  std::vector<std::uint32_t> origins_;     // input indexes, ascending per word
  std::vector<std::uint32_t> always_;      // input indexes of empty patterns
  std::vector<KeyTable> tables_;
  bool needKey_[4] = {};                   // widths some table uses
};

}  // namespace vng::matcher
