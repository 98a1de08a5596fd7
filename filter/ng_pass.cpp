#include "filter/ng_pass.h"

#include <algorithm>
#include <cstring>

#include "filter/ng_word.h"
#include "filter/parallel_blocks.h"

namespace vng {

PreparedPass::PreparedPass(std::string_view text, const CompileOptions& options)
    : text_(text), lines_(ParseNgWords(text)), tooLongLine_(FirstTooLongLine(lines_)) {
  if (!runnable()) return;
  std::vector<NgWord> words;
  words.reserve(lines_.size());
  for (const NgWordLine& line : lines_) words.push_back(ParseNgWord(line.text));
  set_ = NgWordSet::Compile(words, options);
}

namespace {

std::span<const char> Slots(EntryRange range, std::uint32_t begin, std::uint32_t end) {
  return {range.slots + std::size_t{begin} * kSlotSize, std::size_t{end - begin} * kSlotSize};
}

// A worker's room for finding what a block matched without touching the
// flags before the observer has seen them.
struct Scratch {
  std::vector<std::uint8_t> flags;
  std::vector<std::uint32_t> matched;
  // With words: the block's remaining entries, their words, and those of
  // the matched ones laid end to end.
  std::vector<const char*> slots;
  std::vector<std::uint32_t> groupIndex;
  std::vector<std::vector<std::uint32_t>> groupWords;
  std::vector<std::uint32_t> wordStarts;
  std::vector<std::uint32_t> words;
};

// The remaining entries of [begin, end) that some word matches, each with
// all its words: the whole block's remaining entries asked at once.
void MatchWithWords(const NgWordSet& set, EntryRange range, std::uint32_t begin, std::uint32_t end,
                    Scratch& scratch) {
  scratch.slots.clear();
  scratch.groupIndex.clear();
  for (std::uint32_t i = begin; i < end; ++i) {
    if (range.flags[i] != 0) continue;
    scratch.slots.push_back(range.slots + std::size_t{i} * kSlotSize);
    scratch.groupIndex.push_back(i);
  }
  if (scratch.groupWords.size() < scratch.slots.size()) scratch.groupWords.resize(scratch.slots.size());
  set.AllMatches(scratch.slots, scratch.groupWords);
  scratch.wordStarts.assign(1, 0);
  scratch.words.clear();
  for (std::size_t k = 0; k < scratch.slots.size(); ++k) {
    const std::vector<std::uint32_t>& w = scratch.groupWords[k];
    if (w.empty()) continue;
    scratch.matched.push_back(scratch.groupIndex[k]);
    scratch.words.insert(scratch.words.end(), w.begin(), w.end());
    scratch.wordStarts.push_back(static_cast<std::uint32_t>(scratch.words.size()));
  }
}

std::uint32_t ObservedBlock(const NgWordSet& set, EntryRange range, std::uint32_t begin, std::uint32_t end,
                            unsigned worker, const PassRun& run, Scratch& scratch) {
  const std::uint32_t n = end - begin;
  const std::uint8_t* before = range.flags + begin;
  scratch.matched.clear();
  const bool withWords = run.observer && run.observer->wantsWords();
  if (withWords) {
    MatchWithWords(set, range, begin, end, scratch);
  } else {
    scratch.flags.assign(before, before + n);
    if (set.MarkMatches(Slots(range, begin, end), scratch.flags) != 0) {
      for (std::uint32_t k = 0; k < n; ++k) {
        if (scratch.flags[k] != before[k]) scratch.matched.push_back(begin + k);
      }
    }
  }
  const auto found = static_cast<std::uint32_t>(scratch.matched.size());
  if (run.observer) {
    PassBlock block{begin, end, range.slots, before, scratch.matched, worker, {}, {}};
    if (withWords) {
      block.wordStarts = scratch.wordStarts;
      block.words = scratch.words;
    }
    run.observer->Block(block);
  }
  if (run.mark) {
    for (const std::uint32_t i : scratch.matched) range.flags[i] = 1;
  }
  return found;
}

}  // namespace

std::uint64_t RunPass(const PreparedPass& pass, EntryRange range, const PassRun& run) {
  const unsigned workers = WorkerCount(range.count, run.threads);
  if (run.observer) run.observer->Begin(pass, workers);
  std::vector<std::uint64_t> found(workers, 0);
  const NgWordSet& set = pass.set();
  if (run.mark && !run.observer) {
    // The plain pass flags in place.
    ForEachBlock(range.count, workers, run.progress, [&](std::uint32_t begin, std::uint32_t end, unsigned worker) {
      found[worker] += set.MarkMatches(Slots(range, begin, end), {range.flags + begin, end - begin});
      if (run.blockDone) run.blockDone(begin, end);
    });
  } else {
    std::vector<Scratch> scratch(workers);
    ForEachBlock(range.count, workers, run.progress, [&](std::uint32_t begin, std::uint32_t end, unsigned worker) {
      found[worker] += ObservedBlock(set, range, begin, end, worker, run, scratch[worker]);
      if (run.blockDone) run.blockDone(begin, end);
    });
  }
  if (run.observer) run.observer->End();
  std::uint64_t sum = 0;
  for (const std::uint64_t f : found) sum += f;
  return sum;
}

}  // namespace vng
