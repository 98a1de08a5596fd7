/*
 * Runs one deletion pass in up to two parallel walks over the entries: an optional one that
 * counts, then one that flags. RunExplainedPass parses and checks the NG text, compiles it into
 * one set and hands that set to both walks. Counting has to come first, because it skips flagged
 * entries and would miss this pass's matches once they are marked. In both walks a worker adds to
 * its own share, and the shares are summed after ForEachBlock returns, so the counts need no lock.
 */
#include "cli/explained_pass.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "filter/ng_word.h"
#include "filter/ng_words.h"
#include "filter/parallel_blocks.h"

namespace vng {
namespace {

// One worker's share of the counts; merged after the join.
struct WorkerCounts {
  std::uint32_t remaining = 0;
  std::uint32_t matched = 0;
  std::uint32_t first = kNoEntry;
  std::vector<WordCounts> words;
};

}  // namespace

PassCounts CountMatches(const NgWordSet& set, const PasswordList& list, unsigned threads,
                        const ProgressFn& progress) {
  const std::uint32_t total = list.entryCount();
  const unsigned workers = WorkerCount(total, threads);
  std::vector<WorkerCounts> shares(workers);
  // Sized before the walk starts, so a worker can index its words by the numbers AllMatches gives.
  for (WorkerCounts& s : shares) s.words.resize(set.size());
  const std::uint8_t* flags = list.flags();

  const unsigned used = ForEachBlock(total, workers, progress, [&](std::uint32_t begin, std::uint32_t end,
                                                                   unsigned worker) {
    WorkerCounts& mine = shares[worker];
    // Declared outside the loop so its storage is reused from entry to entry.
    std::vector<std::uint32_t> hits;
    for (std::uint32_t i = begin; i < end; ++i) {
      if (flags[i] != 0) continue;
      ++mine.remaining;
      set.AllMatches(list.slot(i), hits);
      if (hits.empty()) continue;
      ++mine.matched;
      // Blocks finish out of order, and so may the entries of a worker.
      mine.first = std::min(mine.first, i);
      for (const std::uint32_t w : hits) {
        WordCounts& c = mine.words[w];
        ++c.matches;
        c.first = std::min(c.first, i);
      }
      // hits is ascending: its first word is the earliest that matches.
      ++mine.words[hits.front()].leading;
      // With hits {0, 2}, words 0 and 2 each gain a match, word 0 also leads, and neither is
      // unique. With hits {2}, word 2 gains all three.
      if (hits.size() == 1) ++mine.words[hits.front()].unique;
    }
  });

  PassCounts counts;
  counts.words.resize(set.size());
  for (unsigned w = 0; w < used; ++w) {
    const WorkerCounts& s = shares[w];
    counts.remaining += s.remaining;
    counts.matched += s.matched;
    // kNoEntry is the largest 32-bit value, so a share without a match cannot win the minimum.
    counts.first = std::min(counts.first, s.first);
    for (std::size_t k = 0; k < counts.words.size(); ++k) {
      WordCounts& c = counts.words[k];
      c.matches += s.words[k].matches;
      c.unique += s.words[k].unique;
      c.leading += s.words[k].leading;
      c.first = std::min(c.first, s.words[k].first);
    }
  }
  return counts;
}

std::uint32_t MarkMatches(const NgWordSet& set, PasswordList& list, unsigned threads,
                          const ProgressFn& progress) {
  const std::uint32_t total = list.entryCount();
  const unsigned workers = WorkerCount(total, threads);
  std::vector<std::uint32_t> marked(workers, 0);
  const char* slots = list.slots();
  std::uint8_t* flags = list.flags();
  const unsigned used = ForEachBlock(total, workers, progress,
                                     [&](std::uint32_t begin, std::uint32_t end, unsigned worker) {
                                       // Added, not assigned, since a worker may get several
                                       // blocks. begin is widened before the multiplication so
                                       // that the byte offset is not limited to 32 bits.
                                       marked[worker] += set.MarkMatches(
                                           {slots + std::size_t{begin} * kSlotSize, std::size_t{end - begin} * kSlotSize},
                                           {flags + begin, end - begin});
                                     });
  std::uint32_t sum = 0;
  for (unsigned w = 0; w < used; ++w) sum += marked[w];
  return sum;
}

ExplainedOutcome RunExplainedPass(std::string_view ngText, std::uint32_t& deletedCounter,
                                  PasswordList& list, NgLog& log, const ExplainOptions& options) {
  ExplainedOutcome outcome{{FilterResult::kSkipped}, std::nullopt};
  if (ngText.empty()) return outcome;
  const std::vector<NgWordLine> lines = ParseNgWords(ngText);
  if (const std::uint32_t tooLong = FirstTooLongLine(lines)) {
    outcome.filter = {FilterResult::kTooLong, tooLong};
    return outcome;
  }
  // Logged only after the length check, so a refused text leaves no trace, but before the list is
  // looked at, so a text run against an empty list is still logged.
  log.Append(ngText);
  outcome.filter.result = FilterResult::kRan;
  // Zero counts, one per line, are in place before the early return below, so a report on an empty
  // list still has its rows.
  if (options.count) {
    outcome.counts.emplace();
    outcome.counts->words.resize(lines.size());
  }
  if (!list.loaded() || list.entryCount() == 0) return outcome;

  std::vector<NgWord> words;
  words.reserve(lines.size());
  for (const NgWordLine& line : lines) words.push_back(ParseNgWord(line.text));
  const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = options.lookAlike});

  // One progress line for the pass: counting is its first half.
  const std::uint64_t total = list.entryCount();
  const std::uint64_t halves = options.count ? 2 : 1;
  ProgressFn counting, marking;
  if (options.progress) {
    // With 1000 entries and counting on, this walk reports 0 to 1000 of 2000 and marking goes on
    // from 1000 to 2000. Without counting, marking alone runs to 1000 of 1000.
    counting = [&](std::uint64_t done, std::uint64_t) { options.progress(done, halves * total); };
    marking = [&](std::uint64_t done, std::uint64_t) {
      options.progress((halves - 1) * total + done, halves * total);
    };
  }
  if (options.count) outcome.counts = CountMatches(set, list, options.threads, counting);
  outcome.filter.newlyDeleted = MarkMatches(set, list, options.threads, marking);
  // By now the entries are flagged and the text is logged; a throw here leaves only deletedCounter
  // as it was.
  if (outcome.counts && outcome.counts->matched != outcome.filter.newlyDeleted) {
    throw std::logic_error("the counts of the pass (" + std::to_string(outcome.counts->matched) +
                           " entries matched) disagree with the entries it deleted (" +
                           std::to_string(outcome.filter.newlyDeleted) + ")");
  }
  deletedCounter += outcome.filter.newlyDeleted;
  return outcome;
}

}  // namespace vng
