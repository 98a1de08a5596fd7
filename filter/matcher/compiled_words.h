// The compiled form behind NgWordSet, shared by the compiler (compiler.cpp)
// and the code that runs it (kernel.cpp, built once per instruction set).
//
// An entry is read once into an EntryView. Its bytes become codes by their
// low six bits, which is one-to-one on 0x20..0x5F (digits, uppercase, signs):
// a key of three or four codes side by side can be looked up without a fold
// table. Codes only choose what to check; every check compares the bytes
// themselves, so a byte outside that range (its code shared with another
// byte) only costs a check that fails.
//
// Each distinct word is either indexed or tried in the batch:
// - indexed: filed under the codes of one window of its positions, expanded
//   into every code string the window accepts, in one of three key families:
//   triples (three codes, a direct table of a byte a key), quads (four
//   codes, hashed; looked up only where the triple at their column begins
//   some quad key with a fourth code like theirs, and the next one ends one
//   with a first code like theirs) and
//   pairs at a column (two codes and the column, for words with a start
//   column) and gapped pairs (two codes a few columns apart, for words
//   whose neighbouring positions are mostly classes). A key hit leads to a
//   bucket of items, each one word and where its window lies in it,
//   checked with one SIMD compare (CheckRecord). A
//   triple that is itself a whole plain three-byte word is exact: its hit
//   marks the entry with no check; so is a pair at a column that is a whole
//   two-byte word with that start column.
// - batch: words whose every key would hit often (nnnnn, vvvv) and, in
//   small sets, all words. The batch takes 64 entries at once, turned so
//   that each column's bytes lie side by side, makes a 64-bit mask per
//   column for every position kind (atom) the batch words use, and then
//   needs a few ANDs per word.
// Where every indexed word is under a triple or a quad (plain words, as in
// a blocklist), a screen in front of the key tables lets through only the
// entries some quad of which is filed (QuadScreen).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filter/matcher/pattern_classes.h"
#include "filter/ng_word.h"
#include "filter/ng_word_set.h"
#include "list/password_list.h"

namespace vng::matcher {

inline constexpr int kSlotBytes = 16;
static_assert(kSlotBytes == kSlotSize, "the matcher reads the store's slots as they are");
// No entry holds a byte at column 15: a word must end by column 14.
inline constexpr int kLastColumn = 14;
static_assert(kLastColumn + 1 == kMaxEntryBytes, "an entry's last byte is at column 14");
// Entries the batch takes at once: one bit each in a 64-bit mask.
inline constexpr int kBatch = 64;

inline constexpr int kCodeBits = 6;
inline constexpr std::uint32_t kCodes = 1u << kCodeBits;
constexpr std::uint32_t CodeOf(unsigned byte) { return byte & (kCodes - 1); }

inline constexpr std::uint32_t kTripleKeys = 1u << (3 * kCodeBits);
// Pairs: the column of the pair's first code (0..13), then two codes.
inline constexpr std::uint32_t kPairKeysPerColumn = 1u << (2 * kCodeBits);
inline constexpr std::uint32_t kPairKeys = kCandidateColumns * kPairKeysPerColumn;
// Gapped pairs: the gap (2..kMostGap columns from the first code to the
// second), then the two codes.
inline constexpr int kMostGap = 13;
inline constexpr std::uint32_t kGappedKeys = (kMostGap - 1) * kPairKeysPerColumn;
inline constexpr std::uint32_t GappedKey(int gap, std::uint32_t first, std::uint32_t second) {
  return static_cast<std::uint32_t>(gap - 2) * kPairKeysPerColumn + (first << kCodeBits | second);
}
// Four codes hashed into a table of 2^bits keys.
inline std::uint32_t QuadSlot(std::uint32_t quad, int bits) { return (quad * 0x9E3779B1u) >> (32 - bits); }

// An entry read once.
struct alignas(32) EntryView {
  // The text; LF and every byte from the first NUL on read as 0, so that no
  // literal (never 0 or LF) takes them. Zeros after column 15.
  std::array<std::uint8_t, 32> bytes;
  // Per column the class bits and kRepeatBit of its byte; 0 outside the text.
  std::array<std::uint8_t, 32> classes;
  // Columns whose byte lies in 0x20..0x5F, where a code names one byte.
  std::uint16_t inRange;
  // The classes are filled in only when a check first needs them.
  bool classesRead;
};

// One word checked at one start column with one SIMD compare. Per position
// (lane), the bytes it accepts as a literal (LF, which no entry byte reads
// as, where it takes a class) and the class bits of which it takes any.
struct alignas(16) CheckRecord {
  std::array<std::array<std::uint8_t, 16>, kMaxLiteralBytes> literal;
  std::array<std::uint8_t, 16> classes;
  std::uint16_t starts;      // start columns
  std::uint16_t positions;   // one bit per position
  std::uint16_t classLanes;  // the positions that take a class or r
  std::uint32_t word;        // distinct word index
};
static_assert(sizeof(CheckRecord) == 16 * (kMaxLiteralBytes + 1) + 16, "one record: the lanes and a header");

// One word filed under a key: a hit at probe column c is the word's window
// when bit c of `columns` is set, and the word then starts at c - offset.
struct BucketItem {
  std::uint32_t word;
  std::uint16_t columns;
  std::uint8_t offset;
  std::uint8_t unused = 0;
};
static_assert(sizeof(BucketItem) == 8);

// One key family: a bitmap of keys (stride bits per key, the first of them
// the "filed" bit), and per filed key its bucket of items.
struct KeyIndex {
  int stride = 1;
  std::vector<std::uint64_t> bits;
  std::vector<std::uint32_t> rank;    // filed keys before each 64-bit word
  std::vector<std::uint32_t> bucket;  // per filed key its first item; one extra
  std::vector<BucketItem> items;

  // The filed bits of a 64-bit word: every stride-th one.
  static constexpr std::uint64_t FiledBitsOf(int stride) {
    return stride == 8   ? 0x0101010101010101ull
           : stride == 4 ? 0x1111111111111111ull
           : stride == 2 ? 0x5555555555555555ull
                         : ~std::uint64_t{0};
  }
  // Sets bit `which` (below stride) of a key.
  void Set(std::uint32_t key, int which) {
    const std::uint64_t bit = std::uint64_t{key} * static_cast<unsigned>(stride) + static_cast<unsigned>(which);
    bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  bool Filed(std::uint32_t key) const {
    const std::uint64_t bit = std::uint64_t{key} * static_cast<unsigned>(stride);
    return (bits[bit >> 6] >> (bit & 63)) & 1;
  }
  // Where a key's words lie: first its bucket's number, then its items.
  const std::uint64_t* WordOf(std::uint32_t key) const { return bits.data() + ((std::uint64_t{key} * static_cast<unsigned>(stride)) >> 6); }
  const std::uint32_t* RankOf(std::uint32_t key) const { return rank.data() + ((std::uint64_t{key} * static_cast<unsigned>(stride)) >> 6); }
  std::uint32_t BucketOf(std::uint32_t key) const {
    const std::uint64_t bit = std::uint64_t{key} * static_cast<unsigned>(stride);
    std::uint64_t below = bits[bit >> 6] & ((std::uint64_t{1} << (bit & 63)) - 1);
    below &= FiledBitsOf(stride);
    return rank[bit >> 6] + static_cast<std::uint32_t>(PopCount(below));
  }
  std::pair<const BucketItem*, const BucketItem*> Items(std::uint32_t b) const {
    return {items.data() + bucket[b], items.data() + bucket[b + 1]};
  }
  // Without a population-count instruction in the baseline x86-64 set.
  static int PopCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
  }
};

// A position kind the batch words use, with the columns it is needed at.
struct BatchAtom {
  enum class Kind : std::uint8_t { kLiteral, kClass, kRepeat };
  Kind kind = Kind::kLiteral;
  std::uint8_t count = 0;  // literal bytes
  std::array<std::uint8_t, kMaxLiteralBytes> bytes{};
  std::uint8_t classBit = 0;
  std::uint16_t columns = 0;
};

struct BatchWord {
  std::uint32_t word;       // distinct word index
  std::uint32_t firstAtom;  // into CompiledWords::batchAtomOf, one per position
  std::uint16_t starts;
  std::uint8_t length;
};

// Few words tried all at once on one entry: one bit per position of every
// word (no word across two 64-bit lanes), moved one position on per column
// and kept where the column's byte is taken.
struct ShiftAnd {
  int lanes = 0;                        // 64-bit lanes of state; 0: not used
  std::vector<std::uint64_t> accepts;   // per byte, per lane: the positions that take it
  std::vector<std::uint64_t> repeats;   // per lane: the r positions
  std::vector<std::uint64_t> firsts;    // per column, per lane: first positions of words that may start there
  std::vector<std::uint64_t> lasts;     // per lane: last positions
  std::vector<std::uint64_t> inner;     // per lane: the positions a word's previous one leads to
  std::vector<std::uint32_t> wordAt;    // per lane bit (lane * 64 + bit): the word a last position ends
};
inline constexpr int kMostShiftAndLanes = 4;

// Small sets, and in larger ones the words the batch would take when that
// costs less: a fingerprint of each word's most selective window, the words
// in up to 32 buckets. An entry is a candidate for bucket j at column c when
// for every window position k the byte at c + k may be taken there by some
// word of the bucket, and some word's window may begin at c. A superset
// only: the raw slot bytes are looked up (a byte after a NUL, or LF, takes
// no position, so the bytes a match covers are the same read either way),
// and every candidate is checked with the words' check records.
inline constexpr int kMostPrefilterWidth = 8;
// The bytes the wide prefilter finds in its first quarter of 0x20..0x5F:
// 0x20..0x2F itself, and at the space's entry every byte outside
// 0x20..0x7F but NUL and LF.
constexpr bool InFirstQuarter(unsigned byte) { return byte != 0 && byte != '\n' && (byte < 0x30 || byte >= 0x80); }
inline constexpr int kMostPrefilterBuckets = 32;
// The wide kernel takes the buckets eight at a time, one byte per column.
inline constexpr int kPrefilterGroups = kMostPrefilterBuckets / 8;
using PrefilterBits = std::uint32_t;
struct PrefilterItem {
  std::uint32_t word;
  std::uint8_t offset;  // the window begins this many positions into the word
};
struct Prefilter {
  int buckets = 0;  // 0: not used
  int width = 0;
  // Per window position, per byte: the buckets that may take it there (the
  // `any` ones included, the repeat ones not).
  std::vector<PrefilterBits> accepts;
  // Per window position: the buckets with a word that takes any byte there
  // (past its end), and those whose word takes the byte before (r) there.
  std::array<PrefilterBits, kMostPrefilterWidth> any{};
  std::array<PrefilterBits, kMostPrefilterWidth> repeats{};
  std::array<PrefilterBits, kSlotBytes> columns{};  // per column, the buckets whose windows may begin there
  // The same tables cut for pshufb: per position, per group of eight
  // buckets, per quarter of 0x20..0x5F, sixteen bytes, those of 0x40..0x5F
  // taking 0x60..0x7F's buckets too (the kernel looks those bytes up
  // there), the space's entry the buckets of every byte outside 0x20..0x7F
  // but NUL and LF (the kernel looks those up there).
  std::vector<std::array<std::uint8_t, 16>> quarters;
  // The groups before this one have no bucket that takes a byte of the
  // first quarter, or one outside 0x20..0x7F, but as one taking any byte
  // there: they do not look it up, and find those bytes at 0x5F's entry
  // (which the buckets taking any byte there take) as NUL and LF do.
  int signGroup = 0;
  std::vector<std::uint32_t> bucketStart;  // per bucket its first item; one extra
  std::vector<PrefilterItem> items;
  std::size_t Quarter(int k, int group, int q) const {
    return (static_cast<std::size_t>(k) * kPrefilterGroups + static_cast<std::size_t>(group)) * 4 + static_cast<std::size_t>(q);
  }
};

// A triple key's byte: filed; it is an exact word of its own; two bits for
// the quad keys that end with it, one per value of their first code's low
// bit; and four for those that begin with it, one per value of their fourth
// code's low two bits. A quad is looked up only where the triple at its
// column begins one with its fourth code's bit and the triple one column on
// ends one with its first code's.
inline constexpr int kTripleStride = 8;
inline constexpr int kTripleFiledBit = 0, kExactTripleBit = 1, kQuadEndsBits = 2, kQuadBeginsBits = 4;
constexpr int QuadEndsBit(std::uint32_t firstCode) { return kQuadEndsBits + static_cast<int>(firstCode & 1); }
constexpr int QuadBeginsBit(std::uint32_t fourthCode) { return kQuadBeginsBits + static_cast<int>(fourthCode & 3); }

// A pair key's two bits: filed, and it is an exact word of its own (two
// bytes at the word's start column).
inline constexpr int kPairStride = 2;
inline constexpr int kPairFiledBit = 0, kExactPairBit = 1;

// Sets whose every word outside the prefilter is filed under a quad or a
// triple (plain words, as in a blocklist): before an entry is read, the
// four codes at each of its columns 0..11 (0..12 with triples) are hashed
// into this bitmap, and only an entry with some filed bit goes on to the
// key tables. A superset: a word that matches makes its own quad's bit
// filed at its column, whatever the bytes around it (a triple's quads take
// any fourth code, the slot's sixteenth byte at column 12). The screen's
// quads are the four codes as they lie in memory, one a byte, the first in
// the lowest. A small table takes a byte a slot, read with no shift after
// it; a larger one a bit a slot, to stay in the cache. With stride 2 only
// the even columns are looked up, half the reads: a word is filed under
// its quad and the next one (or the one before), so that whichever column
// it starts at, one of the two lies at an even column; a word with only
// one quad, or a triple, is filed as the 64 quads that begin one code
// before it (and a triple as those it begins, too).
struct QuadScreen {
  int bits = 0;     // the table has 2^bits slots; 0: not used
  int stride = 1;   // columns 0, stride, 2 stride, ...
  int columns = 0;  // columns looked up: 12, or 13 with triples; 6 or 7 with stride 2
  std::vector<std::uint32_t> bitTable;   // a bit a slot, or
  std::vector<std::uint8_t> byteTable;   // a byte a slot (0 or 1)
};
inline constexpr std::uint32_t kScreenMultiplier = 0x2545F491u;
inline std::uint32_t ScreenSlot(std::uint32_t codeBytes, int bits) { return (codeBytes * kScreenMultiplier) >> (32 - bits); }
// A quad key (first code in the highest bits) as the screen reads it.
constexpr std::uint32_t ScreenQuad(std::uint32_t quad) {
  std::uint32_t bytes = 0;
  for (int k = 0; k < 4; ++k) bytes |= ((quad >> (kCodeBits * (3 - k))) & (kCodes - 1)) << (8 * k);
  return bytes;
}

struct CompiledWords {
  std::size_t inputCount = 0;
  bool matchesAll = false;
  std::vector<std::uint32_t> always;  // input indexes of empty patterns

  std::vector<CheckRecord> records;  // per distinct word (only indexed ones are read)
  KeyIndex triples;  // kTripleStride bits a key, named above
  KeyIndex quads;
  int quadBits = 0;
  KeyIndex pairs;  // kPairStride bits a key, named above
  KeyIndex gapped;
  std::uint16_t gapsProbed = 0;  // bit g: some word is filed under gap g
  bool probeTriples = false;  // some word is filed under a triple or a quad
  bool probeQuads = false;
  bool probePairs = false;
  HitRounds hitRounds = HitRounds::kAuto;

  std::vector<BatchAtom> batchAtoms;
  std::vector<std::uint16_t> batchAtomOf;
  std::vector<BatchWord> batch;
  ShiftAnd shiftAnd;  // in place of the batch when its words are few
  Prefilter prefilter;
  QuadScreen screen;

  std::vector<std::uint32_t> originStart;  // per distinct word, into origins; one extra
  std::vector<std::uint32_t> origins;      // input indexes, ascending per word

  NgWordSet::Layout layout;
};

// The code that runs a compiled set, built once per instruction set.
struct Kernel {
  InstructionSet instructionSet;
  const char* name;
  std::uint32_t (*markMatches)(const CompiledWords&, const char* slots, std::uint8_t* flags, std::uint32_t count);
  bool (*matches)(const CompiledWords&, const char* slot);
  // out[k] for slots[k], k < count.
  void (*allMatches)(const CompiledWords&, const char* const* slots, std::size_t count, std::vector<std::uint32_t>* out);
};

// Whether the screen goes before anything else: it is built, and the key
// tables are all that stands behind it (no batch, no shift-and machine).
inline bool ScreenFirst(const CompiledWords& cw) { return cw.screen.bits != 0 && cw.batch.empty() && cw.shiftAnd.lanes == 0; }

// The kernel of an instruction set, null when it is not built in or the
// processor lacks it; kAuto: the best one there is.
const Kernel* KernelFor(InstructionSet set);

CompiledWords Compile(const std::vector<NgWord>& words, const CompileOptions& options);

}  // namespace vng::matcher
