// Observers of a pass (ng_pass.h): what each NG word matches, for the batch
// command's --stats and the window's preview alike, and the indices a pass
// marks, for taking it back.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/ng_pass.h"
#include "list/password_list.h"

namespace vng {

inline constexpr std::uint64_t kNoEntry = std::numeric_limits<std::uint64_t>::max();

// The earliest entry of some kind: its index and its text, kept so a report
// can name it when the entries themselves are long gone (a stream).
struct FirstEntry {
  std::uint64_t index = kNoEntry;
  std::array<char, kSlotSize> slot{};

  bool found() const noexcept { return index != kNoEntry; }
  // The entry as stored, up to its first NUL (its LF included when it has one).
  std::string_view text() const noexcept;
  void Offer(std::uint64_t i, const char* entrySlot) noexcept;
  // other's index is relative to base.
  void Merge(const FirstEntry& other, std::uint64_t base) noexcept;
};

// What one NG word did among the entries remaining when its pass began.
struct WordCounts {
  std::uint64_t matches = 0;  // entries it matches
  std::uint64_t unique = 0;   // of those, entries no other word of the pass matches
  std::uint64_t leading = 0;  // of those, entries no earlier word of the pass matches
  FirstEntry first;           // the first entry it matches
};

struct PassCounts {
  std::uint64_t remaining = 0;  // entries not yet deleted when the pass began
  std::uint64_t matched = 0;    // of those, entries some word matches
  FirstEntry first;
  std::vector<WordCounts> words;  // one per NG-word line, in order

  // Adds the counts of other, whose entry indices start at base: the worker
  // shares of one run (base 0), or the blocks of a stream in order (base:
  // the entries of the blocks before). Sizes words to other's if shorter.
  void Merge(const PassCounts& other, std::uint64_t base = 0);
};

// Counts, over the entries remaining when the pass began, what every word
// of the pass matches. Run it with PassRun::mark false for a dry run.
class PassCounter final : public PassObserver {
 public:
  void Begin(const PreparedPass& pass, unsigned workers) override;
  void Block(const PassBlock& block) override;
  void End() override;
  // The words come with the blocks.
  bool wantsWords() const override { return true; }

  // Valid after End; words has one element per line of the pass.
  const PassCounts& counts() const noexcept { return counts_; }

 private:
  struct Share {
    PassCounts counts;
  };
  std::vector<Share> shares_;
  PassCounts counts_;
};

// The entries (of the range) the pass matched, one bit each, set by each
// worker as its blocks end: nothing is gathered after the pass, which a
// pass deleting millions of entries would otherwise wait for on one thread.
class MarkedBits final : public PassObserver {
 public:
  explicit MarkedBits(std::uint32_t entryCount) : entryCount_(entryCount) {}
  void Begin(const PreparedPass& pass, unsigned workers) override;
  void Block(const PassBlock& block) override;
  void End() override;

  // Valid after End: bit i of word i / 64 for entry i; how many are set.
  const std::vector<std::uint64_t>& bits() const noexcept { return bits_; }
  std::vector<std::uint64_t> TakeBits() noexcept { return std::move(bits_); }
  std::uint32_t count() const noexcept { return count_; }

 private:
  std::uint32_t entryCount_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> counts_;  // per worker
  std::uint32_t count_ = 0;
};

}  // namespace vng
