// The code that runs a compiled set. This file is built once per instruction
// set (VNG_KERNEL_LEVEL 0: portable C++, 1: SSE2, 2: AVX2 with BMI2), each
// build in a namespace of its own; dispatch.cpp picks one at run time.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "filter/matcher/compiled_words.h"

#if VNG_KERNEL_LEVEL >= 1
#include <emmintrin.h>
#endif
#if VNG_KERNEL_LEVEL >= 2
#include <immintrin.h>
// Only the functions below take the wider instructions, not the library
// templates they call: a copy of one of those built for AVX2 could be the
// one the linker keeps for the whole program.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif
#endif

#if VNG_KERNEL_LEVEL == 0
#define VNG_KERNEL_NS portable
#define VNG_KERNEL_GETTER PortableKernel
#define VNG_KERNEL_SET InstructionSet::kPortable
#define VNG_KERNEL_NAME "portable"
#elif VNG_KERNEL_LEVEL == 1
#define VNG_KERNEL_NS sse2
#define VNG_KERNEL_GETTER Sse2Kernel
#define VNG_KERNEL_SET InstructionSet::kSse2
#define VNG_KERNEL_NAME "SSE2"
#else
#define VNG_KERNEL_NS avx2
#define VNG_KERNEL_GETTER Avx2Kernel
#define VNG_KERNEL_SET InstructionSet::kAvx2
#define VNG_KERNEL_NAME "AVX2"
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VNG_PREFETCH(p) __builtin_prefetch(p)
// For the steps of one entry that the 64-entry loops call: inlined, the
// reads of neighbouring entries overlap and their results stay in registers.
#define VNG_ALWAYS_INLINE __attribute__((always_inline)) inline
// Keeps the compiler from turning a loop of table lookups into vector code
// (emulated gathers, slower than the plain loads).
#define VNG_SCALAR(x) __asm__("" : "+r"(x))
#else
#define VNG_PREFETCH(p) ((void)0)
#define VNG_ALWAYS_INLINE inline
#define VNG_SCALAR(x) ((void)0)
#endif

namespace vng::matcher {
namespace VNG_KERNEL_NS {
namespace {

// ---- reading an entry ----

#if VNG_KERNEL_LEVEL >= 1

inline unsigned Mask(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
inline __m128i Eq(__m128i v, unsigned char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); }
inline __m128i Bit(std::uint8_t bit) { return _mm_set1_epi8(static_cast<char>(bit)); }
// Bytes in lo..hi, unsigned.
inline __m128i In(__m128i v, unsigned char lo, unsigned char hi) {
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
}

// The class bits of 16 bytes, as the class table and PatternByteAccepts
// have them (0 for the byte 0).
inline __m128i ClassBits(__m128i v) {
  const __m128i digit = In(v, '0', '9');
  const __m128i upper = In(v, 'A', 'Z');
  const __m128i vowel = _mm_or_si128(_mm_or_si128(Eq(v, 'A'), Eq(v, 'E')),
                                     _mm_or_si128(_mm_or_si128(Eq(v, 'I'), Eq(v, 'O')), Eq(v, 'U')));
  const __m128i consonant = _mm_andnot_si128(_mm_or_si128(vowel, _mm_or_si128(Eq(v, 'H'), Eq(v, 'Y'))), upper);
  __m128i bits = _mm_and_si128(In(v, 0x30, 0x5A), Bit(ClassBitOf('?')));
  bits = _mm_or_si128(bits, _mm_and_si128(upper, Bit(ClassBitOf('a'))));
  bits = _mm_or_si128(bits, _mm_and_si128(consonant, Bit(ClassBitOf('c'))));
  bits = _mm_or_si128(bits, _mm_and_si128(In(v, 'G', 'Z'), Bit(ClassBitOf('g'))));
  bits = _mm_or_si128(bits, _mm_and_si128(_mm_or_si128(digit, In(v, 'A', 'F')), Bit(ClassBitOf('h'))));
  bits = _mm_or_si128(bits, _mm_and_si128(digit, Bit(ClassBitOf('n'))));
  return _mm_or_si128(bits, _mm_and_si128(vowel, Bit(ClassBitOf('v'))));
}

VNG_ALWAYS_INLINE void Read(const char* slot, EntryView& e) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot));
  // Every byte from the first NUL on reads as NUL, and so does LF.
  __m128i after = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  after = _mm_or_si128(after, _mm_slli_si128(after, 1));
  after = _mm_or_si128(after, _mm_slli_si128(after, 2));
  after = _mm_or_si128(after, _mm_slli_si128(after, 4));
  after = _mm_or_si128(after, _mm_slli_si128(after, 8));
  v = _mm_andnot_si128(_mm_or_si128(after, Eq(v, '\n')), v);
  _mm_store_si128(reinterpret_cast<__m128i*>(e.bytes.data()), v);
  _mm_store_si128(reinterpret_cast<__m128i*>(e.bytes.data() + 16), _mm_setzero_si128());
  e.inRange = static_cast<std::uint16_t>(Mask(In(v, 0x20, 0x5F)));
  e.classesRead = false;
}

void ReadClasses(EntryView& e) {
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(e.bytes.data()));
  const __m128i text = _mm_xor_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(-1));
  const __m128i repeat = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_slli_si128(v, 1)), text), Bit(kRepeatBit));
  _mm_store_si128(reinterpret_cast<__m128i*>(e.classes.data()), _mm_or_si128(ClassBits(v), repeat));
  _mm_store_si128(reinterpret_cast<__m128i*>(e.classes.data() + 16), _mm_setzero_si128());
  e.classesRead = true;
}

// The record's positions all hold at `start`.
inline bool Holds(const CheckRecord& r, const EntryView& e, int start) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.bytes.data() + start));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.classes.data() + start));
  const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(r.literal[static_cast<std::size_t>(i)].data())); };
  static_assert(kMaxLiteralBytes == 3);
  const __m128i literal = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lane(0)), _mm_cmpeq_epi8(b, lane(1))),
                                       _mm_cmpeq_epi8(b, lane(2)));
  const __m128i noClass =
      _mm_cmpeq_epi8(_mm_and_si128(c, _mm_load_si128(reinterpret_cast<const __m128i*>(r.classes.data()))),
                     _mm_setzero_si128());
  const unsigned ok = Mask(literal) | (~Mask(noClass) & 0xFFFFu);
  return (ok & r.positions) == r.positions;
}

#else  // portable: the same one byte at a time

void Read(const char* slot, EntryView& e) {
  e.bytes.fill(0);
  e.inRange = 0;
  e.classesRead = false;
  for (int c = 0; c < kSlotBytes; ++c) {
    const auto b = static_cast<std::uint8_t>(slot[c]);
    if (b == 0) break;
    if (b == '\n') continue;
    e.bytes[static_cast<std::size_t>(c)] = b;
    if (b >= 0x20 && b <= 0x5F) e.inRange |= static_cast<std::uint16_t>(1u << c);
  }
}

void ReadClasses(EntryView& e) {
  const auto& classBits = ClassBitsOfBytes();
  e.classes.fill(0);
  for (std::size_t c = 0; c < kSlotBytes; ++c) {
    const std::uint8_t b = e.bytes[c];
    e.classes[c] = classBits[b];
    if (b != 0 && c > 0 && e.bytes[c - 1] == b) e.classes[c] |= kRepeatBit;
  }
  e.classesRead = true;
}

inline bool Holds(const CheckRecord& r, const EntryView& e, int start) {
  for (int k = 0; k < 16; ++k) {
    if (((r.positions >> k) & 1) == 0) continue;
    const std::uint8_t b = e.bytes[static_cast<std::size_t>(start + k)];
    bool ok = (e.classes[static_cast<std::size_t>(start + k)] & r.classes[static_cast<std::size_t>(k)]) != 0;
    for (const auto& lane : r.literal) ok = ok || b == lane[static_cast<std::size_t>(k)];
    if (!ok) return false;
  }
  return true;
}

#endif

// ---- the batch ----

// Up to 64 entries with each column's bytes side by side (entry i at byte i).
struct alignas(32) Columns {
  std::array<std::array<std::uint8_t, kBatch>, kSlotBytes> bytes;
};

#if VNG_KERNEL_LEVEL >= 1

// Sixteen rows of sixteen bytes turned into sixteen columns.
inline void Transpose16(const EntryView* const* rows, int count, Columns& out, int firstEntry) {
  __m128i a[16], b[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = i < count ? _mm_load_si128(reinterpret_cast<const __m128i*>(rows[i]->bytes.data())) : _mm_setzero_si128();
  }
  for (int i = 0; i < 8; ++i) {
    b[i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
    b[i + 8] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 8; ++i) {
    a[i] = _mm_unpacklo_epi16(b[2 * i], b[2 * i + 1]);
    a[i + 8] = _mm_unpackhi_epi16(b[2 * i], b[2 * i + 1]);
  }
  for (int i = 0; i < 8; ++i) {
    b[i] = _mm_unpacklo_epi32(a[2 * i], a[2 * i + 1]);
    b[i + 8] = _mm_unpackhi_epi32(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 8; ++i) {
    a[i] = _mm_unpacklo_epi64(b[2 * i], b[2 * i + 1]);
    a[i + 8] = _mm_unpackhi_epi64(b[2 * i], b[2 * i + 1]);
  }
  // After four rounds row r of the result is column kOrder[r].
  static constexpr int kOrder[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int r = 0; r < 16; ++r) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out.bytes[static_cast<std::size_t>(kOrder[r])].data() + firstEntry), a[r]);
  }
}

void Transpose(const EntryView* const* rows, int count, Columns& out) {
  for (int first = 0; first < kBatch; first += 16) {
    if (first >= count) {
      for (auto& column : out.bytes) std::memset(column.data() + first, 0, kBatch - static_cast<std::size_t>(first));
      break;
    }
    Transpose16(rows + first, std::min(16, count - first), out, first);
  }
}

// The same tests on 16 or (AVX2) 32 bytes at once.
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
inline __m128i Zero(__m128i) { return _mm_setzero_si128(); }
inline std::uint64_t Bits(__m128i m) { return Mask(m); }
#if VNG_KERNEL_LEVEL >= 2
using Lanes = __m256i;
inline __m256i Load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i Eq(__m256i v, unsigned char b) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b))); }
inline __m256i In(__m256i v, unsigned char lo, unsigned char hi) {
  const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(hi - lo))), t);
}
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
inline __m256i Zero(__m256i) { return _mm256_setzero_si256(); }
inline __m256i EqLanes(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
inline std::uint64_t Bits(__m256i m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
#else
using Lanes = __m128i;
inline __m128i Load(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i EqLanes(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
#endif
inline constexpr int kLaneBytes = static_cast<int>(sizeof(Lanes));

// One class alone, as ClassBits has it.
template <class V>
inline V ClassTest(V v, std::uint8_t bit) {
  const auto vowel = [&] { return Or(Or(Eq(v, 'A'), Eq(v, 'E')), Or(Or(Eq(v, 'I'), Eq(v, 'O')), Eq(v, 'U'))); };
  if (bit == ClassBitOf('?')) return In(v, 0x30, 0x5A);
  if (bit == ClassBitOf('a')) return In(v, 'A', 'Z');
  if (bit == ClassBitOf('c')) return AndNot(Or(vowel(), Or(Eq(v, 'H'), Eq(v, 'Y'))), In(v, 'A', 'Z'));
  if (bit == ClassBitOf('g')) return In(v, 'G', 'Z');
  if (bit == ClassBitOf('h')) return Or(In(v, '0', '9'), In(v, 'A', 'F'));
  if (bit == ClassBitOf('n')) return In(v, '0', '9');
  return vowel();
}

// One bit per entry where the column's byte is the atom's.
inline std::uint64_t AtomBits(const BatchAtom& atom, const Columns& cols, int c, int count) {
  std::uint64_t bits = 0;
  const std::uint8_t* column = cols.bytes[static_cast<std::size_t>(c)].data();
  for (int q = 0; q < count; q += kLaneBytes) {
    const Lanes v = Load(column + q);
    Lanes m;
    switch (atom.kind) {
      case BatchAtom::Kind::kLiteral:
        m = Eq(v, atom.bytes[0]);
        for (int i = 1; i < atom.count; ++i) m = Or(m, Eq(v, atom.bytes[static_cast<std::size_t>(i)]));
        break;
      case BatchAtom::Kind::kClass: m = ClassTest(v, atom.classBit); break;
      default:
        if (c == 0) return 0;
        m = AndNot(EqLanes(v, Zero(v)), EqLanes(v, Load(column - kBatch + q)));
        break;
    }
    bits |= Bits(m) << q;
  }
  return bits;
}

#else

void Transpose(const EntryView* const* rows, int count, Columns& out) {
  for (int c = 0; c < kSlotBytes; ++c) {
    for (int i = 0; i < kBatch; ++i) {
      out.bytes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
          i < count ? rows[i]->bytes[static_cast<std::size_t>(c)] : 0;
    }
  }
}

inline std::uint64_t AtomBits(const BatchAtom& atom, const Columns& cols, int c, int count) {
  const auto& classBits = ClassBitsOfBytes();
  std::uint64_t bits = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t b = cols.bytes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    bool takes;
    switch (atom.kind) {
      case BatchAtom::Kind::kLiteral:
        takes = std::find(atom.bytes.begin(), atom.bytes.begin() + atom.count, b) != atom.bytes.begin() + atom.count;
        break;
      case BatchAtom::Kind::kClass:
        takes = (classBits[b] & atom.classBit) != 0;
        break;
      default: takes = c > 0 && b != 0 && b == cols.bytes[static_cast<std::size_t>(c) - 1][static_cast<std::size_t>(i)]; break;
    }
    bits |= std::uint64_t{takes} << i;
  }
  return bits;
}

#endif

// The batch words over `count` entries: calls onWord(word, entries) for
// every word with the entries it matches; onWord returns whether to go on.
template <class OnWord>
void RunBatch(const CompiledWords& cw, const EntryView* const* rows, int count, OnWord&& onWord) {
  Columns cols;
  Transpose(rows, count, cols);
  // Per atom one mask per column (kLastColumn + 1 of them).
  constexpr int kColumnsKept = kLastColumn + 1;
  // Only the masks written below are read: no need to clear them.
  static thread_local std::vector<std::uint64_t> masks;
  masks.resize(cw.batchAtoms.size() * kColumnsKept);
  for (std::size_t a = 0; a < cw.batchAtoms.size(); ++a) {
    const BatchAtom& atom = cw.batchAtoms[a];
    for (unsigned set = atom.columns & ((1u << kColumnsKept) - 1); set != 0; set &= set - 1) {
      const int c = std::countr_zero(set);
      masks[a * kColumnsKept + static_cast<std::size_t>(c)] = AtomBits(atom, cols, c, count);
    }
  }
  for (const BatchWord& w : cw.batch) {
    const std::uint16_t* atomOf = cw.batchAtomOf.data() + w.firstAtom;
    std::uint64_t matched = 0;
    for (unsigned starts = w.starts; starts != 0; starts &= starts - 1) {
      const int s = std::countr_zero(starts);
      std::uint64_t all = ~std::uint64_t{0};
      for (int k = 0; k < w.length; ++k) all &= masks[std::size_t{atomOf[k]} * kColumnsKept + static_cast<std::size_t>(s + k)];
      matched |= all;
    }
    if (matched != 0 && !onWord(w.word, matched)) return;
  }
}

// The shift-and machine on up to four entries side by side (their chains
// of one column after another overlap): per entry and lane the last
// positions reached.
using ShiftAndEnds = std::array<std::array<std::uint64_t, kMostShiftAndLanes>, 4>;

template <std::size_t kLanes, bool kRepeats>
inline void ShiftAndLanes(const ShiftAnd& sa, const EntryView* const* e, ShiftAndEnds& ends) {
  constexpr std::size_t kSide = 4;
  std::uint64_t state[kSide][kLanes] = {};
  std::uint64_t reached[kSide][kLanes] = {};
  std::uint64_t inner[kLanes], lasts[kLanes], repeats[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l) {
    inner[l] = sa.inner[l];
    lasts[l] = sa.lasts[l];
    repeats[l] = sa.repeats[l];
  }
  std::uint8_t before[kSide] = {};
  for (std::size_t c = 0; c <= kLastColumn; ++c) {
    const std::uint64_t* firsts = sa.firsts.data() + c * kLanes;
    for (std::size_t i = 0; i < kSide; ++i) {
      const std::uint8_t b = e[i]->bytes[c];
      const std::uint64_t* takes = sa.accepts.data() + b * kLanes;
      const std::uint64_t again = kRepeats && b != 0 && b == before[i] ? ~std::uint64_t{0} : 0;
      for (std::size_t l = 0; l < kLanes; ++l) {
        const std::uint64_t taken = kRepeats ? takes[l] | (repeats[l] & again) : takes[l];
        state[i][l] = (((state[i][l] << 1) & inner[l]) | firsts[l]) & taken;
        reached[i][l] |= state[i][l] & lasts[l];
      }
      before[i] = b;
    }
  }
  for (std::size_t i = 0; i < kSide; ++i) {
    for (std::size_t l = 0; l < kLanes; ++l) ends[i][l] = reached[i][l];
  }
}

inline void ShiftAndRun(const ShiftAnd& sa, const EntryView* const* rows, int count, ShiftAndEnds& ends) {
  static const EntryView kNone{};
  const EntryView* e[4];
  for (int i = 0; i < 4; ++i) e[i] = i < count ? rows[i] : &kNone;
  ends = {};
  bool repeats = false;
  for (int l = 0; l < sa.lanes; ++l) repeats = repeats || sa.repeats[static_cast<std::size_t>(l)] != 0;
  switch (sa.lanes * 2 + repeats) {
    case 2: ShiftAndLanes<1, false>(sa, e, ends); break;
    case 3: ShiftAndLanes<1, true>(sa, e, ends); break;
    case 4: ShiftAndLanes<2, false>(sa, e, ends); break;
    case 5: ShiftAndLanes<2, true>(sa, e, ends); break;
    case 6: ShiftAndLanes<3, false>(sa, e, ends); break;
    case 7: ShiftAndLanes<3, true>(sa, e, ends); break;
    case 8: ShiftAndLanes<4, false>(sa, e, ends); break;
    default: ShiftAndLanes<4, true>(sa, e, ends); break;
  }
}

inline bool AnyEnd(const ShiftAnd& sa, const std::array<std::uint64_t, kMostShiftAndLanes>& ends) {
  std::uint64_t any = 0;
  for (std::size_t l = 0; l < static_cast<std::size_t>(sa.lanes); ++l) any |= ends[l];
  return any != 0;
}

// ---- the key tables ----

// A key hit to follow, found in stages so that the memory waits of many
// hits overlap: the key (for a quad, its slot, not yet known to be filed),
// then its bucket, then its items.
struct Hit {
  const KeyIndex* index;
  std::uint32_t key;
  const BucketItem* first;
  const BucketItem* end;
  std::uint8_t entry;
  std::uint8_t column;
  bool unsure;  // a quad slot: the bitmap still has to say
};
// Most hits one entry can give: 13 triples, 12 quads, 14 pairs, and per
// gap g (2..13) 15 - g gapped pairs.
constexpr int MostHitsPerEntry() {
  int n = 13 + 12 + 14;
  for (int gap = 2; gap <= kMostGap; ++gap) n += kLastColumn + 1 - gap;
  return n;
}
inline constexpr int kMostHitsPerEntry = MostHitsPerEntry();

// An entry's key lookups, before any hit is followed.
struct alignas(32) Lookups {
  // Per column the codes of the three columns beginning there, first in
  // the highest bits: the triple key, and the pair and quad keys from it.
  std::uint32_t triple[16];
  unsigned tripleHits, exactHits, quadProbes, pairHits, exactPairHits;
  unsigned gapHits[kMostGap + 1];  // set for the gaps in use
  unsigned any;                    // all of them ORed: whether to probe at all
};

inline std::uint32_t PairKey(const Lookups& l, int c) {
  return static_cast<std::uint32_t>(c) * kPairKeysPerColumn + (l.triple[c] >> kCodeBits);
}
inline std::uint32_t QuadKey(const Lookups& l, const EntryView& e, int c) {
  return l.triple[c] << kCodeBits | CodeOf(e.bytes[static_cast<std::size_t>(c) + 3]);
}

// The bits the triples, pairs and gapped pairs of every column find.
constexpr unsigned kTripleColumns = (1u << (kLastColumn - 1)) - 1;
constexpr unsigned kQuadColumns = (1u << (kLastColumn - 2)) - 1;
constexpr unsigned kPairColumns = (1u << kLastColumn) - 1;

#if VNG_KERNEL_LEVEL >= 2

// The triple keys of the columns of c's first eight codes.
inline __m256i TripleKeys(__m128i c) {
  const __m256i a = _mm256_cvtepu8_epi32(c);
  const __m256i b = _mm256_cvtepu8_epi32(_mm_srli_si128(c, 1));
  const __m256i d = _mm256_cvtepu8_epi32(_mm_srli_si128(c, 2));
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 2 * kCodeBits), _mm256_slli_epi32(b, kCodeBits)), d);
}

// The bits of eight keys in a table of one bit a key, bit i for lane i;
// lanes outside `lanes` read 0. For the pair tables, a few KiB that stay
// in the first-level cache: there a gather costs less than byte loads.
inline unsigned GatherBits(const std::uint64_t* table, __m256i keys, __m256i lanes) {
  const __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                                     _mm256_srli_epi32(keys, 5), lanes, 4);
  // The key's bit moved to the top of its lane.
  const __m256i top = _mm256_sllv_epi32(words, _mm256_sub_epi32(_mm256_set1_epi32(31), _mm256_and_si256(keys, _mm256_set1_epi32(31))));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(top)));
}

// The filed and exact bits of eight pair keys (kPairStride bits a key), bit
// i for lane i; lanes outside `lanes` read 0.
inline void GatherPairBits(const std::uint64_t* table, __m256i keys, __m256i lanes, unsigned& filed, unsigned& exact) {
  static_assert(kPairStride == 2 && kPairFiledBit == 0 && kExactPairBit == 1);
  const __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                                     _mm256_srli_epi32(keys, 4), lanes, 4);
  const __m256i at = _mm256_slli_epi32(_mm256_and_si256(keys, _mm256_set1_epi32(15)), 1);
  const __m256i filedTop = _mm256_sllv_epi32(words, _mm256_sub_epi32(_mm256_set1_epi32(31), at));
  const __m256i exactTop = _mm256_sllv_epi32(words, _mm256_sub_epi32(_mm256_set1_epi32(30), at));
  filed = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(filedTop)));
  exact = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(exactTop)));
}

// PairKey for the columns of `triples`.
inline __m256i PairKeys(__m256i triples, __m256i columns) {
  return _mm256_add_epi32(_mm256_slli_epi32(columns, 2 * kCodeBits), _mm256_srli_epi32(triples, kCodeBits));
}

// The keys of all columns at once (each entry's reads wait long; the
// caller looks a batch up first).
VNG_ALWAYS_INLINE void LookUp(const CompiledWords& cw, const EntryView& e, Lookups& l) {
  const __m128i low6 = _mm_set1_epi8(kCodes - 1);
  // The codes of the columns from c on (the view's bytes are zero after its slot).
  const auto codesFrom = [&](int c) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e.bytes.data() + c)), low6);
  };
  l.tripleHits = l.exactHits = l.quadProbes = l.pairHits = l.exactPairHits = l.any = 0;
  const __m128i codes = codesFrom(0);
  const __m256i lo = TripleKeys(codes);
  const __m256i hi = TripleKeys(_mm_srli_si128(codes, 8));
  _mm256_store_si256(reinterpret_cast<__m256i*>(l.triple), lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l.triple + 8), hi);
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i firstColumns = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lastColumns = _mm256_add_epi32(firstColumns, _mm256_set1_epi32(8));
  if (cw.probeTriples) {
    // Thirteen byte loads cost less than two eight-lane gathers. The keys
    // are read back from memory (not taken out of the register one by
    // one), each byte put in its lane; even and odd columns in two chains.
    static_assert(kTripleStride == 8);
    const auto* bytesOf = reinterpret_cast<const std::uint8_t*>(cw.triples.bits.data());
    alignas(32) std::uint32_t at[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8), hi);
    __asm__("" : "+m"(at));
    static_assert(kLastColumn - 2 == 12, "thirteen triple columns");
    __m128i even = _mm_cvtsi32_si128(bytesOf[at[0]]), odd = _mm_cvtsi32_si128(bytesOf[at[1]] << 8);
    even = _mm_insert_epi8(even, bytesOf[at[2]], 2);
    odd = _mm_insert_epi8(odd, bytesOf[at[3]], 3);
    even = _mm_insert_epi8(even, bytesOf[at[4]], 4);
    odd = _mm_insert_epi8(odd, bytesOf[at[5]], 5);
    even = _mm_insert_epi8(even, bytesOf[at[6]], 6);
    odd = _mm_insert_epi8(odd, bytesOf[at[7]], 7);
    even = _mm_insert_epi8(even, bytesOf[at[8]], 8);
    odd = _mm_insert_epi8(odd, bytesOf[at[9]], 9);
    even = _mm_insert_epi8(even, bytesOf[at[10]], 10);
    odd = _mm_insert_epi8(odd, bytesOf[at[11]], 11);
    even = _mm_insert_epi8(even, bytesOf[at[12]], 12);
    const __m128i keyBits = _mm_or_si128(even, odd);
    const auto bit = [&](int k) { return Mask(_mm_slli_epi16(keyBits, 7 - k)); };
    l.tripleHits = bit(kTripleFiledBit) & kTripleColumns;
    l.exactHits = bit(kExactTripleBit) & kTripleColumns;
    // A quad at c: its first three codes begin a quad key with its fourth
    // code's bit, its last three end one with its first code's.
    const __m128i fourth = _mm_shuffle_epi8(_mm_setr_epi8(16, 32, 64, -128, 16, 32, 64, -128, 16, 32, 64, -128, 16, 32, 64, -128),
                                            _mm_and_si128(_mm_srli_si128(codes, 3), _mm_set1_epi8(3)));
    const unsigned begins = Mask(_mm_cmpeq_epi8(_mm_and_si128(keyBits, fourth), fourth));
    const __m128i first = _mm_shuffle_epi8(_mm_setr_epi8(4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8),
                                           _mm_and_si128(_mm_slli_si128(codes, 1), _mm_set1_epi8(1)));
    const unsigned ends = Mask(_mm_cmpeq_epi8(_mm_and_si128(keyBits, first), first));
    l.quadProbes = begins & (ends >> 1) & kQuadColumns;
  }
  if (cw.probePairs) {
    // The pair table has columns 0..13 only.
    const __m256i pairLanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(kLastColumn), lastColumns);
    unsigned filedLo, exactLo, filedHi, exactHi;
    GatherPairBits(cw.pairs.bits.data(), PairKeys(lo, firstColumns), all, filedLo, exactLo);
    GatherPairBits(cw.pairs.bits.data(), PairKeys(hi, lastColumns), pairLanes, filedHi, exactHi);
    l.pairHits = (filedLo | filedHi << 8) & kPairColumns;
    l.exactPairHits = (exactLo | exactHi << 8) & kPairColumns;
  }
  if (cw.gapsProbed != 0) {
    const __m256i firstLo = _mm256_slli_epi32(_mm256_cvtepu8_epi32(codes), kCodeBits);
    const __m256i firstHi = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(codes, 8)), kCodeBits);
    for (unsigned gaps = cw.gapsProbed; gaps != 0; gaps &= gaps - 1) {
      const int gap = std::countr_zero(gaps);
      const __m128i second = codesFrom(gap);
      const __m256i base = _mm256_set1_epi32(static_cast<int>(GappedKey(gap, 0, 0)));
      const __m256i keysLo = _mm256_add_epi32(_mm256_or_si256(firstLo, _mm256_cvtepu8_epi32(second)), base);
      const __m256i keysHi = _mm256_add_epi32(_mm256_or_si256(firstHi, _mm256_cvtepu8_epi32(_mm_srli_si128(second, 8))), base);
      l.gapHits[gap] = (GatherBits(cw.gapped.bits.data(), keysLo, all) | GatherBits(cw.gapped.bits.data(), keysHi, all) << 8) &
                       ((1u << (kLastColumn + 1 - gap)) - 1);
      l.any |= l.gapHits[gap];
    }
  }
  l.any |= l.tripleHits | l.exactHits | l.quadProbes | l.pairHits;
}

#else

void LookUp(const CompiledWords& cw, const EntryView& e, Lookups& l) {
  l.tripleHits = l.exactHits = l.quadProbes = l.pairHits = l.exactPairHits = l.any = 0;
  const std::uint64_t* tripleBits = cw.probeTriples ? cw.triples.bits.data() : nullptr;
  unsigned quadBegins = 0, quadEnds = 0;
  // The codes of the three columns ending at each column, formed one by one.
  std::uint32_t w = CodeOf(e.bytes[0]) << kCodeBits | CodeOf(e.bytes[1]);
  for (int j = 2; j <= kLastColumn + 1; ++j) {
    w = ((w << kCodeBits) | CodeOf(e.bytes[static_cast<std::size_t>(j)])) & (kTripleKeys - 1);
    l.triple[j - 2] = w;
    if (tripleBits != nullptr && j <= kLastColumn) {
      static_assert(kTripleStride == 8);
      const auto t = static_cast<unsigned>(tripleBits[w >> 3] >> ((w & 7) * kTripleStride));
      l.tripleHits |= ((t >> kTripleFiledBit) & 1) << (j - 2);
      l.exactHits |= ((t >> kExactTripleBit) & 1) << (j - 2);
      quadBegins |= ((t >> QuadBeginsBit(CodeOf(e.bytes[static_cast<std::size_t>(j) + 1]))) & 1) << (j - 2);
      // The quad this triple would end begins a column before it.
      if (j >= 3) quadEnds |= ((t >> QuadEndsBit(CodeOf(e.bytes[static_cast<std::size_t>(j) - 3]))) & 1) << (j - 2);
    }
  }
  l.quadProbes = quadBegins & (quadEnds >> 1) & kQuadColumns;
  if (cw.probePairs) {
    const std::uint64_t* bits = cw.pairs.bits.data();
    for (int c = 0; c + 1 <= kLastColumn; ++c) {
      const std::uint64_t bit = std::uint64_t{PairKey(l, c)} * kPairStride;
      const auto two = static_cast<unsigned>(bits[bit >> 6] >> (bit & 63));
      l.pairHits |= ((two >> kPairFiledBit) & 1) << c;
      l.exactPairHits |= ((two >> kExactPairBit) & 1) << c;
    }
  }
  // Per gap in use, its lookups at every column the second code can follow.
  for (unsigned gaps = cw.gapsProbed; gaps != 0; gaps &= gaps - 1) {
    const int gap = std::countr_zero(gaps);
    const std::uint64_t* bits = cw.gapped.bits.data();
    unsigned found = 0;
    for (int c = 0; c + gap <= kLastColumn; ++c) {
      std::uint32_t key = GappedKey(gap, CodeOf(e.bytes[static_cast<std::size_t>(c)]),
                                    CodeOf(e.bytes[static_cast<std::size_t>(c + gap)]));
      VNG_SCALAR(key);
      found |= static_cast<unsigned>((bits[key >> 6] >> (key & 63)) & 1) << c;
    }
    l.gapHits[gap] = found;
    l.any |= found;
  }
  l.any |= l.tripleHits | l.exactHits | l.quadProbes | l.pairHits;
}

#endif

// Follows the entry's lookups l. With exact keys allowed, returns true as
// soon as an exact triple decides the entry (and adds no hits); else adds a
// hit for every filed key and every quad slot to look at.
VNG_ALWAYS_INLINE bool Probe(const CompiledWords& cw, const EntryView& e, const Lookups& l, std::uint8_t entry, bool allowExact,
                             Hit*& out) {
  // An exact triple or pair decides where its bytes are all ones the keys
  // read as they are.
  const unsigned twoInRange = e.inRange & (e.inRange >> 1);
  if (allowExact && ((l.exactHits & twoInRange & (e.inRange >> 2)) | (l.exactPairHits & twoInRange)) != 0) return true;
  auto add = [&](const KeyIndex& index, std::uint32_t key, int c, bool unsure) {
    VNG_PREFETCH(unsure ? static_cast<const void*>(index.WordOf(key)) : static_cast<const void*>(index.RankOf(key)));
    *out++ = {&index, key, nullptr, nullptr, entry, static_cast<std::uint8_t>(c), unsure};
  };
  for (unsigned hits = l.tripleHits; hits != 0; hits &= hits - 1) {
    const int c = std::countr_zero(hits);
    add(cw.triples, l.triple[c], c, false);
  }
  for (unsigned probes = l.quadProbes; probes != 0; probes &= probes - 1) {
    const int c = std::countr_zero(probes);
    add(cw.quads, QuadSlot(QuadKey(l, e, c), cw.quadBits), c, true);
  }
  for (unsigned hits = l.pairHits; hits != 0; hits &= hits - 1) {
    const int c = std::countr_zero(hits);
    add(cw.pairs, PairKey(l, c), c, false);
  }
  for (unsigned gaps = cw.gapsProbed; gaps != 0; gaps &= gaps - 1) {
    const int gap = std::countr_zero(gaps);
    for (unsigned hits = l.gapHits[gap]; hits != 0; hits &= hits - 1) {
      const int c = std::countr_zero(hits);
      add(cw.gapped,
          GappedKey(gap, CodeOf(e.bytes[static_cast<std::size_t>(c)]), CodeOf(e.bytes[static_cast<std::size_t>(c + gap)])), c,
          false);
    }
  }
  return false;
}

bool Probe(const CompiledWords& cw, const EntryView& e, std::uint8_t entry, bool allowExact, Hit*& out) {
  Lookups l;
  LookUp(cw, e, l);
  return Probe(cw, e, l, entry, allowExact, out);
}

// The buckets of the hits, then their items; drops the quad slots that are
// not filed. Returns the new end.
Hit* Resolve(Hit* begin, Hit* end) {
  Hit* kept = begin;
  for (Hit* h = begin; h != end; ++h) {
    if (h->unsure && !h->index->Filed(h->key)) continue;
    h->key = h->index->BucketOf(h->key);
    VNG_PREFETCH(h->index->bucket.data() + h->key);
    *kept++ = *h;
  }
  for (Hit* h = begin; h != kept; ++h) {
    const auto [first, last] = h->index->Items(h->key);
    h->first = first;
    h->end = last;
    VNG_PREFETCH(first);
  }
  return kept;
}

// The words of one hit that hold: onWord(word) returns whether to go on.
template <class OnWord>
bool Walk(const CompiledWords& cw, const Hit& h, EntryView& e, OnWord&& onWord) {
  for (const BucketItem* it = h.first; it != h.end; ++it) {
    if (((it->columns >> h.column) & 1) == 0) continue;
    const CheckRecord& r = cw.records[it->word];
    if (r.classLanes != 0 && !e.classesRead) ReadClasses(e);
    if (Holds(r, e, h.column - it->offset) && !onWord(it->word)) return false;
  }
  return true;
}

// ---- the prefilter ----

// Per bucket the columns where the slot is a candidate for it, one entry at
// a time (every instruction set: the same answers as the wide form below,
// which may only find more candidates).
inline PrefilterBits PrefilterCandidates(const Prefilter& pf, const char* slot, std::array<std::uint16_t, kMostPrefilterBuckets>& of) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(slot);
  PrefilterBits cand[kSlotBytes];
  PrefilterBits any = 0;
  for (int c = 0; c < kSlotBytes; ++c) cand[c] = pf.columns[static_cast<std::size_t>(c)];
  for (int k = 0; k < pf.width; ++k) {
    const PrefilterBits* accepts = pf.accepts.data() + static_cast<std::size_t>(k) * 256;
    const PrefilterBits repeats = pf.repeats[static_cast<std::size_t>(k)];
    for (int c = 0; c < kSlotBytes; ++c) {
      const int j = c + k;
      PrefilterBits m = pf.any[static_cast<std::size_t>(k)];
      if (j < kSlotBytes) {
        m = accepts[raw[j]];
        if (j > 0 && raw[j] != 0 && raw[j] == raw[j - 1]) m |= repeats;
      }
      cand[c] &= m;
    }
  }
  of.fill(0);
  for (int c = 0; c < kSlotBytes; ++c) {
    any |= cand[c];
    for (PrefilterBits bits = cand[c]; bits != 0; bits &= bits - 1) of[static_cast<std::size_t>(std::countr_zero(bits))] |= static_cast<std::uint16_t>(1u << c);
  }
  return any;
}

// The words of the candidate buckets that hold; columnsOf(j): the columns
// where bucket j is a candidate. onWord(word) returns whether to go on.
// Returns false when it stopped.
template <class ColumnsOf, class OnWord>
bool PrefilterCheck(const CompiledWords& cw, const char* slot, PrefilterBits buckets, ColumnsOf&& columnsOf, OnWord&& onWord) {
  const Prefilter& pf = cw.prefilter;
  EntryView e;
  Read(slot, e);
  for (; buckets != 0; buckets &= buckets - 1) {
    const int j = std::countr_zero(buckets);
    const unsigned columns = columnsOf(j);
    const PrefilterItem* end = pf.items.data() + pf.bucketStart[static_cast<std::size_t>(j) + 1];
    for (const PrefilterItem* it = pf.items.data() + pf.bucketStart[static_cast<std::size_t>(j)]; it != end; ++it) {
      const CheckRecord& r = cw.records[it->word];
      for (unsigned starts = (columns >> it->offset) & r.starts; starts != 0; starts &= starts - 1) {
        if (r.classLanes != 0 && !e.classesRead) ReadClasses(e);
        if (Holds(r, e, std::countr_zero(starts))) {
          if (!onWord(it->word)) return false;
          break;
        }
      }
    }
  }
  return true;
}

inline bool PrefilterMatches(const CompiledWords& cw, const char* slot) {
  std::array<std::uint16_t, kMostPrefilterBuckets> of;
  const PrefilterBits buckets = PrefilterCandidates(cw.prefilter, slot, of);
  if (buckets == 0) return false;
  return !PrefilterCheck(
      cw, slot, buckets, [&](int j) { return of[static_cast<std::size_t>(j)]; }, [](std::uint32_t) { return false; });
}

// Marks the entries the prefilter words match, one at a time.
std::uint32_t PrefilterMarkEach(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t first,
                                std::uint32_t count) {
  std::uint32_t marked = 0;
  for (std::uint32_t i = first; i < count; ++i) {
    if (flags[i] == 0 && PrefilterMatches(cw, slots + std::size_t{i} * kSlotBytes)) {
      flags[i] = 1;
      ++marked;
    }
  }
  return marked;
}

#if VNG_KERNEL_LEVEL >= 2

// Two slots in one register, one per 128-bit lane, so that the byte shifts
// (which stay inside a lane) never move bytes from one entry to the other.
struct alignas(32) PrefilterRegs {
  __m256i quarters[kMostPrefilterWidth][kPrefilterGroups][4];
  __m256i repeats[kMostPrefilterWidth][kPrefilterGroups];
  __m256i columns[kPrefilterGroups];
  bool repeatsAt[kMostPrefilterWidth][kPrefilterGroups];  // some bucket of the group takes r there
};
using PrefilterCand = __m256i[kPrefilterGroups];

// The bytes moved down by K columns, every bucket taking the columns moved
// in past the slot's end (only windows running past a word's end reach them).
template <int K>
inline __m256i ShiftDown(__m256i v) {
  return _mm256_alignr_epi8(_mm256_set1_epi8(-1), v, K);
}

// The candidate buckets of one window position, moved down to the column
// where the window begins, ANDed into cand.
// The groups from kSignGroup on look up the first quarter too.
template <int K, int kGroups, bool kRepeats, int kSignGroup>
inline void PrefilterPosition(const PrefilterRegs& t, const __m256i (&index)[4], __m256i again, PrefilterCand& cand) {
  for (int h = 0; h < kGroups; ++h) {
    const __m256i upper = _mm256_or_si256(_mm256_shuffle_epi8(t.quarters[K][h][2], index[2]),
                                          _mm256_shuffle_epi8(t.quarters[K][h][3], index[3]));
    __m256i m = _mm256_or_si256(_mm256_shuffle_epi8(t.quarters[K][h][1], index[1]), upper);
    if (h >= kSignGroup) m = _mm256_or_si256(m, _mm256_shuffle_epi8(t.quarters[K][h][0], index[0]));
    if constexpr (kRepeats) {
      if (t.repeatsAt[K][h]) m = _mm256_or_si256(m, _mm256_and_si256(again, t.repeats[K][h]));
    }
    cand[h] = _mm256_and_si256(cand[h], ShiftDown<K>(m));
  }
}

template <int kWidth, int kGroups, bool kRepeats, int kSignGroup, std::size_t... K>
inline void PrefilterAll(const PrefilterRegs& t, __m256i v, PrefilterCand& cand, std::index_sequence<K...>) {
  // Bytes 0x60..0x7F (small letters) look up 0x40..0x5F, whose entries
  // take their buckets too: the upper two quarters are indexed with bit 5
  // cleared, which moves no other byte into them. Bytes outside 0x20..0x7F
  // look up the space's entry, which takes the buckets of all of them; NUL
  // and LF (which no match covers) that of 0x5F, which the buckets taking
  // any byte there take.
  const __m256i upper = _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xDF)));
  __m256i index[4];
  for (int q = 0; q < 4; ++q) {
    index[q] = _mm256_adds_epu8(_mm256_sub_epi8(q < 2 ? v : upper, _mm256_set1_epi8(static_cast<char>(0x20 + 16 * q))),
                                _mm256_set1_epi8(0x70));
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i nul = _mm256_cmpeq_epi8(v, zero);
  const __m256i nulOrLf = _mm256_or_si256(nul, Eq(v, '\n'));
  if constexpr (kSignGroup < kGroups) {
    const __m256i other = _mm256_xor_si256(_mm256_or_si256(In(v, 0x20, 0x7F), nulOrLf), _mm256_set1_epi8(-1));
    index[0] = _mm256_andnot_si256(other, index[0]);
  }
  // Where some group does not look up the first quarter, its bytes (and
  // those outside 0x20..0x7F) look up 0x5F like NUL and LF: signed, every
  // byte below 0x30.
  const __m256i atLast = kSignGroup == 0 ? nulOrLf : _mm256_cmpgt_epi8(_mm256_set1_epi8(0x30), v);
  index[3] = _mm256_blendv_epi8(index[3], _mm256_set1_epi8(0x0F), atLast);
  __m256i again = zero;
  if constexpr (kRepeats) again = _mm256_andnot_si256(nul, _mm256_cmpeq_epi8(v, _mm256_slli_si256(v, 1)));
  for (int h = 0; h < kGroups; ++h) cand[h] = t.columns[h];
  (PrefilterPosition<static_cast<int>(K), kGroups, kRepeats, kSignGroup>(t, index, again, cand), ...);
}

// The candidate buckets of each lane: the bytes of a lane ORed together.
template <int kGroups>
inline void PrefilterBuckets(const PrefilterCand& cand, PrefilterBits (&buckets)[2]) {
  buckets[0] = buckets[1] = 0;
  for (int h = 0; h < kGroups; ++h) {
    __m256i x = _mm256_or_si256(cand[h], _mm256_srli_si256(cand[h], 8));
    x = _mm256_or_si256(x, _mm256_srli_si256(x, 4));
    x = _mm256_or_si256(x, _mm256_srli_si256(x, 2));
    x = _mm256_or_si256(x, _mm256_srli_si256(x, 1));
    buckets[0] |= static_cast<PrefilterBits>(_mm256_extract_epi8(x, 0) & 0xFF) << (8 * h);
    buckets[1] |= static_cast<PrefilterBits>(_mm256_extract_epi8(x, 16) & 0xFF) << (8 * h);
  }
}

// The columns of bucket j in one lane of the candidates.
inline unsigned PrefilterColumns(const PrefilterCand& cand, int lane, int j) {
  const __m256i group = cand[j / 8];
  const __m128i c = lane == 0 ? _mm256_castsi256_si128(group) : _mm256_extracti128_si256(group, 1);
  return Mask(_mm_sll_epi16(c, _mm_cvtsi32_si128(7 - j % 8)));
}

template <int kGroups>
inline __m256i Either(const PrefilterCand& cand) {
  __m256i either = cand[0];
  for (int h = 1; h < kGroups; ++h) either = _mm256_or_si256(either, cand[h]);
  return either;
}

template <int kWidth>
void LoadPrefilterRegs(const Prefilter& pf, PrefilterRegs& t) {
  for (int k = 0; k < kWidth; ++k) {
    for (int h = 0; h < kPrefilterGroups; ++h) {
      for (int q = 0; q < 4; ++q) {
        t.quarters[k][h][q] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pf.quarters[pf.Quarter(k, h, q)].data())));
      }
      const auto repeats = static_cast<std::uint8_t>(pf.repeats[static_cast<std::size_t>(k)] >> (8 * h));
      t.repeats[k][h] = _mm256_set1_epi8(static_cast<char>(repeats));
      t.repeatsAt[k][h] = repeats != 0;
    }
  }
  for (int h = 0; h < kPrefilterGroups; ++h) {
    alignas(16) std::uint8_t columns[kSlotBytes];
    for (int c = 0; c < kSlotBytes; ++c) columns[c] = static_cast<std::uint8_t>(pf.columns[static_cast<std::size_t>(c)] >> (8 * h));
    t.columns[h] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(columns)));
  }
}

template <int kWidth, int kGroups, bool kRepeats, int kSignGroup>
std::uint32_t PrefilterMarkWide(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t count) {
  PrefilterRegs t;
  LoadPrefilterRegs<kWidth>(cw.prefilter, t);
  // The candidate pairs of a run are kept (every pair is written, the
  // count only moves on for a candidate), then checked: no branch per pair.
  constexpr std::uint32_t kRun = 64;
  struct alignas(32) Kept {
    PrefilterCand cand;
    std::uint32_t pair;
  };
  Kept kept[kRun];
  std::uint32_t marked = 0;
  std::uint32_t i = 0;
  while (i + 2 <= count) {
    std::uint32_t n = 0;
    for (std::uint32_t end = std::min(count & ~1u, i + 2 * kRun); i < end; i += 2) {
      Kept& k = kept[n];
      PrefilterAll<kWidth, kGroups, kRepeats, kSignGroup>(
          t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + std::size_t{i} * kSlotBytes)), k.cand,
          std::make_index_sequence<kWidth>{});
      k.pair = i;
      const __m256i either = Either<kGroups>(k.cand);
      n += static_cast<std::uint32_t>(!_mm256_testz_si256(either, either));
    }
    for (std::uint32_t c = 0; c < n; ++c) {
      const Kept& k = kept[c];
      PrefilterBits buckets[2];
      PrefilterBuckets<kGroups>(k.cand, buckets);
      for (int lane = 0; lane < 2; ++lane) {
        const std::uint32_t at = k.pair + static_cast<std::uint32_t>(lane);
        if (buckets[lane] == 0 || flags[at] != 0) continue;
        if (!PrefilterCheck(
                cw, slots + std::size_t{at} * kSlotBytes, buckets[lane],
                [&](int j) { return PrefilterColumns(k.cand, lane, j); }, [](std::uint32_t) { return false; })) {
          flags[at] = 1;
          ++marked;
        }
      }
    }
  }
  return marked + PrefilterMarkEach(cw, slots, flags, i, count);
}

// Every word of the prefilter's that holds for each of count entries, two
// entries to a register: out[g] gets them for slots[g].
template <int kWidth, int kGroups, bool kRepeats, int kSignGroup>
void PrefilterWordsWide(const CompiledWords& cw, const char* const* slots, int count, std::vector<std::uint32_t>* out) {
  PrefilterRegs t;
  LoadPrefilterRegs<kWidth>(cw.prefilter, t);
  for (int g = 0; g < count; g += 2) {
    const char* second = g + 1 < count ? slots[g + 1] : slots[g];
    PrefilterCand cand;
    PrefilterAll<kWidth, kGroups, kRepeats, kSignGroup>(
        t, _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(second)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots[g]))),
        cand, std::make_index_sequence<kWidth>{});
    const __m256i either = Either<kGroups>(cand);
    if (_mm256_testz_si256(either, either)) continue;
    PrefilterBits buckets[2];
    PrefilterBuckets<kGroups>(cand, buckets);
    for (int lane = 0; lane < 2 && g + lane < count; ++lane) {
      if (buckets[lane] == 0) continue;
      PrefilterCheck(
          cw, slots[g + lane], buckets[lane], [&](int j) { return PrefilterColumns(cand, lane, j); },
          [&](std::uint32_t word) {
            out[g + lane].push_back(word);
            return true;
          });
    }
  }
}

// The wide prefilter's form for this set: op.template operator()<kWidth,
// kGroups, kRepeats, kSignGroup>(), the groups of eight buckets, whether r
// is used and which groups look up the first quarter (none, the last or
// all) chosen at run time; without kBySigns all of them do, which holds
// for every set.
template <bool kBySigns, class Op>
decltype(auto) WithPrefilterForm(const Prefilter& pf, Op&& op) {
  bool repeats = false;
  for (PrefilterBits r : pf.repeats) repeats = repeats || r != 0;
  const auto ofWidth = [&]<int kGroups, bool kRepeats, int kSignGroup>() -> decltype(auto) {
    switch (pf.width) {
      case 1: return op.template operator()<1, kGroups, kRepeats, kSignGroup>();
      case 2: return op.template operator()<2, kGroups, kRepeats, kSignGroup>();
      case 3: return op.template operator()<3, kGroups, kRepeats, kSignGroup>();
      case 4: return op.template operator()<4, kGroups, kRepeats, kSignGroup>();
      case 5: return op.template operator()<5, kGroups, kRepeats, kSignGroup>();
      case 6: return op.template operator()<6, kGroups, kRepeats, kSignGroup>();
      case 7: return op.template operator()<7, kGroups, kRepeats, kSignGroup>();
      default: return op.template operator()<8, kGroups, kRepeats, kSignGroup>();
    }
  };
  const auto ofSigns = [&]<int kGroups, bool kRepeats>() -> decltype(auto) {
    if constexpr (kBySigns) {
      if (pf.signGroup >= kGroups) return ofWidth.template operator()<kGroups, kRepeats, kGroups>();
      if (kGroups > 1 && pf.signGroup == kGroups - 1) return ofWidth.template operator()<kGroups, kRepeats, kGroups - 1>();
    }
    return ofWidth.template operator()<kGroups, kRepeats, 0>();
  };
  const auto ofGroups = [&]<int kGroups>() -> decltype(auto) {
    return repeats ? ofSigns.template operator()<kGroups, true>() : ofSigns.template operator()<kGroups, false>();
  };
  static_assert(kPrefilterGroups == 4);
  if (pf.buckets > 24) return ofGroups.template operator()<4>();
  if (pf.buckets > 16) return ofGroups.template operator()<3>();
  if (pf.buckets > 8) return ofGroups.template operator()<2>();
  return ofGroups.template operator()<1>();
}

std::uint32_t PrefilterMark(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t count) {
  return WithPrefilterForm<true>(cw.prefilter, [&]<int kWidth, int kGroups, bool kRepeats, int kSignGroup>() {
    return PrefilterMarkWide<kWidth, kGroups, kRepeats, kSignGroup>(cw, slots, flags, count);
  });
}

void PrefilterWords(const CompiledWords& cw, const char* const* slots, int count, std::vector<std::uint32_t>* out) {
  // For the words of each entry (less often run): fewer forms to build.
  WithPrefilterForm<false>(cw.prefilter, [&]<int kWidth, int kGroups, bool kRepeats, int kSignGroup>() {
    PrefilterWordsWide<kWidth, kGroups, kRepeats, kSignGroup>(cw, slots, count, out);
  });
}

#else

std::uint32_t PrefilterMark(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t count) {
  return PrefilterMarkEach(cw, slots, flags, 0, count);
}

void PrefilterWords(const CompiledWords& cw, const char* const* slots, int count, std::vector<std::uint32_t>* out) {
  std::array<std::uint16_t, kMostPrefilterBuckets> of;
  for (int g = 0; g < count; ++g) {
    const PrefilterBits buckets = PrefilterCandidates(cw.prefilter, slots[g], of);
    if (buckets == 0) continue;
    PrefilterCheck(
        cw, slots[g], buckets, [&](int j) { return of[static_cast<std::size_t>(j)]; },
        [&](std::uint32_t word) {
          out[g].push_back(word);
          return true;
        });
  }
}

#endif

// ---- the quad screen ----

// The screen's passes over up to 64 raw slots, slotAt(k) for k < count,
// those for which open(k) is false left out: bit k for slot k. Each slot's
// quads are hashed side by side and their bits read one by one; no slot
// waits for the one before. Columns 0, kStride, 2 kStride, ...
template <int kColumns, int kStride, bool kBytes, class SlotAt, class Open>
VNG_ALWAYS_INLINE std::uint64_t ScreenRun(const QuadScreen& s, std::uint32_t count, SlotAt&& slotAt, Open&& open) {
  static_assert((kColumns - 1) * kStride + 3 < kSlotBytes, "every quad read lies in the slot");
  const std::uint32_t* bitTable = s.bitTable.data();
  const std::uint8_t* byteTable = s.byteTable.data();
  std::uint64_t passed = 0;
#if VNG_KERNEL_LEVEL >= 2
  constexpr int kVectors = (kColumns + 7) / 8;
  const __m256i low6 = _mm256_set1_epi8(kCodes - 1);
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(kScreenMultiplier));
  const __m128i shift = _mm_cvtsi32_si128(32 - s.bits);
  // The four bytes of each column looked up, one column a 32-bit lane, eight
  // a vector (lanes past the last column read what they like, and are never
  // looked up).
  __m256i columns[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    alignas(32) std::uint8_t index[32];
    for (int lane = 0; lane < 8; ++lane) {
      for (int b = 0; b < 4; ++b) index[lane * 4 + b] = static_cast<std::uint8_t>(((v * 8 + lane) * kStride + b) & 15);
    }
    columns[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const __m256i raw = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slotAt(k))));
    const __m256i codes = _mm256_and_si256(raw, low6);
    // The slots (and for bits their table words) are taken out of the
    // registers lane by lane, not stored and read back: each read back
    // waited for the store.
    __m128i slot[2 * kVectors], word[2 * kVectors];
    for (int v = 0; v < kVectors; ++v) {
      const __m256i s = _mm256_srl_epi32(_mm256_mullo_epi32(_mm256_shuffle_epi8(codes, columns[v]), multiplier), shift);
      slot[2 * v] = _mm256_castsi256_si128(s);
      slot[2 * v + 1] = _mm256_extracti128_si256(s, 1);
      if constexpr (!kBytes) {
        const __m256i w = _mm256_srli_epi32(s, 5);
        word[2 * v] = _mm256_castsi256_si128(w);
        word[2 * v + 1] = _mm256_extracti128_si256(w, 1);
      }
    }
    std::uint32_t any = 0;
    [&]<int... kColumn>(std::integer_sequence<int, kColumn...>) {
      const auto lane = [](__m128i x, auto at) { return static_cast<std::uint32_t>(_mm_extract_epi32(x, decltype(at)::value & 3)); };
      if constexpr (kBytes) {
        ((any |= byteTable[lane(slot[kColumn / 4], std::integral_constant<int, kColumn>{})]), ...);
      } else {
        // A shift takes the slot's low five bits only.
        ((any |= bitTable[lane(word[kColumn / 4], std::integral_constant<int, kColumn>{})] >>
                 (lane(slot[kColumn / 4], std::integral_constant<int, kColumn>{}) & 31)),
         ...);
      }
    }(std::make_integer_sequence<int, kColumns>{});
    passed |= std::uint64_t{(any & 1) & open(k)} << k;
  }
#else
  const int bits = s.bits;
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto* raw = reinterpret_cast<const unsigned char*>(slotAt(k));
    std::uint32_t quad = 0, any = 0;
    for (int c = 0; c < (kColumns - 1) * kStride + 4; ++c) {
      // The codes of columns c - 3 .. c, the first in the lowest byte.
      quad = quad >> 8 | CodeOf(raw[c]) << 24;
      if (c < 3 || (c - 3) % kStride != 0) continue;
      const std::uint32_t at = ScreenSlot(quad, bits);
      any |= kBytes ? byteTable[at] : bitTable[at >> 5] >> (at & 31);
    }
    passed |= std::uint64_t{(any & 1) & open(k)} << k;
  }
#endif
  return passed;
}

template <int kStride, class SlotAt, class Open>
std::uint64_t ScreenOfStride(const QuadScreen& s, std::uint32_t count, SlotAt&& slotAt, Open&& open) {
  // Column 12's quad, with triples, ends at the slot's last byte.
  constexpr int kAll = (kLastColumn - 2) / kStride + 1, kQuadsOnly = (kLastColumn - 3) / kStride + 1;
  static_assert((kAll - 1) * kStride + 4 == kSlotBytes);
  if (!s.byteTable.empty()) {
    return s.columns == kAll ? ScreenRun<kAll, kStride, true>(s, count, slotAt, open)
                             : ScreenRun<kQuadsOnly, kStride, true>(s, count, slotAt, open);
  }
  return s.columns == kAll ? ScreenRun<kAll, kStride, false>(s, count, slotAt, open)
                           : ScreenRun<kQuadsOnly, kStride, false>(s, count, slotAt, open);
}

template <class SlotAt, class Open>
std::uint64_t Screen(const QuadScreen& s, std::uint32_t count, SlotAt&& slotAt, Open&& open) {
  return s.stride == 2 ? ScreenOfStride<2>(s, count, slotAt, open) : ScreenOfStride<1>(s, count, slotAt, open);
}

// Every slot asked about, none left out.
template <class SlotAt>
std::uint64_t Screen(const QuadScreen& s, std::uint32_t count, SlotAt&& slotAt) {
  return Screen(s, count, slotAt, [](std::uint32_t) { return true; });
}

// The slots of a run that pass the screen, those with a flag set left out.
std::uint64_t ScreenRunOfSlots(const QuadScreen& s, const char* slots, const std::uint8_t* flags, std::uint32_t count) {
  return Screen(
      s, count, [&](std::uint32_t k) { return slots + std::size_t{k} * kSlotBytes; }, [&](std::uint32_t k) { return flags[k] == 0; });
}

// Whether some word is filed under a key.
inline bool AnyKeys(const CompiledWords& cw) { return cw.probeTriples || cw.probePairs || cw.gapsProbed != 0; }
// Whether a key hit may decide an entry on its own.
inline bool AnyExactKeys(const CompiledWords& cw) { return cw.layout.exactKeys + cw.layout.exactPairKeys != 0; }

// Whether any words but the prefilter's are left to try.
inline bool OthersLeft(const CompiledWords& cw) { return cw.shiftAnd.lanes != 0 || !cw.batch.empty() || AnyKeys(cw); }

// ---- the entry points ----

// Hits of one entry followed at a time when the hits go in rounds.
inline constexpr std::size_t kHitsPerRound = 4;

// The words other than the prefilter's.
std::uint32_t MarkOthers(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t count) {
  std::uint32_t marked = 0;
  std::array<EntryView, kBatch> views;
  std::array<const EntryView*, kBatch> rows;
  std::array<std::uint32_t, kBatch> index;
  std::array<Lookups, kBatch> lookups;
  // Room for every hit of a batch, left uninitialised (it is written before read).
  const std::unique_ptr<Hit[]> hits(new Hit[kBatch * kMostHitsPerEntry]);
  const std::unique_ptr<Hit[]> round(new Hit[kBatch * kHitsPerRound]);
  std::array<std::uint16_t, kBatch> next, last;  // per keyed entry its hits
  std::array<std::uint8_t, kBatch> keyed;
  std::size_t resolved = 0, walked = 0;
  bool decided = cw.hitRounds != HitRounds::kAuto;
  bool inRounds = cw.hitRounds == HitRounds::kInRounds;
  for (int g = 0; g < kBatch; ++g) rows[static_cast<std::size_t>(g)] = &views[static_cast<std::size_t>(g)];
  // The screen goes first where the key tables are all there is, else
  // after the batch, for the key lookups only.
  const bool screenFirst = ScreenFirst(cw);
  const bool screenKeys = cw.screen.bits != 0 && !screenFirst;
  // Screening first: the entries of a run of 64 that passed, not yet taken.
  std::uint64_t passed = 0;
  std::uint32_t passedFrom = 0;
  for (std::uint32_t i = 0; i < count || passed != 0;) {
    // Without a branch on the flags, which the prefilter set at random.
    int n = 0;
    if (screenFirst) {
      while (n < kBatch) {
        if (passed == 0) {
          if (i >= count) break;
          passedFrom = i;
          const std::uint32_t run = std::min<std::uint32_t>(kBatch, count - i);
          passed = ScreenRunOfSlots(cw.screen, slots + std::size_t{i} * kSlotBytes, flags + i, run);
          i += run;
          continue;
        }
        index[static_cast<std::size_t>(n++)] = passedFrom + static_cast<std::uint32_t>(std::countr_zero(passed));
        passed &= passed - 1;
      }
    } else {
      for (; i < count && n < kBatch; ++i) {
        index[static_cast<std::size_t>(n)] = i;
        n += flags[i] == 0;
      }
    }
    if (n == 0) break;
    const std::uint64_t everyone = n == kBatch ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    std::uint64_t matched = cw.matchesAll ? everyone : 0;
    if (matched != everyone) {
      for (int g = 0; g < n; ++g) {
        Read(slots + std::size_t{index[static_cast<std::size_t>(g)]} * kSlotBytes, views[static_cast<std::size_t>(g)]);
      }
      if (cw.shiftAnd.lanes != 0) {
        ShiftAndEnds ends;
        for (int g = 0; g < n; g += 4) {
          ShiftAndRun(cw.shiftAnd, rows.data() + g, n - g, ends);
          for (int i = 0; i < 4 && g + i < n; ++i) {
            if (AnyEnd(cw.shiftAnd, ends[static_cast<std::size_t>(i)])) matched |= std::uint64_t{1} << (g + i);
          }
        }
      } else if (!cw.batch.empty()) {
        RunBatch(cw, rows.data(), n, [&](std::uint32_t, std::uint64_t entries) {
          matched |= entries;
          return matched != everyone;
        });
      }
      Hit* out = hits.get();
      std::size_t mostHits = 0;
      int keyedCount = 0;
      if (AnyKeys(cw)) {
        // Every entry's lookups first, so that their table reads overlap;
        // only the entries where some key was found go on, in most sets
        // a small part of them.
        const std::uint64_t unscreened =
            screenKeys ? ~Screen(cw.screen, static_cast<std::uint32_t>(n),
                                 [&](std::uint32_t g) { return slots + std::size_t{index[g]} * kSlotBytes; })
                       : 0;
        for (int g = 0; g < n; ++g) {
          const auto gi = static_cast<std::size_t>(g);
          if (((matched | unscreened) >> g) & 1) continue;
          LookUp(cw, views[gi], lookups[gi]);
          keyed[static_cast<std::size_t>(keyedCount)] = static_cast<std::uint8_t>(g);
          keyedCount += lookups[gi].any != 0;
        }
        for (int k = 0; k < keyedCount; ++k) {
          const int g = keyed[static_cast<std::size_t>(k)];
          const auto gi = static_cast<std::size_t>(g);
          next[gi] = static_cast<std::uint16_t>(out - hits.get());
          if (Probe(cw, views[gi], lookups[gi], static_cast<std::uint8_t>(g), AnyExactKeys(cw), out)) {
            matched |= std::uint64_t{1} << g;
          }
          last[gi] = static_cast<std::uint16_t>(out - hits.get());
          mostHits = std::max<std::size_t>(mostHits, last[gi] - next[gi]);
        }
      }
      const auto walk = [&](Hit* begin, Hit* end) {
        end = Resolve(begin, end);
        resolved += static_cast<std::size_t>(end - begin);
        for (const Hit* h = begin; h != end; ++h) {
          if ((matched >> h->entry) & 1) continue;
          ++walked;
          if (!Walk(cw, *h, views[h->entry], [](std::uint32_t) { return false; })) matched |= std::uint64_t{1} << h->entry;
        }
      };
      if (!inRounds || mostHits <= kHitsPerRound) {
        walk(hits.get(), out);
        // The first hits of the piece say which way pays: when most of them
        // belong to entries an earlier hit matched, a few an entry at a time.
        if (!decided && resolved >= kBatch) {
          inRounds = walked * 2 < resolved;
          decided = true;
        }
      } else {
        // Many hits an entry: a few of each entry's at a time, so that an
        // entry matched early has the rest of its hits neither resolved
        // nor walked.
        for (;;) {
          Hit* r = round.get();
          for (int k = 0; k < keyedCount; ++k) {
            const int g = keyed[static_cast<std::size_t>(k)];
            const auto gi = static_cast<std::size_t>(g);
            if ((matched >> g) & 1) continue;
            const auto take = static_cast<std::uint16_t>(std::min<std::size_t>(kHitsPerRound, last[gi] - next[gi]));
            r = std::copy_n(hits.get() + next[gi], take, r);
            next[gi] = static_cast<std::uint16_t>(next[gi] + take);
          }
          if (r == round.get()) break;
          walk(round.get(), r);
        }
      }
    }
    for (int g = 0; g < n; ++g) {
      const auto hit = static_cast<std::uint8_t>((matched >> g) & 1);
      flags[index[static_cast<std::size_t>(g)]] = hit;
      marked += hit;
    }
  }
  return marked;
}

std::uint32_t MarkMatches(const CompiledWords& cw, const char* slots, std::uint8_t* flags, std::uint32_t count) {
  if (cw.prefilter.buckets == 0 || cw.matchesAll) return MarkOthers(cw, slots, flags, count);
  if (!OthersLeft(cw)) return PrefilterMark(cw, slots, flags, count);
  // Both, a piece at a time, so that the other paths find the slots the
  // prefilter read still in the cache.
  constexpr std::uint32_t kPiece = 4096;
  std::uint32_t marked = 0;
  for (std::uint32_t first = 0; first < count; first += kPiece) {
    const std::uint32_t n = std::min(kPiece, count - first);
    const char* piece = slots + std::size_t{first} * kSlotBytes;
    marked += PrefilterMark(cw, piece, flags + first, n);
    marked += MarkOthers(cw, piece, flags + first, n);
  }
  return marked;
}

bool Matches(const CompiledWords& cw, const char* slot) {
  if (cw.matchesAll) return true;
  if (cw.prefilter.buckets != 0) {
    if (PrefilterMatches(cw, slot)) return true;
    if (!OthersLeft(cw)) return false;
  }
  EntryView e;
  Read(slot, e);
  const EntryView* row = &e;
  bool found = false;
  ShiftAndEnds ends;
  if (cw.shiftAnd.lanes != 0) {
    ShiftAndRun(cw.shiftAnd, &row, 1, ends);
    found = AnyEnd(cw.shiftAnd, ends[0]);
  } else if (!cw.batch.empty()) {
    RunBatch(cw, &row, 1, [&](std::uint32_t, std::uint64_t) {
      found = true;
      return false;
    });
  }
  if (found) return true;
  if (cw.screen.bits != 0 && Screen(cw.screen, 1, [&](std::uint32_t) { return slot; }) == 0) return false;
  std::array<Hit, kMostHitsPerEntry> hits;
  Hit* out = hits.data();
  if (Probe(cw, e, 0, AnyExactKeys(cw), out)) return true;
  out = Resolve(hits.data(), out);
  for (const Hit* h = hits.data(); h != out; ++h) {
    if (!Walk(cw, *h, e, [](std::uint32_t) { return false; })) return true;
  }
  return false;
}

// Every word of each of up to kBatch entries: out[k] for slots[k], as the
// compiled word vector's indexes, ascending. Taken side by side, like
// MarkMatches does, so the memory waits of the entries overlap. hits: room
// for kBatch * kMostHitsPerEntry.
void AllMatchesGroup(const CompiledWords& cw, const char* const* slots, int count, std::vector<std::uint32_t>* out,
                     Hit* hits, std::vector<std::uint32_t>& words) {
  std::array<EntryView, kBatch> views;
  std::array<const EntryView*, kBatch> rows;
  // out[k] first collects the entry's compiled words, possibly twice.
  for (int g = 0; g < count; ++g) {
    rows[static_cast<std::size_t>(g)] = &views[static_cast<std::size_t>(g)];
    Read(slots[g], views[static_cast<std::size_t>(g)]);
    out[g].clear();
  }
  if (cw.shiftAnd.lanes != 0) {
    ShiftAndEnds ends;
    for (int g = 0; g < count; g += 4) {
      ShiftAndRun(cw.shiftAnd, rows.data() + g, count - g, ends);
      for (int i = 0; i < 4 && g + i < count; ++i) {
        for (std::size_t l = 0; l < static_cast<std::size_t>(cw.shiftAnd.lanes); ++l) {
          for (std::uint64_t bits = ends[static_cast<std::size_t>(i)][l]; bits != 0; bits &= bits - 1) {
            out[g + i].push_back(cw.shiftAnd.wordAt[l * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
          }
        }
      }
    }
  } else if (!cw.batch.empty()) {
    RunBatch(cw, rows.data(), count, [&](std::uint32_t word, std::uint64_t entries) {
      for (; entries != 0; entries &= entries - 1) out[std::countr_zero(entries)].push_back(word);
      return true;
    });
  }
  if (cw.prefilter.buckets != 0) PrefilterWords(cw, slots, count, out);
  Hit* end = hits;
  // No keyed word matches an entry the screen turns away.
  const std::uint64_t unscreened =
      cw.screen.bits != 0 ? ~Screen(cw.screen, static_cast<std::uint32_t>(count), [&](std::uint32_t g) { return slots[g]; })
                          : 0;
  for (int g = 0; g < count && AnyKeys(cw); ++g) {
    if ((unscreened >> g) & 1) continue;
    Probe(cw, views[static_cast<std::size_t>(g)], static_cast<std::uint8_t>(g), false, end);
  }
  end = Resolve(hits, end);
  for (const Hit* h = hits; h != end; ++h) {
    Walk(cw, *h, views[h->entry], [&](std::uint32_t word) {
      out[h->entry].push_back(word);
      return true;
    });
  }
  for (int g = 0; g < count; ++g) {
    if (out[g].empty() && cw.always.empty()) continue;
    words.swap(out[g]);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    out[g].assign(cw.always.begin(), cw.always.end());
    for (std::uint32_t w : words) {
      out[g].insert(out[g].end(), cw.origins.begin() + cw.originStart[w], cw.origins.begin() + cw.originStart[w + 1]);
    }
    std::sort(out[g].begin(), out[g].end());
  }
}

void AllMatchesOf(const CompiledWords& cw, const char* const* slots, std::size_t count, std::vector<std::uint32_t>* out) {
  const std::unique_ptr<Hit[]> hits(new Hit[std::min<std::size_t>(count, kBatch) * kMostHitsPerEntry]);
  std::vector<std::uint32_t> words;
  for (std::size_t k = 0; k < count; k += kBatch) {
    const int n = static_cast<int>(std::min<std::size_t>(kBatch, count - k));
    AllMatchesGroup(cw, slots + k, n, out + k, hits.get(), words);
  }
}

}  // namespace
}  // namespace VNG_KERNEL_NS

}  // namespace vng::matcher

#if VNG_KERNEL_LEVEL >= 2
#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif

namespace vng::matcher {

const Kernel& VNG_KERNEL_GETTER() {
  static const Kernel kernel{VNG_KERNEL_SET, VNG_KERNEL_NAME, VNG_KERNEL_NS::MarkMatches, VNG_KERNEL_NS::Matches,
                             VNG_KERNEL_NS::AllMatchesOf};
  return kernel;
}

}  // namespace vng::matcher
