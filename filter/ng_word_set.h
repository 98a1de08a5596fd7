// NG words compiled once per pass into a form that decides an entry without
// re-reading the words. A compiled set is read-only and may be shared by any
// number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "filter/ng_word.h"

namespace vng {

// Which build of the matching code runs. kAuto: AVX2 with BMI2 where the
// processor has them, else SSE2 (every x86-64), else the portable one.
enum class InstructionSet { kAuto, kPortable, kSse2, kAvx2 };

// Whether small sets go through the fingerprint prefilter. kAuto: with the
// AVX2 build only, sets of at most prefilterMostWords words, each word whose
// window is selective enough, when the buckets are; kEveryBuild: the same on
// every build; kAlways: every word, however many and however broad, on
// every build; kNever: none.
enum class PrefilterUse { kAuto, kEveryBuild, kAlways, kNever };
// Whether the quad screen is built where it can be: kAuto when it is
// expected to pay, kAlways wherever every word allows it, kNever not at all.
enum class ScreenUse { kAuto, kAlways, kNever };
// How the key hits of a batch of entries are followed: all at once, so that
// their memory waits overlap best, or a few of each entry's at a time, so
// that an entry an early hit matched has the rest of its hits skipped.
// kAuto: chosen on the first entries of each piece of the list, by whether
// most of their hits belong to entries already matched.
enum class HitRounds { kAuto, kAllAtOnce, kInRounds };

// How the compiler lays the words out. Results never depend on it; the
// tests set it to force every path.
struct MatcherTuning {
  // Key families a word may be filed under; a word none may take is tried
  // in the batch.
  bool triples = true;         // three codes side by side
  bool quads = true;           // four codes side by side, hashed
  bool pairsAtColumn = true;   // two codes at the column of a start-column word
  std::size_t pairsFromWords = 32;  // fewer words than this are not worth the pair lookups
  // Two codes a few columns apart (the positions between them not in the
  // key), for words whose adjacent positions are mostly classes; a gap is
  // looked up only when this many words use it and they save this many key
  // hits per entry over their other keys (a gap costs a lookup a column).
  bool gappedPairs = true;
  std::size_t gappedPairsFromWords = 16;
  double gappedPairsSaving = 0.5;
  bool exactTriples = true;    // a triple that is a whole word marks on its hit
  bool exactPairs = true;      // and so does a pair at a column that is one
  // The quad table holds 2^bits keys, more (up to 2^mostBits) for many keys.
  int quadTableBits = 20;
  int quadTableMostBits = 22;
  // Sets of at most this many words are tried in the batch only.
  std::size_t batchAllUpTo = 16;
  // A word whose best key is expected to be hit by more than this share of
  // entries goes to the batch, while the batch has room.
  double batchAboveHits = 0.1;
  std::size_t batchMostWords = 96;
  // Batch words of at most this many positions in all are tried one entry
  // at a time, every word at once (64 positions per lane, at most 4 lanes).
  std::size_t shiftAndMostPositions = 128;
  // Keys one word may be expanded into.
  std::uint32_t mostKeysPerWord = 1024;
  // How the key hits are followed (named above).
  HitRounds hitRounds = HitRounds::kAuto;
  // The prefilter: words are put into up to 32 buckets; per window position
  // a table says which buckets may take a byte there, and only entries with
  // a bucket taking all positions of its window at some column are checked.
  PrefilterUse prefilter = PrefilterUse::kAuto;
  std::size_t prefilterMostWords = 128;
  // A word whose window is expected to be taken by more than this share of
  // entries stays out of it (kAuto).
  double prefilterAboveHits = 1.0;
  // Nor is it used (kAuto) when its buckets are expected to give more
  // candidates per entry than this.
  double prefilterMostHits = 0.5;
  // Window positions (1..8): each width from the least to the most is
  // tried, and the one expected to cost least kept.
  int prefilterLeastWidth = 4;
  int prefilterWidth = 6;
  int prefilterMostBuckets = 32;  // 8, 16, 24 or 32
  // In sets it does not take whole, the prefilter takes the batch's words
  // (kAuto: with the AVX2 build) when its expected cost times this is below
  // that of the batch (0: always, infinity: never).
  double prefilterForBatchCost = 1.0;
  // Beside them, or alone, it takes the keyed words expected to be hit
  // most, up to this many (0: none), as many as pay: each key hit they no
  // longer cause saves prefilterHitCost ns (infinity: the most it may take,
  // always); only in sets of at most prefilterHotUpTo words (in larger ones
  // it was measured not to pay). Tried in counts 0, 1, 2, 4, ... and this
  // one: with 32 the model often took a fourth group of buckets, which the
  // pass measured slower than 16 or 24 words.
  std::size_t prefilterHotWords = 24;
  double prefilterHitCost = 52;
  std::size_t prefilterHotUpTo = 8192;
  // The quad screen (sets whose every word outside the prefilter is under
  // a quad or a triple): its table has about screenBitsPerKey slots a key,
  // a byte each while at most 2^screenMostByteBits of them give 128 a key
  // (0: always bits), else a bit each, at most 2^screenMostBits. It looks
  // up every column, or every second one with each word filed under two
  // neighbouring quads (a word with one quad, or a triple, as the 64 quads
  // that begin a code before it, any code there): screenStride 1 or 2, 0
  // for the cheaper. The cost of a form, in ns an entry: its reads,
  // screenByteReadNs or screenBitReadNs each (times screenReadWithoutAvx2
  // on the other builds, beside their longer way through the key tables),
  // and screenPassNs for each entry expected to pass it; kAuto builds the
  // cheapest when it costs less than no screen, screenPassNs. A set the
  // prefilter takes whole is compiled without it too, and taken keyed
  // behind the screen when that is expected to cost less, screenEntryNs
  // more, than the prefilter's modelled cost times prefilterMeasuredShare
  // (the model counts its lookups at their slowest).
  ScreenUse screen = ScreenUse::kAuto;
  std::size_t screenBitsPerKey = 256;
  int screenMostByteBits = 19;
  int screenMostBits = 22;
  int screenStride = 0;
  double screenByteReadNs = 0.33;
  double screenBitReadNs = 0.5;
  double screenReadWithoutAvx2 = 1.0 / 3;
  double screenPassNs = 20;
  double screenEntryNs = 1.0;
  double prefilterMeasuredShare = 0.6;
  InstructionSet instructionSet = InstructionSet::kAuto;
};

struct CompileOptions {
  // Each literal letter or digit also accepts its look-alikes (0 O, 1 I L, ...).
  bool lookAlike = false;
  MatcherTuning tuning;
};

class NgWordSet {
 public:
  // Where the compiler put the words, for tests and the benchmark.
  struct Layout {
    std::size_t distinctWords = 0;
    std::size_t batchWords = 0;
    std::size_t tripleWords = 0;
    std::size_t quadWords = 0;
    std::size_t pairWords = 0;
    std::size_t gappedWords = 0;  // under two codes a few columns apart
    std::size_t exactKeys = 0;      // triples that are whole words
    std::size_t exactPairKeys = 0;  // pairs at a column that are
    std::size_t keys = 0;  // expanded keys over every family
    std::size_t prefilterWords = 0;
    int prefilterBuckets = 0;
    int prefilterWidth = 0;
    int prefilterSignBuckets = 0;  // buckets that take a byte of 0x20..0x2F or outside 0x20..0x7F
    double prefilterHits = 0;  // expected candidates per entry
    double prefilterCost = 0;  // modelled, in ns per entry
    int screenBits = 0;        // the quad screen's table: 2^screenBits slots; 0: none
    bool screenBytes = false;  // a byte a slot, not a bit
    double screenPass = 0;     // share of entries expected to pass it
    double screenCost = 0;     // expected, in ns per entry: its reads and the entries passing
    int screenStride = 0;      // 1: it looks up every column, 2: every second one
    const char* instructionSet = "";
  };

  NgWordSet();
  NgWordSet(NgWordSet&&) noexcept;
  NgWordSet& operator=(NgWordSet&&) noexcept;
  ~NgWordSet();

  static NgWordSet Compile(const std::vector<NgWord>& words, CompileOptions options = {});
  // Whether this build and processor can run the given instruction set.
  static bool Runs(InstructionSet set);

  std::size_t size() const noexcept;
  const Layout& layout() const noexcept;
  // The layout as one line of text, for debugging.
  std::string Dump() const;

  // slot: kSlotSize readable bytes, the entry's text then NULs.
  bool Matches(const char* slot) const noexcept;

  // Tests every entry of a run of slots (kSlotSize bytes each, one flag per
  // slot) whose flag is 0, sets the flag of every match to 1 and returns how
  // many it set.
  std::uint32_t MarkMatches(std::span<const char> slots, std::span<std::uint8_t> flags) const;

  // Indexes (into the compiled word vector) of every word that matches the
  // entry, ascending; used for per-word statistics.
  void AllMatches(const char* slot, std::vector<std::uint32_t>& out) const;
  // The same for several entries, out[k] for slots[k]: taken side by side,
  // which is much faster than one call per entry.
  void AllMatches(std::span<const char* const> slots, std::span<std::vector<std::uint32_t>> out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vng
