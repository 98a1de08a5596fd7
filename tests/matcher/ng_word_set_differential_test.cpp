// The compiled set against the literal matcher over seeded random NG words
// and entries, from one word to twenty thousand. Words are partly cut from
// the generated entries so that a fair share of them match.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "filter/ng_word.h"
#include "filter/ng_word_set.h"
#include "list/password_list.h"
#include "tests/matcher/matcher_settings.h"

namespace vng {
namespace {

using Slot = std::array<char, kSlotSize>;

std::string_view Stored(const Slot& slot) {
  const void* nul = std::memchr(slot.data(), 0, kSlotSize);
  return {slot.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot.data())
                           : kSlotSize};
}

class Generator {
 public:
  // narrow: only bytes from the pools (a small folded alphabet); otherwise
  // any byte may turn up.
  Generator(std::uint64_t seed, bool narrow) : rng_(seed), narrow_(narrow) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  char EntryByte() {
    // Small letters and the rest of 0x60..0x7F share the wide prefilter's
    // entries of 0x40..0x5F: both ends of that range are here.
    static constexpr std::string_view kPool =
        "ABCEHIOUYZGLST0123456789!-.,?cnm\xBA\xC5\xD1\x82\x83\x61 `_@\x7Fzpq";
    if (!narrow_ && Chance(8)) return static_cast<char>(Uniform(1, 255));
    return kPool[static_cast<std::size_t>(Uniform(0, static_cast<int>(kPool.size()) - 1))];
  }

  Slot Entry() {
    Slot slot{};
    int length;
    bool lf = true;
    const int kind = Uniform(0, 99);
    if (kind < 55) {
      length = 14;
    } else if (kind < 70) {
      length = 15;
      lf = false;
    } else if (kind < 80) {
      length = Uniform(0, 13);
    } else if (kind < 85) {
      length = 0;  // LF only
    } else if (kind < 90) {
      length = 0;  // empty
      lf = false;
    } else {
      length = Uniform(1, 15);
      lf = false;
    }
    for (int c = 0; c < length; ++c) {
      slot[static_cast<std::size_t>(c)] =
          c > 0 && Chance(20) ? slot[static_cast<std::size_t>(c) - 1] : EntryByte();
    }
    if (lf) slot[static_cast<std::size_t>(length)] = '\n';
    if (kind >= 90) {
      // A NUL inside the text: the rest of the slot reads as NUL.
      const int cut = Uniform(0, length - 1);
      std::fill(slot.begin() + cut, slot.end(), '\0');
    }
    return slot;
  }

  std::string StartText() {
    static constexpr std::string_view kForms[] = {
        "-1", "-0x1", "-2", "-80000000", "FFFFFFFF", "7FFFFFFF", "100", "", "G", " 3",
        "+a", "0x", "0xC", "e", "F", "-FFFFFFFFF", "\t0X0d", "10", "f",
    };
    if (Chance(50)) {
      static constexpr char kHex[] = "0123456789ABCDEFabcdef";
      const int value = Uniform(0, 15);
      std::string text(1, kHex[value < 10 || Chance(50) ? value : value + 6]);
      return text;
    }
    return std::string(kForms[static_cast<std::size_t>(Uniform(0, std::size(kForms) - 1))]);
  }

  char PatternByte() {
    static constexpr std::string_view kClasses = "?acghnrsv\xBA\xC5\xD1";
    const int kind = Uniform(0, 99);
    if (kind < 35) return kClasses[static_cast<std::size_t>(Uniform(0, kClasses.size() - 1))];
    if (kind < 37) return Chance(50) ? '\n' : '\0';
    if (kind < 40) return ',';
    return EntryByte();
  }

  // A pattern that some entry holds, with some bytes turned into classes.
  std::string PatternFrom(const Slot& entry) {
    const std::string_view text = Stored(entry);
    if (text.empty()) return std::string(1, EntryByte());
    const int from = Uniform(0, static_cast<int>(text.size()) - 1);
    const int length = Uniform(1, std::min<int>(6, static_cast<int>(text.size()) - from));
    std::string pattern(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length)));
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      const auto b = static_cast<unsigned char>(pattern[k]);
      if (k > 0 && pattern[k - 1] == pattern[k] && Chance(50)) {
        pattern[k] = 'r';
      } else if (Chance(25)) {
        if (b >= '0' && b <= '9') pattern[k] = "nh?"[Uniform(0, 2)];
        else if (b >= 'A' && b <= 'Z') pattern[k] = "a?cgvh"[Uniform(0, 5)];
        else if (b == '!' || b == '-' || b == '.') pattern[k] = 's';
        else if (b == 'c') pattern[k] = '\xBA';
      }
    }
    return pattern;
  }

  // A word of three positions or more, most of four or more, as in a
  // blocklist: taken from an entry, at most one of its bytes turned into a
  // class (so that every word has a key of few codes strings), some with a
  // start column; with `broad`, a few of the batch's kind among them.
  std::string LongLine(const std::vector<Slot>& entries, bool broad, bool quads) {
    // Broad words and short ones beside them, tried on every entry.
    static constexpr const char* kBroad[] = {"nnnnnnn", "vvvvv", "hhhhhhhhh", "0,AB", "ccccccc", "3,Q", "?s?", "AB"};
    if (broad && Chance(3)) return kBroad[Uniform(0, static_cast<int>(std::size(kBroad)) - 1)];
    std::string_view text;
    for (int tries = 0; text.size() < 4 && tries < 100; ++tries) {
      text = Stored(entries[static_cast<std::size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))]);
      text = text.substr(0, text.find('\n'));
    }
    if (text.size() < 4) return "WORD";
    const int from = Uniform(0, static_cast<int>(text.size()) - 4);
    const int length = Uniform(!quads && Chance(15) ? 3 : 4, std::min<int>(10, static_cast<int>(text.size()) - from));
    std::string pattern(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length)));
    // Bytes of the entry that are pattern codes would make it broad, a
    // comma would cut it short.
    for (char& b : pattern) {
      if (std::string_view("?acghnrsv,\xBA\xC5\xD1").find(b) != std::string_view::npos) b = 'Q';
      // Plain: rare bytes would make a triple the better key.
      if (quads && !(b >= '0' && b <= '9') && !(b >= 'A' && b <= 'Z')) b = 'Q';
    }
    if (!quads && Chance(30)) {
      const auto k = static_cast<std::size_t>(Uniform(1, length - 1));
      const auto b = static_cast<unsigned char>(pattern[k]);
      if (pattern[k - 1] == pattern[k]) pattern[k] = 'r';
      else if (b >= '0' && b <= '9') pattern[k] = 'n';
      else if (b >= 'A' && b <= 'Z') pattern[k] = "avh"[Uniform(0, 2)];
    }
    return !quads && Chance(25) ? StartText() + "," + pattern : pattern;
  }

  std::string Line(const std::vector<Slot>& entries, const std::vector<std::string>& earlier) {
    if (!earlier.empty() && Chance(5)) {
      return earlier[static_cast<std::size_t>(Uniform(0, static_cast<int>(earlier.size()) - 1))];
    }
    std::string line;
    if (Chance(35)) line = StartText() + ",";
    const int room = static_cast<int>(kMaxNgWordBytes - line.size());
    std::string pattern;
    if (Chance(3)) {
      // empty pattern
    } else if (Chance(50) && !entries.empty()) {
      pattern = PatternFrom(entries[static_cast<std::size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))]);
    } else {
      const int length = Chance(85) ? Uniform(1, 5) : Uniform(1, 15);
      for (int k = 0; k < length; ++k) pattern += PatternByte();
    }
    if (line.empty() && pattern.empty()) pattern = "A";
    line += pattern.substr(0, static_cast<std::size_t>(std::max(room, 0)));
    return line;
  }

 private:
  std::mt19937_64 rng_;
  bool narrow_;
};

// The look-alike reading with nothing clever: a literal letter or digit
// accepts the bytes of its group, everything else is asked of the literal
// matcher one position at a time.
bool LookAlikeAccepts(unsigned char p, unsigned char e) {
  static constexpr std::string_view kGroups[] = {"0O", "1IL", "2Z", "3E", "4A",
                                                 "5S", "6G", "7T", "8B"};
  if (p == 'I' && e == 'L') return false;  // I and L are each like 1, not like each other
  if (p == 'L' && e == 'I') return false;
  for (std::string_view g : kGroups) {
    if (g.find(static_cast<char>(p)) != std::string_view::npos &&
        g.find(static_cast<char>(e)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool LookAlikeMatchAt(std::string_view entry, std::string_view pattern, std::int64_t s) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const std::int64_t column = s + static_cast<std::int64_t>(k);
    const auto p = static_cast<unsigned char>(pattern[k]);
    if (p == 'r') {
      if (k == 0 || column < 1 || column >= static_cast<std::int64_t>(entry.size())) return false;
      const auto e = static_cast<unsigned char>(entry[static_cast<std::size_t>(column)]);
      if (e == '\n' || e != static_cast<unsigned char>(entry[static_cast<std::size_t>(column - 1)])) {
        return false;
      }
      continue;
    }
    if (MatchAt(entry, pattern.substr(k, 1), column)) continue;
    // The literal matcher refused; a look-alike still counts at a readable column.
    if (column < 0 || column >= static_cast<std::int64_t>(entry.size())) return false;
    const auto e = static_cast<unsigned char>(entry[static_cast<std::size_t>(column)]);
    if (e == '\n' || !LookAlikeAccepts(p, e)) return false;
  }
  return true;
}

bool LookAlikeMatches(std::string_view entry, const NgWord& word) {
  if (word.startColumn) {
    return LookAlikeMatchAt(entry, word.pattern, *word.startColumn);
  }
  for (int s = 0; s < kCandidateColumns; ++s) {
    if (LookAlikeMatchAt(entry, word.pattern, s)) return true;
  }
  return false;
}

struct Scenario {
  std::uint64_t seed;
  int words;
  int entries;
  bool narrow;
  bool longWords = false;  // only words of three positions or more (LongLine)
  bool broad = false;      // and a few broad ones beside them
  bool quads = false;      // and plain unanchored ones of four or more, so that no word takes a triple
};
// Readable case names in the test list.
void PrintTo(const Scenario& c, std::ostream* os) { *os << "seed " << c.seed << ", " << c.words << " words, " << c.entries << " entries"; }

// Pairs of (entry, word) stay near two million per scenario.
const Scenario kScenarios[] = {
    {1, 1, 20000, true},     {2, 1, 20000, false},   {3, 2, 20000, true},
    {4, 5, 20000, false},    {5, 20, 20000, true},   {6, 100, 10000, false},
    {7, 300, 5000, true},    {8, 1000, 2000, false}, {9, 1000, 2000, true},
    {10, 5000, 400, true},   {11, 20000, 100, true}, {12, 20000, 100, false},
    {13, 300, 5000, true, true}, {14, 3000, 600, false, true, true}, {15, 300, 5000, true, true, false, true},
    {16, 100, 10000, false, true},
};

struct Fixture {
  std::vector<Slot> entries;
  std::vector<NgWord> words;
};

Fixture Make(const Scenario& sc) {
  Generator gen(sc.seed, sc.narrow);
  Fixture f;
  for (int i = 0; i < sc.entries; ++i) f.entries.push_back(gen.Entry());
  std::vector<std::string> lines;
  for (int i = 0; i < sc.words; ++i) lines.push_back(sc.longWords ? gen.LongLine(f.entries, sc.broad, sc.quads) : gen.Line(f.entries, lines));
  for (const std::string& line : lines) f.words.push_back(ParseNgWord(line));
  return f;
}

std::string Show(const Slot& slot) {
  std::string out;
  for (char c : slot) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

std::string Show(const NgWord& w) {
  std::string out = w.startColumn ? std::to_string(*w.startColumn) + "," : std::string("(any),");
  for (char c : w.pattern) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

// The reference's answers, per entry the words that match, made once per
// scenario and reading and shared by every setting.
struct Expected {
  Fixture fixture;
  std::vector<std::vector<std::uint32_t>> words;
};

const Expected& ExpectedFor(const Scenario& sc, bool lookAlike) {
  static std::map<std::pair<std::uint64_t, bool>, Expected> cache;
  auto [it, added] = cache.try_emplace({sc.seed, lookAlike});
  if (added) {
    Scenario made = sc;
    // The expanding reference is slower: a quarter of the entries.
    if (lookAlike) made.entries /= 4;
    it->second.fixture = Make(made);
    const Fixture& f = it->second.fixture;
    for (const Slot& slot : f.entries) {
      std::vector<std::uint32_t>& hits = it->second.words.emplace_back();
      for (std::uint32_t w = 0; w < f.words.size(); ++w) {
        if (lookAlike ? LookAlikeMatches(Stored(slot), f.words[w]) : NgWordMatches(Stored(slot), f.words[w])) hits.push_back(w);
      }
    }
  }
  return it->second;
}

void ExpectSameAnswers(const Expected& want, const NgWordSet& set) {
  const Fixture& f = want.fixture;
  std::vector<std::uint32_t> actual;
  int mismatches = 0;
  // The whole list through MarkMatches too (it takes entries in batches).
  std::vector<char> slots(f.entries.size() * kSlotSize);
  for (std::size_t i = 0; i < f.entries.size(); ++i) {
    std::memcpy(slots.data() + i * kSlotSize, f.entries[i].data(), kSlotSize);
  }
  std::vector<std::uint8_t> flags(f.entries.size());
  set.MarkMatches(slots, flags);
  // And every entry's words asked all at once (in groups, the last one short).
  std::vector<const char*> all;
  for (const Slot& slot : f.entries) all.push_back(slot.data());
  std::vector<std::vector<std::uint32_t>> together(all.size());
  set.AllMatches(all, together);
  for (std::size_t i = 0; i < f.entries.size(); ++i) {
    const Slot& slot = f.entries[i];
    const std::vector<std::uint32_t>& expected = want.words[i];
    const bool flagged = flags[i] != 0;
    set.AllMatches(slot.data(), actual);
    const bool matches = set.Matches(slot.data());
    if (together[i] != actual) {
      ++mismatches;
      if (mismatches <= 3) ADD_FAILURE() << "entry " << Show(slot) << ": its words asked with others differ";
    }
    if (matches != !expected.empty() || flagged != !expected.empty() || actual != expected) {
      ++mismatches;
      if (mismatches <= 3) {
        std::string detail;
        for (std::uint32_t w : expected) {
          if (std::find(actual.begin(), actual.end(), w) == actual.end()) detail += " missed " + Show(f.words[w]) + ";";
        }
        for (std::uint32_t w : actual) {
          if (std::find(expected.begin(), expected.end(), w) == expected.end()) detail += " extra " + Show(f.words[w]) + ";";
        }
        ADD_FAILURE() << "entry " << Show(slot) << " Matches=" << matches << " marked=" << flagged << " expected "
                      << expected.size() << " words, got " << actual.size() << ":" << detail;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << set.Dump();
}

class Differential : public ::testing::TestWithParam<std::tuple<Scenario, MatcherSetting>> {
 protected:
  void Check(bool lookAlike) {
    const auto& [scenario, setting] = GetParam();
    if (!NgWordSet::Runs(setting.tuning.instructionSet)) GTEST_SKIP() << "this build or processor has no " << setting.name;
    const Expected& want = ExpectedFor(scenario, lookAlike);
    const NgWordSet set = NgWordSet::Compile(want.fixture.words, {.lookAlike = lookAlike, .tuning = setting.tuning});
    EXPECT_EQ(set.size(), want.fixture.words.size());
    // The long words all take a quad or a triple: the screen is really tried.
    if (scenario.longWords && setting.tuning.screen == ScreenUse::kAlways) {
      EXPECT_NE(set.layout().screenBits, 0) << set.Dump();
      // The byte form where its most slots are enough (scenarios 13 and
      // 15; the fixture of the unit tests has it too), the bit form when
      // asked for.
      if (setting.tuning.screenMostByteBits == 0 || scenario.seed != 14) {
        EXPECT_EQ(set.layout().screenBytes, setting.tuning.screenMostByteBits != 0) << set.Dump();
      }
      EXPECT_EQ(set.layout().screenStride, setting.tuning.screenStride) << set.Dump();
      if (scenario.quads) {
        EXPECT_EQ(set.layout().tripleWords, 0u) << set.Dump();
      }
    }
    // Few enough for the prefilter to take whole: they go behind the screen when asked.
    if (scenario.longWords && !scenario.broad && std::isinf(setting.tuning.prefilterMeasuredShare) &&
        want.fixture.words.size() <= setting.tuning.prefilterMostWords) {
      EXPECT_NE(set.layout().screenBits, 0) << set.Dump();
      EXPECT_EQ(set.layout().prefilterWords, 0u) << set.Dump();
    }
    ExpectSameAnswers(want, set);
  }
};

TEST_P(Differential, CompiledSetGivesTheLiteralMatchersAnswers) { Check(false); }

TEST_P(Differential, LookAlikeSetGivesTheExpandingReferencesAnswers) { Check(true); }

INSTANTIATE_TEST_SUITE_P(Seeded, Differential,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::ValuesIn(MatcherSettings())),
                         [](const auto& info) {
                           const Scenario& sc = std::get<0>(info.param);
                           return "seed" + std::to_string(sc.seed) + "_" + std::to_string(sc.words) + "words_" +
                                  std::get<1>(info.param).name;
                         });

TEST(MarkMatches, FlagsOnlyUnflaggedMatchesInItsRangeAndCountsThem) {
  const Fixture f = Make({21, 60, 6000, true});
  const NgWordSet set = NgWordSet::Compile(f.words);
  std::vector<char> slots(f.entries.size() * kSlotSize);
  for (std::size_t i = 0; i < f.entries.size(); ++i) {
    std::memcpy(slots.data() + i * kSlotSize, f.entries[i].data(), kSlotSize);
  }
  std::vector<std::uint8_t> flags(f.entries.size());
  std::mt19937 rng(5);
  for (auto& flag : flags) flag = rng() % 4 == 0;
  const std::vector<std::uint8_t> before = flags;
  const std::uint32_t begin = 100, end = static_cast<std::uint32_t>(f.entries.size()) - 100;

  const std::span<const char> rangeSlots =
      std::span<const char>(slots).subspan(std::size_t{begin} * kSlotSize, std::size_t{end - begin} * kSlotSize);
  const std::span<std::uint8_t> rangeFlags = std::span(flags).subspan(begin, end - begin);

  const std::uint32_t marked = set.MarkMatches(rangeSlots, rangeFlags);

  std::uint32_t expectedMarked = 0;
  for (std::uint32_t i = 0; i < flags.size(); ++i) {
    bool hit = false;
    for (const NgWord& w : f.words) hit = hit || NgWordMatches(Stored(f.entries[i]), w);
    const bool inRange = i >= begin && i < end;
    const std::uint8_t want = before[i] == 0 && inRange && hit ? 1 : before[i];
    expectedMarked += want != before[i];
    ASSERT_EQ(flags[i], want) << "entry " << i;
  }
  EXPECT_GT(expectedMarked, 0u);
  EXPECT_EQ(marked, expectedMarked);
  // A second run finds nothing new.
  EXPECT_EQ(set.MarkMatches(rangeSlots, rangeFlags), 0u);
}

TEST(MarkMatches, EmptyPatternMarksEveryRemainingEntry) {
  const NgWordSet set = NgWordSet::Compile({ParseNgWord("7FFFFFFF,"), ParseNgWord("ZZZ")});
  std::vector<char> slots(4 * kSlotSize, '\0');
  slots[kSlotSize] = '\n';
  std::memcpy(slots.data() + 2 * kSlotSize, "ABC\n", 4);
  std::vector<std::uint8_t> flags = {0, 0, 1, 0};
  EXPECT_EQ(set.MarkMatches(slots, flags), 3u);
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace vng
