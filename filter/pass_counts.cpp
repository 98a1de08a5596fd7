/*
 * Two observers of a deletion pass: one counts matches in all and per word, the other keeps a bit
 * for each matched entry. Begin resets the results and sizes a share for each worker, Block adds
 * to its own worker's share without locks, and End adds the shares up, so results are to be read
 * only after End.
 */
#include "filter/pass_counts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "filter/parallel_blocks.h"

namespace vng {

std::string_view FirstEntry::text() const noexcept {
  const void* nul = std::memchr(slot.data(), 0, slot.size());
  return {slot.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot.data()) : slot.size()};
}

void FirstEntry::Offer(std::uint64_t i, const char* entrySlot) noexcept {
  // The lowest index wins, so the result does not depend on the order in which blocks are run.
  if (i >= index) return;
  index = i;
  std::memcpy(slot.data(), entrySlot, kSlotSize);
}

void FirstEntry::Merge(const FirstEntry& other, std::uint64_t base) noexcept {
  // base turns the other's index into one of the whole stream: index 5 with base 1000 competes as
  // 1005, and a tie keeps the entry held.
  if (!other.found() || other.index + base >= index) return;
  index = other.index + base;
  slot = other.slot;
}

void PassCounts::Merge(const PassCounts& other, std::uint64_t base) {
  remaining += other.remaining;
  matched += other.matched;
  first.Merge(other.first, base);
  if (words.size() < other.words.size()) words.resize(other.words.size());
  for (std::size_t k = 0; k < other.words.size(); ++k) {
    WordCounts& c = words[k];
    const WordCounts& o = other.words[k];
    c.matches += o.matches;
    c.unique += o.unique;
    c.leading += o.leading;
    c.first.Merge(o.first, base);
  }
}

void PassCounter::Begin(const PreparedPass& pass, unsigned workers) {
  shares_.assign(workers, {});
  for (Share& s : shares_) s.counts.words.resize(pass.lines().size());
  counts_ = {};
  counts_.words.resize(pass.lines().size());
}

void PassCounter::Block(const PassBlock& block) {
  Share& mine = shares_[block.worker];
  const std::uint32_t n = block.end - block.begin;
  // Counts the flags as the pass found them; the live ones may already carry this pass's marks.
  mine.counts.remaining += static_cast<std::uint64_t>(std::count(block.before, block.before + n, 0));
  for (std::size_t k = 0; k < block.matched.size(); ++k) {
    const std::uint32_t i = block.matched[k];
    const char* slot = block.slot(i);
    const std::span<const std::uint32_t> hits = block.WordsOf(k);
    ++mine.counts.matched;
    mine.counts.first.Offer(i, slot);
    for (const std::uint32_t w : hits) {
      WordCounts& c = mine.counts.words[w];
      ++c.matches;
      c.first.Offer(i, slot);
    }
    // hits is ascending: its first word is the earliest that matches.
    ++mine.counts.words[hits.front()].leading;
    // With hits {2, 5} both words gain a match, word 2 also leads, and neither is unique; {2}
    // alone raises all three for word 2. front() relies on a matched entry having at least one
    // word.
    if (hits.size() == 1) ++mine.counts.words[hits.front()].unique;
  }
}

void PassCounter::End() {
  for (const Share& s : shares_) counts_.Merge(s.counts);
  shares_.clear();
}

// Blocks start at multiples of kBlockEntries: no two share a word of bits.
static_assert(kBlockEntries % 64 == 0);

void MarkedBits::Begin(const PreparedPass&, unsigned workers) {
  // Rounded up to whole 64-bit words, so 65 entries take two; entry 70 would be bit 6 of word 1.
  bits_.assign((std::size_t{entryCount_} + 63) / 64, 0);
  counts_.assign(workers, 0);
  count_ = 0;
}

void MarkedBits::Block(const PassBlock& block) {
  for (const std::uint32_t i : block.matched) bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  counts_[block.worker] += static_cast<std::uint32_t>(block.matched.size());
}

void MarkedBits::End() {
  count_ = 0;
  for (const std::uint32_t c : counts_) count_ += c;
}

}  // namespace vng
