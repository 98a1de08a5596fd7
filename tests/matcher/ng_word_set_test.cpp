// The compiled set against the literal matcher: a table of cases with known
// answers, run through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "filter/ng_word.h"
#include "filter/ng_word_set.h"
#include "list/password_list.h"
#include "tests/matcher/matcher_settings.h"

namespace vng {
namespace {

using namespace std::string_view_literals;

std::array<char, kSlotSize> Slot(std::string_view text) {
  std::array<char, kSlotSize> slot{};
  std::memcpy(slot.data(), text.data(), std::min(text.size(), kSlotSize));
  return slot;
}

struct Case {
  const char* line;
  std::string_view entry;
  bool matches;
};

const Case kCases[] = {
    {"ABC", "XXABCXXXXXXXXX\n", true},
    {"ABC", "XXABXCXXXXXXXX\n", false},
    {"ABC", "XXXXXXXXXXXABC\n", true},          // start 11
    {"ABC", "XXXXXXXXXXXXAB\n", false},         // C would be the LF
    {"ABC", "XXXXXXXXXXXXABC", true},           // 15 bytes, start 12
    {"AB", "XXXXXXXXXXXXXAB", true},            // start 13, B at column 14
    {"A", "XXXXXXXXXXXXXXA", false},            // start 14 is no candidate
    {"WXYZ", "XXXXXXXXXXXWXYZ", true},          // the last quad, columns 11..14
    {"WXYZ", "XXXXXXXXXXXWXYX", false},
    {"D,Z", "XXXXXXXXXXXXXZ\n", true},           // a pair at the last column there is
    {"D,Z", "XXXXXXXXXXXXZX\n", false},
    {"PggggQ", "XXXXXXXXXPGGGGQ", true},        // five columns apart, ending at column 14
    {"PggggQ", "XXXXXXXXXPGGGGX", false},
    {"PggggggggggggQ", "XPGGGGGGGGGGGGQ", true},  // the widest gap, ending at column 14
    {"3,ABC", "XXXABCXXXXXXXX\n", true},
    {"3,ABC", "XXABCXXXXXXXXX\n", false},
    {"a,ABC", "XXXXXXXXXXABCX\n", true},
    {"A,ABC", "XXXXXXXXXXABCX\n", true},
    {"?", "!!!!!!!!!!!!!@\n", true},
    {"?", "!!!!!!!!!!!!!!\n", false},
    {"?", "!!!!!!!!!!!!!!Z", false},            // column 14 is never a start
    {"ar", "XXQQXX\n", true},
    {"ar", "XQXQX\n", false},
    {"ABr", "XXABBX\n", true},                  // r after one byte: that byte
    {"ABr", "XXABAX\n", false},
    {"Arr", "XAAAX\n", true},
    {"Arr", "XAABX\n", false},
    {"r", "AAAA\n", false},
    {"rA", "AAAA\n", false},
    {",", "\n", true},
    {",", "", true},
    {"5,", "", true},
    {"FFFFFFFF,", "ABC\n", true},
    {"-1,AB", "XXXAB\n", true},
    {"-0x1,AB", "XXXAB\n", true},
    {"-2,AB", "ABAB\n", false},
    {"100,AB", "ABAB\n", false},
    {",AB", "ABXX\n", true},
    {",AB", "XABX\n", false},
    {"G,AB", "XABX\n", false},
    {"FFFFFFFF,AB", "ABXX\n", false},
    {"\x82\x61", "\x82\x61", false},
    {"\x82\x61", "X\x82\x41", true},
    {"A", "\x83\x41", true},
    {"hhhh", "X09AFX\n", true},
    {"hhhh", "X09afX\n", false},
    {"xY", "xY\n", true},
    {"xY", "XY\n", false},
    {"\xBA" "0", "c0\n", true},
    {"\xBA" "0", "\xBA" "0\n", true},
    {"\xC5\xD1", "nm\n", true},
    {"\xC5\xD1", "\xC5\xD1\n", true},
    {"\xD1", "M\n", false},
    {"a", "\n", false},
    {"cv", "BA\n", true},
    {"cv", "EA\n", false},
    {"c", "Y\n", false},
    {"g", "F\n", false},
    {"g", "G\n", true},
    {"s", ",\n", false},
    {"sss", "!-.\n", true},
    {"n", "A\0" "1"sv, false},                  // bytes after NUL are not read
    {"A\n", "A\n", false},                      // LF is accepted by nothing
    {"?", "\n", false},
};

TEST(NgWordSet, CaseTableAgreesWithKnownAnswers) {
  for (const Case& c : kCases) {
    const NgWord word = ParseNgWord(c.line);
    const std::array<char, kSlotSize> slot = Slot(c.entry);
    const void* nul = std::memchr(slot.data(), 0, kSlotSize);
    const std::string_view stored(slot.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot.data()) : kSlotSize);
    EXPECT_EQ(NgWordMatches(stored, word), c.matches) << "reference: " << c.line << " / " << c.entry;
    for (const MatcherSetting& setting : MatcherSettings()) {
      if (!NgWordSet::Runs(setting.tuning.instructionSet)) continue;
      const NgWordSet set = NgWordSet::Compile({word}, {.lookAlike = false, .tuning = setting.tuning});
      EXPECT_EQ(set.Matches(slot.data()), c.matches) << setting.name << ": " << c.line << " / " << c.entry;
    }
  }
}

// Every pattern byte against every entry byte, in the middle of a word and
// at its start, on every path: the class tests of each build of the
// matching code must be the reference's, byte for byte.
TEST(NgWordSet, EveryPatternByteAcceptsWhatTheReferenceDoes) {
  std::vector<MatcherSetting> settings;
  for (const MatcherSetting& s : MatcherSettings()) {
    if (NgWordSet::Runs(s.tuning.instructionSet)) settings.push_back(s);
  }
  for (unsigned p = 1; p < 256; ++p) {
    std::vector<NgWord> words;
    // The last is a whole pair at a column where the key tables take
    // pairs: a byte outside 0x20..0x5F shares its key with one inside.
    for (const char* form : {"QZ%cJ", "%cJ", "2,QZ%c", "4,%cJ"}) {
      char line[16];
      std::snprintf(line, sizeof line, form, static_cast<char>(p));
      words.push_back(ParseNgWord(line));
    }
    std::vector<NgWordSet> sets;
    for (const MatcherSetting& s : settings) sets.push_back(NgWordSet::Compile(words, {.lookAlike = false, .tuning = s.tuning}));
    for (unsigned e = 1; e < 256; ++e) {
      // The byte after Z, then J, and the same byte once more before J
      // for r (which repeats it).
      std::array<char, kSlotSize> slot{};
      std::memcpy(slot.data(), "XXQZ.J.J\n", 9);
      slot[4] = static_cast<char>(e);
      slot[6] = static_cast<char>(e);
      slot[5] = p == 'r' ? static_cast<char>(e) : 'J';
      const void* nul = std::memchr(slot.data(), 0, kSlotSize);
      const std::string_view stored(slot.data(), static_cast<std::size_t>(static_cast<const char*>(nul) - slot.data()));
      std::vector<std::uint32_t> expected, actual;
      for (std::uint32_t w = 0; w < words.size(); ++w) {
        if (NgWordMatches(stored, words[w])) expected.push_back(w);
      }
      for (std::size_t k = 0; k < sets.size(); ++k) {
        sets[k].AllMatches(slot.data(), actual);
        ASSERT_EQ(actual, expected) << settings[k].name << ": pattern byte " << p << ", entry byte " << e;
        ASSERT_EQ(sets[k].Matches(slot.data()), !expected.empty()) << settings[k].name << ": " << p << " / " << e;
      }
    }
  }
}

// The settings the tests run under really put the words where they say.
TEST(NgWordSet, TuningDecidesWhereWordsGo) {
  std::vector<NgWord> words;
  for (const char* line : {"ABC", "XYZ", "LOVE", "PASS1", "nnnnn", "3,AB", "5,QQ", "D,Z", "ABnn", "arrX"}) {
    words.push_back(ParseNgWord(line));
  }
  // Enough start-column words to be worth the pair lookups.
  for (int i = 0; i < 36; ++i) {
    words.push_back(ParseNgWord(std::string(1, "0123456789AB"[i % 12]) + ",K" + static_cast<char>('A' + i / 12) + "W"));
  }
  struct Want {
    const char* setting;
    bool allBatch, noBatchButKeyless, noQuads, noTriples, noExact;
    enum { kNone, kSome, kAll } prefilter = kNone;
    bool onlyGapped = false;
  };
  const Want wants[] = {
      {"portable_batch", true, false, false, false, false},
      {"portable_index", false, true, false, false, false},
      {"triples_only", false, false, true, false, false},
      {"no_triples", false, false, false, true, false},
      {"crowded", false, false, false, false, true},
      {"portable_prefilter", false, false, true, true, true, Want::kAll},
      {"avx2_prefilter_24_buckets", false, false, true, true, true, Want::kAll},
      {"prefilter_beside_others", false, false, false, false, false, Want::kSome},
      {"prefilter_for_batch", false, false, false, false, false, Want::kSome},
      {"prefilter_hot_words", false, false, false, false, false, Want::kSome},
      {"gapped", false, false, true, true, true, Want::kNone, true},
  };
  for (const Want& want : wants) {
    MatcherSetting setting;
    for (const MatcherSetting& s : MatcherSettings()) {
      if (s.name == want.setting) setting = s;
    }
    ASSERT_EQ(setting.name, want.setting);
    const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = false, .tuning = setting.tuning});
    const NgWordSet::Layout& l = set.layout();
    const std::string dump = set.Dump();
    EXPECT_EQ(l.distinctWords, words.size()) << dump;
    EXPECT_EQ(l.batchWords + l.tripleWords + l.quadWords + l.pairWords + l.gappedWords + l.prefilterWords,
              l.distinctWords)
        << dump;
    switch (want.prefilter) {
      case Want::kNone: EXPECT_EQ(l.prefilterWords, 0u) << dump; break;
      case Want::kSome:
        EXPECT_GT(l.prefilterWords, 0u) << dump;
        EXPECT_LT(l.prefilterWords, l.distinctWords) << dump;
        break;
      case Want::kAll:
        EXPECT_EQ(l.prefilterWords, l.distinctWords) << dump;
        EXPECT_EQ(l.prefilterBuckets, setting.tuning.prefilterMostBuckets) << dump;
        break;
    }
    if (want.allBatch) {
      EXPECT_EQ(l.batchWords, l.distinctWords) << dump;
    }
    if (want.noBatchButKeyless) {
      EXPECT_EQ(l.batchWords, 0u) << dump;
      EXPECT_GT(l.tripleWords, 0u) << dump;
      EXPECT_GT(l.quadWords, 0u) << dump;
      EXPECT_GT(l.pairWords, 0u) << dump;
      EXPECT_GT(l.exactKeys, 0u) << dump;
      EXPECT_GT(l.exactPairKeys, 0u) << dump;
    }
    if (want.noQuads) {
      EXPECT_EQ(l.quadWords + l.pairWords, 0u) << dump;
    }
    if (want.noTriples) {
      EXPECT_EQ(l.tripleWords, 0u) << dump;
    }
    if (want.noExact) {
      EXPECT_EQ(l.exactKeys + l.exactPairKeys, 0u) << dump;
    }
    if (want.onlyGapped) {
      // Every word of three positions or more; in the batch the ones of one
      // or two, and nnnnn and arrX, whose every key would be hit too often
      // (arrX's two codes apart are a letter, any of them, and X).
      EXPECT_EQ(l.batchWords, 5u) << dump;
      EXPECT_EQ(l.gappedWords + l.batchWords, l.distinctWords) << dump;
    }
  }
}

// In the wide prefilter only the last group of eight buckets, where the
// bucket that takes a sign goes, looks up signs; in the others a sign (or
// a byte from 0x80 up) must still be taken where a word takes any byte, as
// past the end of QR, and a small letter sharing a sign's code must not
// match it.
TEST(NgWordSet, PrefilterGroupsWithoutSignsStillTakeThemAsAnyByte) {
  if (!NgWordSet::Runs(InstructionSet::kAvx2)) GTEST_SKIP() << "no AVX2 here";
  std::vector<NgWord> words;
  for (const char* line : {"QR", "ZV", "JK", "ABCD", "EFGH", "IJKL", "MNOP", "STUW", "XYAB", "CDEF", "GHIJ", "LMNO",
                           "PQST", "K!M"}) {
    words.push_back(ParseNgWord(line));
  }
  MatcherTuning tuning;
  tuning.instructionSet = InstructionSet::kAvx2;
  tuning.prefilter = PrefilterUse::kAlways;
  tuning.prefilterMostBuckets = 16;
  const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning});
  ASSERT_GT(set.layout().prefilterBuckets, 8) << set.Dump();
  ASSERT_EQ(set.layout().prefilterSignBuckets, 1) << set.Dump();
  std::vector<std::string> rows;
  for (const char* tail : {"!", "-", ".", " ", "\xB1", "\x01", "a", "!X", "\xB1\xB1"}) {
    for (const char* head : {"QR", "ZV", "JK", "XXXXXXXXXXXXQR", "XXXXXXXXXXXQR"}) rows.push_back(std::string(head) + tail);
  }
  for (const char* row : {"XK!MX", "XKaMX", "XK-MX", "XABCD!", "XABcD", "XABCd", "!!!!", "\xB1QRX"}) rows.emplace_back(row);
  std::vector<char> slots;
  std::vector<std::uint8_t> expected;
  for (std::string& row : rows) {
    row.resize(std::min(row.size(), kMaxEntryBytes));
    const std::array<char, kSlotSize> slot = Slot(row);
    slots.insert(slots.end(), slot.begin(), slot.end());
    bool any = false;
    for (const NgWord& w : words) any = any || NgWordMatches(row, w);
    expected.push_back(any ? 1 : 0);
    EXPECT_EQ(set.Matches(slot.data()), any) << row;
  }
  std::vector<std::uint8_t> flags(expected.size(), 0);
  EXPECT_EQ(set.MarkMatches(slots, flags), std::count(expected.begin(), expected.end(), 1));
  EXPECT_EQ(flags, expected);
}

// Beside the key tables of a large set, the prefilter takes the batch's
// words (the broad ones) when told to, and only them; the keyed words hit
// most only when told to take them too.
TEST(NgWordSet, PrefilterTakesTheBatchWordsOfLargeSets) {
  std::vector<NgWord> words;
  for (const char* line : {"nnnnn", "hhhhhh", "9,QX", "a,ZZ"}) words.push_back(ParseNgWord(line));
  for (int i = 0; i < 300; ++i) {
    std::string literal;
    for (int k = 0, v = i * 7919 + 13; k < 5; ++k, v /= 7) literal += "ABCDEFGHJKMNPRSTUWXYZ"[v % 21];
    words.push_back(ParseNgWord(literal));
  }
  MatcherTuning tuning;
  tuning.prefilter = PrefilterUse::kEveryBuild;
  tuning.prefilterForBatchCost = std::numeric_limits<double>::infinity();
  tuning.prefilterHotWords = 0;
  const NgWordSet kept = NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning});
  tuning.prefilterForBatchCost = 0;
  const NgWordSet moved = NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning});
  const NgWordSet::Layout& k = kept.layout();
  const NgWordSet::Layout& m = moved.layout();
  EXPECT_EQ(k.batchWords, 4u) << kept.Dump();
  EXPECT_EQ(k.prefilterWords, 0u) << kept.Dump();
  EXPECT_EQ(m.batchWords, 0u) << moved.Dump();
  EXPECT_EQ(m.prefilterWords, k.batchWords) << moved.Dump();
  EXPECT_EQ(m.tripleWords + m.quadWords, k.tripleWords + k.quadWords) << moved.Dump();
  tuning.prefilterHotWords = 2;
  tuning.prefilterHitCost = std::numeric_limits<double>::infinity();
  const NgWordSet hot = NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning});
  const NgWordSet::Layout& h = hot.layout();
  EXPECT_EQ(h.batchWords, 0u) << hot.Dump();
  EXPECT_EQ(h.prefilterWords, k.batchWords + 2) << hot.Dump();
  EXPECT_EQ(h.tripleWords + h.quadWords + 2, k.tripleWords + k.quadWords) << hot.Dump();
  // Never used on its own with the prefilter forbidden.
  tuning.prefilter = PrefilterUse::kNever;
  EXPECT_EQ(NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning}).layout().prefilterWords, 0u);
}

// An r after a position that takes one byte is that byte: the word is the
// same as the one spelt out, merged with it and looked up as exactly.
// One of the shared settings by name (an empty name when there is none).
MatcherSetting SettingNamed(std::string_view name) {
  for (const MatcherSetting& s : MatcherSettings()) {
    if (s.name == name) return s;
  }
  return {};
}

TEST(NgWordSet, RepeatAfterOneByteIsThatLiteral) {
  const std::vector<NgWord> words = {ParseNgWord("ABr"), ParseNgWord("ABB"), ParseNgWord("nr")};
  const MatcherSetting setting = SettingNamed("portable_index");
  ASSERT_EQ(setting.name, "portable_index");
  const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = false, .tuning = setting.tuning});
  EXPECT_EQ(set.layout().distinctWords, 2u) << set.Dump();
  EXPECT_EQ(set.layout().exactKeys, 1u) << set.Dump();
  std::vector<std::uint32_t> found;
  set.AllMatches(Slot("XABBX\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1}));
  set.AllMatches(Slot("X77X\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{2}));
}

// A key whose first position is an r takes every code of the r's base, so
// it is hit as often as that base: arr7 filed under AA7..ZZ7 is hit as
// often as under AAA..ZZZ, 36 times as often as under AAA7..ZZZ7.
TEST(NgWordSet, KeyBeginningAtARepeatIsAsBroadAsItsBase) {
  std::vector<NgWord> words;
  for (const char* line : {"arr7", "arrX", "crr8", "Xarrr", "nrrQ"}) words.push_back(ParseNgWord(line));
  const MatcherSetting setting = SettingNamed("portable_index");
  ASSERT_EQ(setting.name, "portable_index");
  const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = false, .tuning = setting.tuning});
  EXPECT_EQ(set.layout().quadWords, words.size()) << set.Dump();
  std::vector<std::uint32_t> found;
  set.AllMatches(Slot("QXKKKK7\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 3}));
  set.AllMatches(Slot("Q555QX\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{4}));
}

// Twelve key hits an entry, its match (if any) at the first or the last of
// them: the hits followed a few an entry at a time must find what all of
// them at once find.
TEST(NgWordSet, EntriesWithManyHitsMarkTheSameInRoundsAsAllAtOnce) {
  // All filed under AAA, the first of their equally rare windows.
  std::vector<NgWord> words;
  for (char c = 'B'; c <= 'Z'; ++c) words.push_back(ParseNgWord(std::string("AAA") + c));
  const std::string_view rows[] = {
      "AAAAAAAAAAAAAB\n",  // only the last hit's words hold
      "AAAZAAAAAAAAAA\n",  // the first one's
      "AAAAAAAAAAAAAA\n",  // every hit fails
      "QQQQQQQQQQQQQQ\n",  // no hit
  };
  std::vector<char> slots;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string_view row = rows[(i * 7 + i / 5) % 4];
    const std::array<char, kSlotSize> slot = Slot(row);
    slots.insert(slots.end(), slot.begin(), slot.end());
    bool any = false;
    for (const NgWord& w : words) any = any || NgWordMatches(row, w);
    expected.push_back(any ? 1 : 0);
  }
  ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
  for (const InstructionSet isa : {InstructionSet::kPortable, InstructionSet::kSse2, InstructionSet::kAvx2}) {
    if (!NgWordSet::Runs(isa)) continue;
    for (const HitRounds rounds : {HitRounds::kAllAtOnce, HitRounds::kInRounds, HitRounds::kAuto}) {
      SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(isa) << ", rounds " << static_cast<int>(rounds));
      MatcherTuning tuning;
      tuning.instructionSet = isa;
      tuning.prefilter = PrefilterUse::kNever;
      tuning.batchAllUpTo = 0;
      tuning.batchAboveHits = std::numeric_limits<double>::infinity();
      tuning.quads = false;
      tuning.hitRounds = rounds;
      const NgWordSet set = NgWordSet::Compile(words, {.lookAlike = false, .tuning = tuning});
      ASSERT_EQ(set.layout().tripleWords, words.size());
      std::vector<std::uint8_t> flags(expected.size(), 0);
      EXPECT_EQ(set.MarkMatches(slots, flags), std::count(expected.begin(), expected.end(), 1));
      EXPECT_EQ(flags, expected);
    }
  }
}

// A blocklist of words of three letters or more takes the quad screen on
// its own, beside broad words and short ones (the batch's, tried on every
// entry) too; a word under a pair at its column keeps it out. Through the
// screen, a word is still found at the last column its quad or triple can
// begin (11 or 12, in a line of fifteen bytes), at odd columns (the screen
// of every second column finds them under a neighbouring quad), after a
// byte the codes fold onto another, and among small letters, which share
// their codes with signs.
TEST(NgWordSet, QuadScreenOnlyWhereEveryKeyedWordHasAQuadAndMissesNoMatch) {
  std::vector<NgWord> words;
  for (const char* line : {"HOTLINKS", "H0TL1NK5", "LOVE", "PASS1", "9,ZZTOP", "QUnnX", "WXYZ", "0,bd!e", "ZQJ"}) {
    words.push_back(ParseNgWord(line));
  }
  // More than the batch takes whole.
  for (char c = 'A'; c <= 'L'; ++c) words.push_back(ParseNgWord(std::string("KJX") + c + "J"));
  std::vector<NgWord> withBatch = words;
  withBatch.push_back(ParseNgWord("AB"));
  withBatch.push_back(ParseNgWord("nnnnnnn"));
  // Without the triple, the screen looks up one column fewer.
  std::vector<NgWord> quadsOnly = words;
  quadsOnly.erase(std::find_if(quadsOnly.begin(), quadsOnly.end(), [](const NgWord& w) { return w.pattern == "ZQJ"; }));
  const std::string_view rows[] = {
      "AAAAAAAAAAAWXYZ",      // fifteen bytes, the word at column 11
      "AAAAAAAAAAWXYZ\n",     // at 10, before the LF
      "AAAAAAAAAAAWXY\n",     // cut short by the LF
      "QQQQQQQQQQQQZQJ",      // three letters at column 12
      "QQQQQQQQQQQZQJ\n",     // at 11, before the LF
      "QQQQQQQQQQQQZQ\n",     // cut short
      "\x8COVEAAAAAAAAAA\n",  // L's code, not L
      "bd!eQQQQQQQQQQ\n",     // small letters at column 0
      "\"$!eQQQQQQQQQQ\n",    // the signs that share their codes
      "Qbd!eQQQQQQQQQ\n",     // not at column 0
      "QQQU12XQQQQQQQ\n",     // a class in the word
      "QQQQQQQQQZZTOP\n",     // at its start column
      "QQQQQQQQQQZZTOP",      // not at it
      "HOTL1NK5QQQQQQ\n",     // neither spelling
      "QH0TL1NK5QQQQQ\n",     // at an odd column
      "QQQQQQQQQPASS1\n",     // five letters at an odd column
      "QLOVEQQQQQQQQQ\n",     // four
      "\x88OTLINKSQQQQQQ",    // H's code, not H
      "QQQQQQQQQQQQAB\n",     // a batch word
      "Q1234567QQQQQQ\n",     // the other
      "ZZZZZZZZZZZZZZ\n",     // nothing
  };
  std::vector<char> slots;
  for (int i = 0; i < 200; ++i) {
    const std::array<char, kSlotSize> slot = Slot(rows[(i * 5 + i / 7) % std::size(rows)]);
    slots.insert(slots.end(), slot.begin(), slot.end());
  }
  for (const InstructionSet isa : {InstructionSet::kPortable, InstructionSet::kSse2, InstructionSet::kAvx2}) {
    if (!NgWordSet::Runs(isa)) continue;
    MatcherTuning tuning;
    tuning.instructionSet = isa;
    tuning.prefilter = PrefilterUse::kNever;
    for (const std::vector<NgWord>* list : {&words, &withBatch, &quadsOnly}) {
      SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(isa) << ", " << list->size() << " words");
      EXPECT_NE(NgWordSet::Compile(*list, {.lookAlike = false, .tuning = tuning}).layout().screenBits, 0);
      std::vector<std::uint8_t> expected;
      for (int i = 0; i < 200; ++i) {
        const std::string_view row = rows[(i * 5 + i / 7) % std::size(rows)];
        bool any = false;
        for (const NgWord& w : *list) any = any || NgWordMatches(row.substr(0, row.find('\n')), w);
        expected.push_back(any ? 1 : 0);
      }
      ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
      ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
      struct Form {
        ScreenUse use;
        int mostByteBits;
        int stride;
      };
      for (const Form form : {Form{ScreenUse::kAlways, 22, 1}, Form{ScreenUse::kAlways, 0, 1}, Form{ScreenUse::kAlways, 22, 2},
                              Form{ScreenUse::kAlways, 0, 2}, Form{ScreenUse::kNever, 22, 0}}) {
        MatcherTuning t = tuning;
        t.screen = form.use;
        t.screenMostByteBits = form.mostByteBits;
        t.screenStride = form.stride;
        const NgWordSet set = NgWordSet::Compile(*list, {.lookAlike = false, .tuning = t});
        EXPECT_EQ(set.layout().screenBits != 0, form.use == ScreenUse::kAlways) << set.Dump();
        if (form.use == ScreenUse::kAlways) {
          EXPECT_EQ(set.layout().screenBytes, form.mostByteBits != 0) << set.Dump();
          EXPECT_EQ(set.layout().screenStride, form.stride) << set.Dump();
        }
        std::vector<std::uint8_t> flags(expected.size(), 0);
        EXPECT_EQ(set.MarkMatches(slots, flags), std::count(expected.begin(), expected.end(), 1)) << set.Dump();
        EXPECT_EQ(flags, expected) << set.Dump();
      }
    }
    std::vector<NgWord> withPair = words;
    withPair.push_back(ParseNgWord("3,QZ"));
    MatcherTuning pairs = tuning;
    pairs.pairsFromWords = 1;
    const NgWordSet set = NgWordSet::Compile(withPair, {.lookAlike = false, .tuning = pairs});
    EXPECT_EQ(set.layout().pairWords, 1u) << set.Dump();
    EXPECT_EQ(set.layout().screenBits, 0) << set.Dump();
  }
}

// Words merge only when they are the same: same positions and same start
// columns. Each of a merged word's lines is still reported.
TEST(NgWordSet, MergesOnlyTheSameWords) {
  const std::vector<NgWord> words = {ParseNgWord("ABC"), ParseNgWord("3,ABC"), ParseNgWord("ABC"),
                                     ParseNgWord("ABD"), ParseNgWord("n"),     ParseNgWord("n"),
                                     ParseNgWord("nr"),  ParseNgWord("3,ABC")};
  const NgWordSet set = NgWordSet::Compile(words);
  EXPECT_EQ(set.layout().distinctWords, 5u) << set.Dump();
  std::vector<std::uint32_t> found;
  set.AllMatches(Slot("XXXABCX\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 2, 7}));
  set.AllMatches(Slot("XABCX\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 2}));
  set.AllMatches(Slot("X7X\n").data(), found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{4, 5}));
}

struct LookAlikeCase {
  const char* line;
  const char* entry;
  bool plain;      // without look-alikes
  bool lookAlike;  // with them
};

const LookAlikeCase kLookAlikeCases[] = {
    {"SEX", "XX5EXXX\n", false, true},
    {"SEX", "XXS3XXX\n", false, true},
    {"SEX", "XX53XXX\n", false, true},
    {"SEX", "XXSEXXX\n", true, true},
    {"1", "L\n", false, true},
    {"1", "I\n", false, true},
    {"I", "1\n", false, true},
    {"I", "L\n", false, false},  // alike to 1, not to each other
    {"L", "I\n", false, false},
    {"0,O", "0\n", false, true},
    {"8", "B\n", false, true},
    {"B", "8\n", false, true},
    {"n", "O\n", false, false},  // class codes keep their meaning
    {"a", "4\n", false, false},
    {"Or", "O0\n", false, false},  // r still wants the same byte
    {"Or", "00\n", false, true},
    {"x", "X\n", false, false},
};

TEST(NgWordSet, LookAlikeAcceptsTheCharactersThatReadTheSame) {
  for (const LookAlikeCase& c : kLookAlikeCases) {
    const std::vector<NgWord> words = {ParseNgWord(c.line)};
    const std::array<char, kSlotSize> slot = Slot(c.entry);
    EXPECT_EQ(NgWordSet::Compile(words).Matches(slot.data()), c.plain) << c.line << " / " << c.entry;
    EXPECT_EQ(NgWordSet::Compile(words, {.lookAlike = true, .tuning = {}}).Matches(slot.data()), c.lookAlike)
        << "look-alike: " << c.line << " / " << c.entry;
  }
}

}  // namespace
}  // namespace vng
