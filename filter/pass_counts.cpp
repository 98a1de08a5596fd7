#include "filter/pass_counts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace vng {

std::string_view FirstEntry::text() const noexcept {
  const void* nul = std::memchr(slot.data(), 0, slot.size());
  return {slot.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot.data()) : slot.size()};
}

void FirstEntry::Offer(std::uint64_t i, const char* entrySlot) noexcept {
  if (i >= index) return;
  index = i;
  std::memcpy(slot.data(), entrySlot, kSlotSize);
}

void FirstEntry::Merge(const FirstEntry& other, std::uint64_t base) noexcept {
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
  set_ = &pass.set();
  shares_.assign(workers, {});
  for (Share& s : shares_) s.counts.words.resize(pass.lines().size());
  counts_ = {};
  counts_.words.resize(pass.lines().size());
}

void PassCounter::Block(const PassBlock& block) {
  Share& mine = shares_[block.worker];
  const std::uint32_t n = block.end - block.begin;
  mine.counts.remaining += static_cast<std::uint64_t>(std::count(block.before, block.before + n, 0));
  // Only what the pass matched is asked for its words: an entry no word
  // matches costs nothing beyond the pass itself.
  for (const std::uint32_t i : block.matched) {
    const char* slot = block.slot(i);
    set_->AllMatches(slot, mine.hits);
    if (mine.hits.empty()) {
      ++mine.unexplained;
      continue;
    }
    ++mine.counts.matched;
    mine.counts.first.Offer(i, slot);
    for (const std::uint32_t w : mine.hits) {
      WordCounts& c = mine.counts.words[w];
      ++c.matches;
      c.first.Offer(i, slot);
    }
    // hits is ascending: its first word is the earliest that matches.
    ++mine.counts.words[mine.hits.front()].leading;
    if (mine.hits.size() == 1) ++mine.counts.words[mine.hits.front()].unique;
  }
}

void PassCounter::End() {
  std::uint64_t unexplained = 0, matched = 0;
  for (const Share& s : shares_) {
    counts_.Merge(s.counts);
    unexplained += s.unexplained;
  }
  matched = counts_.matched + unexplained;
  shares_.clear();
  if (unexplained != 0) {
    throw std::logic_error("the counts of the pass (" + std::to_string(counts_.matched) +
                           " entries matched) disagree with the entries it deleted (" +
                           std::to_string(matched) + ")");
  }
}

void MarkedIndices::Begin(const PreparedPass&, unsigned workers) {
  shares_.assign(workers, {});
  indices_.clear();
}

void MarkedIndices::Block(const PassBlock& block) {
  if (block.matched.empty()) return;
  shares_[block.worker].push_back({block.begin, {block.matched.begin(), block.matched.end()}});
}

void MarkedIndices::End() {
  std::vector<Piece> pieces;
  std::size_t total = 0;
  for (std::vector<Piece>& share : shares_) {
    for (Piece& p : share) {
      total += p.indices.size();
      pieces.push_back(std::move(p));
    }
  }
  shares_.clear();
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
  indices_.reserve(total);
  for (const Piece& p : pieces) indices_.insert(indices_.end(), p.indices.begin(), p.indices.end());
}

}  // namespace vng
