// The prepared pass and its observers: dry runs that touch nothing, counts
// that agree with the literal matcher and with what the pass marks, and
// counts of consecutive blocks that add up to those of one run.
#include "filter/ng_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter/ng_word.h"
#include "filter/pass_counts.h"

namespace vng {
namespace {

// Entries as the loader stores them: 16-byte aligned slots of text then NULs.
class Slots {
 public:
  explicit Slots(const std::vector<std::string>& entries)
      : bytes_((entries.size() + 2) * kSlotSize), flags_(entries.size() + 1, 0) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::memcpy(Base() + i * kSlotSize, entries[i].data(), entries[i].size());
    }
  }
  EntryRange Range(std::uint32_t begin, std::uint32_t end) {
    return {Base() + std::size_t{begin} * kSlotSize, flags_.data() + begin, end - begin};
  }
  EntryRange All() { return Range(0, static_cast<std::uint32_t>(flags_.size() - 1)); }
  std::vector<std::uint8_t>& flags() { return flags_; }

 private:
  char* Base() {
    const auto p = reinterpret_cast<std::uintptr_t>(bytes_.data());
    return bytes_.data() + (kSlotSize - p % kSlotSize) % kSlotSize;
  }
  std::vector<char> bytes_;
  std::vector<std::uint8_t> flags_;
};

PassRun With(unsigned threads, PassObserver* observer, bool mark = true) {
  PassRun run;
  run.mark = mark;
  run.threads = threads;
  run.observer = observer;
  return run;
}

std::vector<std::string> RandomEntries(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::string alphabet = "0123456789ABCDEFXYZ";
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < n; ++i) {
    std::string e;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int c = 0; c < length; ++c) e += alphabet[random() % alphabet.size()];
    entries.push_back(e + "\n");
  }
  return entries;
}

// The counts as text, so two sets of counts compare in one line and a
// difference shows where it is.
std::string Show(const PassCounts& c) {
  auto first = [](const FirstEntry& f) {
    return f.found() ? std::to_string(f.index) + ":" + std::string(f.text()) : std::string("-");
  };
  std::string s = "remaining " + std::to_string(c.remaining) + " matched " + std::to_string(c.matched) +
                  " first " + first(c.first) + "\n";
  for (const WordCounts& w : c.words) {
    s += std::to_string(w.matches) + " " + std::to_string(w.unique) + " " + std::to_string(w.leading) + " " +
         first(w.first) + "\n";
  }
  return s;
}

// What the literal matcher says, entry by entry, over the entries of flag 0.
PassCounts ReferenceCounts(const std::vector<std::string>& entries, const std::vector<std::uint8_t>& flags,
                           const PreparedPass& pass, std::vector<std::uint32_t>& matched) {
  std::vector<NgWord> words;
  for (const NgWordLine& line : pass.lines()) words.push_back(ParseNgWord(line.text));
  PassCounts c;
  c.words.resize(words.size());
  matched.clear();
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (flags[i] != 0) continue;
    ++c.remaining;
    alignas(16) char slot[kSlotSize] = {};
    std::memcpy(slot, entries[i].data(), entries[i].size());
    std::vector<std::size_t> hits;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (NgWordMatches(entries[i], words[k])) hits.push_back(k);
    }
    if (hits.empty()) continue;
    matched.push_back(i);
    ++c.matched;
    c.first.Offer(i, slot);
    for (const std::size_t k : hits) {
      ++c.words[k].matches;
      c.words[k].first.Offer(i, slot);
    }
    ++c.words[hits.front()].leading;
    if (hits.size() == 1) ++c.words[hits.front()].unique;
  }
  return c;
}

const char kWords[] = "AB\nABC\n3,nn\nXYr\nhhhh\nAB\nZ0Z\n0,X\nFFF\n?????????????\n";

TEST(NgPassTest, DryRunCountsWhatTheMarkingRunThenMarks) {
  // Several blocks per thread; every seventh entry already deleted.
  const std::vector<std::string> entries = RandomEntries(70000, 11);
  const PreparedPass pass(kWords);
  ASSERT_TRUE(pass.runnable());
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Slots slots(entries);
    for (std::size_t i = 0; i < entries.size(); i += 7) slots.flags()[i] = 1;
    const std::vector<std::uint8_t> before = slots.flags();
    std::vector<std::uint32_t> expectedMarked;
    const PassCounts expected = ReferenceCounts(entries, before, pass, expectedMarked);
    ASSERT_GT(expected.matched, 1000u);

    PassCounter dry;
    const std::uint64_t wouldMark = RunPass(pass, slots.All(), With(threads, &dry, false));
    EXPECT_EQ(slots.flags(), before) << "a dry run changed a flag";
    EXPECT_EQ(wouldMark, expected.matched);
    EXPECT_EQ(Show(dry.counts()), Show(expected));

    MarkedBits marked(static_cast<std::uint32_t>(entries.size()));
    const std::uint64_t didMark = RunPass(pass, slots.All(), With(threads, &marked));
    EXPECT_EQ(didMark, wouldMark);
    EXPECT_EQ(marked.count(), didMark);
    ASSERT_EQ(marked.bits().size(), (entries.size() + 63) / 64);
    std::vector<std::uint32_t> markedIndices;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      if ((marked.bits()[i / 64] >> (i % 64)) & 1) markedIndices.push_back(i);
    }
    EXPECT_EQ(markedIndices, expectedMarked);
    std::vector<std::uint8_t> after = before;
    for (const std::uint32_t i : expectedMarked) after[i] = 1;
    EXPECT_EQ(slots.flags(), after);

    // Once marked, the same pass finds nothing more, watched or not.
    PassCounter again;
    EXPECT_EQ(RunPass(pass, slots.All(), With(threads, &again)), 0u);
    EXPECT_EQ(again.counts().matched, 0u);
    EXPECT_EQ(again.counts().remaining, expected.remaining - expected.matched);
    EXPECT_EQ(RunPass(pass, slots.All(), With(threads, nullptr)), 0u);
  }
}

// A stream filters its blocks one at a time; the counts of consecutive
// blocks, merged in order with the entries before each as base, are the
// counts of one run over all of them, wherever the cuts fall.
TEST(NgPassTest, CountsOfConsecutiveBlocksMergeToTheCountsOfOneRun) {
  const std::vector<std::string> entries = RandomEntries(40000, 5);
  const PreparedPass pass(kWords);
  Slots whole(entries);
  PassCounter one;
  RunPass(pass, whole.All(), With(1, &one, false));

  const std::vector<std::vector<std::uint32_t>> cuts = {
      {0, 40000}, {0, 1, 40000}, {0, 16384, 16385, 40000}, {0, 7, 9000, 9001, 39999, 40000}};
  for (const std::vector<std::uint32_t>& cut : cuts) {
    Slots blocks(entries);
    PassCounts merged;
    for (std::size_t b = 0; b + 1 < cut.size(); ++b) {
      PassCounter counter;
      RunPass(pass, blocks.Range(cut[b], cut[b + 1]), With(2, &counter));
      merged.Merge(counter.counts(), cut[b]);
    }
    EXPECT_EQ(Show(merged), Show(one.counts())) << "cuts " << cut.size();
  }
}

TEST(NgPassTest, PreparingCutsTheTextAndRefusesALongLine) {
  struct Case {
    std::string text;
    bool empty;
    std::uint32_t tooLong;
    std::size_t lines;
  };
  const Case cases[] = {
      {"", true, 0, 0},
      {"\r\n", false, 0, 0},
      {"AB\r\n\r\nCD", false, 0, 2},
      {"AB\n3,ABCDEFGHIJKLMN\nCD", false, 2, 3},  // the start column counts toward the 15 bytes
      {"AB\n2,ABCDEFGHIJKLM\n", false, 0, 2},  // 15 bytes in all
  };
  for (const Case& c : cases) {
    const PreparedPass pass(c.text);
    EXPECT_EQ(pass.empty(), c.empty) << c.text;
    EXPECT_EQ(pass.tooLongLine(), c.tooLong) << c.text;
    EXPECT_EQ(pass.lines().size(), c.lines) << c.text;
    EXPECT_EQ(pass.runnable(), !c.empty && c.tooLong == 0) << c.text;
    EXPECT_EQ(pass.text(), c.text);
    if (pass.runnable()) {
      EXPECT_EQ(pass.set().size(), c.lines) << c.text;
    }
  }
}

// Records what an observer is shown, as an observer should keep it: a share
// per worker, which only that worker writes.
class Recorder final : public PassObserver {
 public:
  void Begin(const PreparedPass&, unsigned workers) override {
    ++begun;
    seen.assign(workers, {});
    matchedOkOf.assign(workers, 1);
  }
  void Block(const PassBlock& b) override {
    auto& mine = seen[b.worker];
    for (std::uint32_t i = b.begin; i < b.end; ++i) mine.push_back({i, b.before[i - b.begin]});
    bool ok = std::is_sorted(b.matched.begin(), b.matched.end());
    for (const std::uint32_t i : b.matched) ok = ok && i >= b.begin && i < b.end && b.before[i - b.begin] == 0;
    if (!ok) matchedOkOf[b.worker] = 0;
  }
  void End() override { ++ended; }
  bool matchedOk() const { return std::find(matchedOkOf.begin(), matchedOkOf.end(), 0) == matchedOkOf.end(); }
  int begun = 0, ended = 0;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> seen;
  std::vector<char> matchedOkOf;
};

TEST(NgPassTest, ObserverSeesEveryEntryOnceWithTheFlagsAsFound) {
  const std::vector<std::string> entries = RandomEntries(100000, 3);
  const PreparedPass pass("AB\nXY");
  Slots slots(entries);
  for (std::size_t i = 0; i < entries.size(); i += 3) slots.flags()[i] = 1;
  const std::vector<std::uint8_t> before = slots.flags();
  Recorder recorder;
  RunPass(pass, slots.All(), With(4, &recorder));
  EXPECT_EQ(recorder.begun, 1);
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_TRUE(recorder.matchedOk());
  std::vector<std::pair<std::uint32_t, std::uint8_t>> all;
  for (const auto& share : recorder.seen) all.insert(all.end(), share.begin(), share.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), entries.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i].first, i);
    ASSERT_EQ(all[i].second, before[i]) << "the observer saw a flag the pass had already set";
  }

  // An empty range still opens and closes the watch.
  Recorder none;
  PassCounter counter;
  RunPass(pass, slots.Range(5, 5), With(0, &none));
  RunPass(pass, slots.Range(5, 5), With(0, &counter));
  EXPECT_EQ(none.begun + none.ended, 2);
  EXPECT_EQ(counter.counts().words.size(), 2u);
  EXPECT_EQ(counter.counts().remaining, 0u);
}

}  // namespace
}  // namespace vng
