// From NG words to CompiledWords, in four phases: merge the words, choose
// where each one goes (the batch or a key), build the key tables, lay out
// the records the kernels read.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <span>

#include "filter/matcher/compiled_words.h"

namespace vng::matcher {

const std::array<std::uint8_t, 256>& ClassBitsOfBytes() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 1; b < 256; ++b) {
      if (b == '\n') continue;
      for (const PatternClass& c : kPatternClasses) {
        if (PatternByteAccepts(c.code, static_cast<unsigned char>(b))) t[b] |= c.bit;
      }
    }
    return t;
  }();
  return table;
}

namespace {

// How often a byte turns up in a password, roughly; only the choice of keys
// depends on it, never a result.
double ByteWeight(unsigned b) {
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z')) return 1.0;
  if (b == '!' || b == '-' || b == '.') return 0.3;
  if (b >= 'a' && b <= 'z') return 0.1;
  return 0.01;
}

double TotalWeight() {
  double sum = 0;
  for (unsigned b = 1; b < 256; ++b) sum += ByteWeight(b);
  return sum;
}

// A pattern byte that means something else than itself.
bool IsCode(unsigned char p) {
  if (p == 'r') return true;
  for (unsigned e = 0; e < 256; ++e) {
    if (PatternByteAccepts(p, static_cast<unsigned char>(e)) != (e == p)) return true;
  }
  return false;
}

// What one pattern position accepts.
struct Position {
  BatchAtom::Kind kind = BatchAtom::Kind::kLiteral;
  std::uint8_t count = 0;  // literal bytes, ascending
  std::array<std::uint8_t, kMaxLiteralBytes> bytes{};
  std::uint8_t classBit = 0;
  // Not part of its identity: the codes of the bytes it accepts (r: none)
  // and how likely it is to accept a password byte.
  std::uint64_t codes = 0;
  double chance = 0.03;

  auto Identity() const { return std::tie(kind, count, bytes, classBit); }
  bool operator<(const Position& o) const { return Identity() < o.Identity(); }
  bool operator==(const Position& o) const { return Identity() == o.Identity(); }
};

// The bytes a non-r pattern byte accepts (never NUL or LF, which no entry
// column can offer).
std::vector<unsigned> AcceptedBytes(unsigned char p, bool lookAlike) {
  std::vector<unsigned> out;
  for (unsigned e = 1; e < 256; ++e) {
    if (e != '\n' && PatternByteAccepts(p, static_cast<unsigned char>(e))) out.push_back(e);
  }
  if (lookAlike && !IsCode(p)) {
    static constexpr const char* kPairs[] = {"0O", "1I", "1L", "2Z", "3E", "4A", "5S", "6G", "7T", "8B"};
    for (const char* pair : kPairs) {
      const auto x = static_cast<unsigned char>(pair[0]);
      const auto y = static_cast<unsigned char>(pair[1]);
      if (p == x) out.push_back(y);
      if (p == y) out.push_back(x);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return out;
}

struct Word {
  std::uint16_t starts = 0;
  std::span<const Position> positions;  // in the compiler's pool
};

enum class Family { kBatch, kTriple, kQuad, kPair, kGapped, kPrefilter };

struct Choice {
  Family family = Family::kBatch;
  int offset = 0;
  int gap = 0;  // gapped pairs: columns from the first code to the second
  double hits = 1e300;  // expected key hits per entry
  std::uint64_t keys = 0;
  bool exact = false;
};

constexpr std::uint16_t kTripleColumns = (1u << (kLastColumn - 1)) - 1;  // probe columns 0..12
constexpr std::uint16_t kQuadColumns = (1u << (kLastColumn - 2)) - 1;    // 0..11
constexpr std::uint16_t kAllStartsOfThree = kTripleColumns;
constexpr std::uint16_t kOddColumns = 0xAAAA;

class Compiler {
 public:
  Compiler(const std::vector<NgWord>& input, const CompileOptions& options)
      : input_(input), lookAlike_(options.lookAlike), tuning_(options.tuning) {}

  CompiledWords Run() {
    out_.inputCount = input_.size();
    MergeWords();
    ChoosePrefilter();
    ChooseKeys();
    PrefilterTheBatch();
    BuildTables();
    BuildScreen();
    LayOutRecords();
    LayOutPrefilter();
    return std::move(out_);
  }

 private:
  // Phase 1: each word into positions; drop those that can never match,
  // merge identical ones (same start columns, same positions). The
  // positions of all words lie in one pool, and the distinct words in an
  // open-addressed table of their indexes: at 20 000 words a node, a
  // vector of positions and one of origins a word were most of the merge.
  void MergeWords() {
    std::size_t room = 0;
    for (const NgWord& word : input_) room += std::min<std::size_t>(word.pattern.size(), kLastColumn + 1);
    positionPool_.reserve(room);
    [[maybe_unused]] const std::size_t capacity = positionPool_.capacity();
    words_.reserve(input_.size());
    originFirst_.reserve(input_.size());
    std::vector<std::uint32_t> originLast;  // per distinct word, its last input index so far
    originLast.reserve(input_.size());
    originNext_.assign(input_.size(), kNoOrigin);
    std::vector<std::uint64_t> hashOf;  // per distinct word
    hashOf.reserve(input_.size());
    std::vector<std::uint32_t> table(std::bit_ceil(std::max<std::size_t>(16, 2 * input_.size())), kNoOrigin);
    const std::size_t mask = table.size() - 1;
    for (std::uint32_t i = 0; i < input_.size(); ++i) {
      const NgWord& word = input_[i];
      const std::string& pattern = word.pattern;
      if (pattern.empty()) {
        out_.always.push_back(i);
        out_.matchesAll = true;
        continue;
      }
      const int length = static_cast<int>(pattern.size());
      if (length > kLastColumn + 1 || pattern[0] == 'r') continue;
      Word w;
      if (!word.startColumn) {
        for (int s = 0; s < kCandidateColumns && s + length <= kLastColumn + 1; ++s) w.starts |= 1u << s;
      } else if (const std::int32_t start = *word.startColumn;
                 start >= 0 && start <= kLastColumn && start + length <= kLastColumn + 1) {
        w.starts = static_cast<std::uint16_t>(1u << start);
      }
      const std::size_t first = positionPool_.size();
      if (w.starts == 0 || !ReadPositions(pattern)) {
        positionPool_.resize(first);
        continue;
      }
      assert(positionPool_.capacity() == capacity);  // no word's positions moved
      w.positions = {positionPool_.data() + first, positionPool_.size() - first};
      const std::uint64_t h = HashOf(w);
      std::size_t at = h & mask;
      while (table[at] != kNoOrigin && (hashOf[table[at]] != h || !Same(words_[table[at]], w))) at = (at + 1) & mask;
      if (table[at] == kNoOrigin) {
        table[at] = static_cast<std::uint32_t>(words_.size());
        words_.push_back(w);
        hashOf.push_back(h);
        originFirst_.push_back(i);
        originLast.push_back(i);
      } else {
        positionPool_.resize(first);
        originNext_[originLast[table[at]]] = i;
        originLast[table[at]] = i;
      }
    }
  }

  static std::uint64_t HashOf(const Word& w) {
    std::uint64_t h = w.starts;
    for (const Position& p : w.positions) {
      const std::uint64_t v = static_cast<std::uint64_t>(p.kind) | std::uint64_t{p.count} << 8 | std::uint64_t{p.bytes[0]} << 16 |
                              std::uint64_t{p.bytes[1]} << 24 | std::uint64_t{p.bytes[2]} << 32 | std::uint64_t{p.classBit} << 40;
      h = (h ^ v) * 0x9E3779B97F4A7C15u;
      h ^= h >> 29;
    }
    return h;
  }
  static bool Same(const Word& a, const Word& b) {
    return a.starts == b.starts && std::equal(a.positions.begin(), a.positions.end(), b.positions.begin(), b.positions.end());
  }

  // The pattern's positions onto the pool; false when one accepts nothing.
  bool ReadPositions(const std::string& pattern) {
    const std::size_t first = positionPool_.size();
    for (char ch : pattern) {
      const auto p = static_cast<unsigned char>(ch);
      if (!byteRead_[p]) {
        byteRead_[p] = true;
        bytePosition_[p] = PositionOf(p);
      }
      if (!bytePosition_[p]) return false;
      // An r after a position taking one byte can only take that byte: it
      // is that literal, which makes exact keys and merges of it.
      const Position& pos = *bytePosition_[p];
      const bool sameLiteral = pos.kind == BatchAtom::Kind::kRepeat && positionPool_.size() > first &&
                               positionPool_.back().kind == BatchAtom::Kind::kLiteral && positionPool_.back().count == 1;
      positionPool_.push_back(sameLiteral ? positionPool_.back() : pos);
    }
    return true;
  }

  // What a pattern byte accepts; none when it accepts no byte at all.
  std::optional<Position> PositionOf(unsigned char p) const {
    Position pos;
    if (p == 'r') {
      pos.kind = BatchAtom::Kind::kRepeat;
      return pos;
    }
    const std::vector<unsigned> accepted = AcceptedBytes(p, lookAlike_);
    if (accepted.empty()) return std::nullopt;
    if (const std::uint8_t bit = ClassBitOf(p); bit != 0) {
      pos.kind = BatchAtom::Kind::kClass;
      pos.classBit = bit;
    } else {
      if (accepted.size() > kMaxLiteralBytes) throw std::logic_error("a literal position accepts too many bytes");
      pos.count = static_cast<std::uint8_t>(accepted.size());
      for (std::size_t k = 0; k < accepted.size(); ++k) pos.bytes[k] = static_cast<std::uint8_t>(accepted[k]);
    }
    static const double total = TotalWeight();
    pos.chance = 0;
    for (unsigned b : accepted) {
      pos.codes |= std::uint64_t{1} << CodeOf(b);
      pos.chance += ByteWeight(b) / total;
    }
    return pos;
  }

  // The codes and the chance of each position; r takes its base's codes
  // and chance, which is what a key position holding it takes when the key
  // does not hold its base too (a key's first position, a gapped pair).
  // On the stack: it is asked for every word several times.
  using Codes = std::array<std::uint64_t, kMaxEntryBytes>;
  using Chances = std::array<double, kMaxEntryBytes>;
  static void Describe(const Word& w, Codes& codes, Chances& chance) {
    for (std::size_t k = 0; k < w.positions.size(); ++k) {
      const Position& p = w.positions[k];
      const bool repeat = p.kind == BatchAtom::Kind::kRepeat;
      codes[k] = repeat ? codes[k - 1] : p.codes;
      chance[k] = repeat ? chance[k - 1] : p.chance;
    }
  }

  // Without a population-count instruction in the baseline x86-64 set.
  static int Count(std::uint64_t x) { return KeyIndex::PopCount(x); }

  // Keys a window expands into: an r inside the window repeats the code
  // before it, one at its first position takes any code of its base.
  // counts: per position, its codes counted.
  using Counts = std::array<std::uint64_t, kMaxEntryBytes>;
  static std::uint64_t KeysOf(const Counts& counts, const Word& w, int from, int width) {
    std::uint64_t keys = 1;
    for (int k = from; k < from + width; ++k) {
      if (k > from && w.positions[static_cast<std::size_t>(k)].kind == BatchAtom::Kind::kRepeat) continue;
      keys *= counts[static_cast<std::size_t>(k)];
    }
    return keys;
  }

  Choice Best(const Word& w) const {
    Codes codes;
    Chances chance;
    Describe(w, codes, chance);
    const int length = static_cast<int>(w.positions.size());
    Counts counts;
    for (int k = 0; k < length; ++k) counts[static_cast<std::size_t>(k)] = static_cast<std::uint64_t>(Count(codes[static_cast<std::size_t>(k)]));
    // An r after the window's first position repeats the code before it.
    auto windowChance = [&](int from, int width) {
      double p = 1;
      for (int k = from; k < from + width && k < length; ++k) {
        const bool repeat = k > from && w.positions[static_cast<std::size_t>(k)].kind == BatchAtom::Kind::kRepeat;
        p *= repeat ? kRepeatChance : chance[static_cast<std::size_t>(k)];
      }
      return p;
    };
    Choice best;
    auto consider = [&](Family family, int offset, double hits, std::uint64_t keys, int gap = 0) {
      if (keys == 0 || keys > tuning_.mostKeysPerWord) return;
      if (hits < best.hits || (hits == best.hits && keys < best.keys)) best = {family, offset, gap, hits, keys, false};
    };
    for (int o = 0; tuning_.triples && o + 3 <= length; ++o) {
      consider(Family::kTriple, o, (kLastColumn - 1) * windowChance(o, 3), KeysOf(counts, w, o, 3));
    }
    for (int o = 0; tuning_.quads && o + 4 <= length; ++o) {
      // The quad lookups its triple prefix causes cost too.
      const double hits = (kLastColumn - 2) * (windowChance(o, 4) + 0.1 * windowChance(o, 3));
      consider(Family::kQuad, o, hits, KeysOf(counts, w, o, 4));
    }
    // No gapped pair can be hit less often than its widest gap with the
    // word's rarest position twice (a product of larger factors is not
    // smaller): past the best key so far, none is tried.
    double rarest = 1;
    for (int k = 0; k < length; ++k) rarest = std::min(rarest, chance[static_cast<std::size_t>(k)]);
    const bool gapsMayWin = length > 2 && (kLastColumn + 1 - std::min(kMostGap, length - 1)) * rarest * rarest <= best.hits;
    for (int o = 0; tuning_.gappedPairs && gapsMayWin && o + 2 < length; ++o) {
      for (int gap = 2; o + gap < length && gap <= kMostGap; ++gap) {
        if (!gapAllowed_[static_cast<std::size_t>(gap)]) continue;
        const auto first = static_cast<std::size_t>(o), second = static_cast<std::size_t>(o + gap);
        const std::uint64_t keys = counts[first] * counts[second];
        consider(Family::kGapped, o, (kLastColumn + 1 - gap) * chance[first] * chance[second], keys, gap);
      }
    }
    // A pair's second code must lie in the entry: its first at column 13 at most.
    const int start = std::countr_zero(w.starts);
    if (tuning_.pairsAtColumn && std::popcount(w.starts) == 1 && start < kLastColumn) {
      if (length == 1) {
        consider(Family::kPair, 0, windowChance(0, 1), KeysOf(counts, w, 0, 1) * kCodes);
      }
      for (int o = 0; o + 2 <= length; ++o) consider(Family::kPair, o, windowChance(o, 2), KeysOf(counts, w, o, 2));
    }
    // A key that is the whole word, each position one byte a code names:
    // its hit, on bytes the codes name, is a match.
    const bool wholeLiteral = best.offset == 0 && std::all_of(w.positions.begin(), w.positions.end(), [](const Position& p) {
      return p.kind == BatchAtom::Kind::kLiteral && p.count == 1 && p.bytes[0] >= 0x20 && p.bytes[0] <= 0x5F;
    });
    best.exact = wholeLiteral && ((tuning_.exactTriples && best.family == Family::kTriple && length == 3 &&
                                   w.starts == kAllStartsOfThree) ||
                                  (tuning_.exactPairs && best.family == Family::kPair && length == 2));
    return best;
  }

  // Phase 2: the batch for small sets and for words every key of which
  // would be hit often, while it has room; a key for the others. Pairs are
  // probed at every column, so a few words alone are not worth them.
  // Gaps used by too few words are not worth their lookups either: chosen
  // again without them until every gap left has enough.
  void ChooseKeys() {
    gapAllowed_.fill(true);
    Choose();
    std::size_t pairWords = 0;
    for (const Choice& c : choices_) pairWords += c.family == Family::kPair;
    if (pairWords > 0 && pairWords < tuning_.pairsFromWords) {
      tuning_.pairsAtColumn = false;
      Choose();
    }
    for (;;) {
      // Per gap, its words and the hits they save over their best other key.
      std::array<std::size_t, kMostGap + 1> gapWords{};
      std::array<double, kMostGap + 1> saved{};
      const std::array<bool, kMostGap + 1> allowed = gapAllowed_;
      gapAllowed_.fill(false);
      for (std::uint32_t w = 0; w < words_.size(); ++w) {
        const Choice& c = choices_[w];
        if (c.family != Family::kGapped) continue;
        const auto gap = static_cast<std::size_t>(c.gap);
        ++gapWords[gap];
        saved[gap] += std::min(Best(words_[w]).hits, 1.0) - c.hits;
      }
      gapAllowed_ = allowed;
      bool dropped = false;
      for (int gap = 2; gap <= kMostGap; ++gap) {
        const std::size_t n = gapWords[static_cast<std::size_t>(gap)];
        if (n > 0 && (n < tuning_.gappedPairsFromWords || saved[static_cast<std::size_t>(gap)] < tuning_.gappedPairsSaving)) {
          gapAllowed_[static_cast<std::size_t>(gap)] = false;
          dropped = true;
        }
      }
      if (!dropped) break;
      Choose();
    }
  }

  bool StillAllowed(const Choice& c) const {
    return c.family == Family::kPair     ? tuning_.pairsAtColumn
           : c.family == Family::kGapped ? tuning_.gappedPairs && gapAllowed_[static_cast<std::size_t>(c.gap)]
                                         : true;
  }

  void Choose() {
    choices_.assign(words_.size(), Choice{});
    best_.resize(words_.size());
    fallback_.clear();
    const auto others = static_cast<std::size_t>(std::count(prefiltered_.begin(), prefiltered_.end(), false));
    const bool allBatch = others <= tuning_.batchAllUpTo;
    allBatch_ = allBatch;
    std::vector<std::uint32_t> batched;
    for (std::uint32_t w = 0; w < words_.size(); ++w) {
      if (prefiltered_[w]) {
        choices_[w].family = Family::kPrefilter;
        continue;
      }
      // A word's best key stays best when only other keys are taken away
      // (pairs, a gap): asked again only where its own one was.
      if (!best_[w] || !StillAllowed(*best_[w])) best_[w] = Best(words_[w]);
      const Choice best = *best_[w];
      choices_[w] = best;
      if (allBatch || best.family == Family::kBatch || best.hits > tuning_.batchAboveHits) {
        choices_[w].family = Family::kBatch;
        if (best.family != Family::kBatch && !allBatch) batched.push_back(w);
      }
      if (choices_[w].family == Family::kBatch) choices_[w].exact = false;
      // Remember the key it would have had, for when the batch is full.
      if (choices_[w].family == Family::kBatch && best.family != Family::kBatch) fallback_[w] = best;
    }
    // Too many batch words: the ones with the rarest keys go back to them.
    std::size_t inBatch = 0;
    for (const Choice& c : choices_) inBatch += c.family == Family::kBatch;
    if (!allBatch && inBatch > tuning_.batchMostWords) {
      std::sort(batched.begin(), batched.end(),
                [&](std::uint32_t a, std::uint32_t b) { return fallback_[a].hits < fallback_[b].hits; });
      for (std::uint32_t w : batched) {
        if (inBatch <= tuning_.batchMostWords) break;
        choices_[w] = fallback_[w];
        --inBatch;
      }
    }
  }

  struct Filed {
    std::uint32_t key;
    BucketItem item;
    bool operator<(const Filed& o) const { return std::tie(key, item.word) < std::tie(o.key, o.item.word); }
  };

  // Phase 3: expand every indexed word's window into its keys and build the
  // families' bitmaps and buckets.
  void BuildTables() {
    std::vector<Filed> triples, quads, pairs, gapped;
    std::vector<std::uint32_t> quadKeys, exact, exactPairs;
    out_.quadBits = std::clamp(tuning_.quadTableBits, 8, 26);
    {
      // Room for the keys the choices counted, so that the vectors do not grow key by key.
      std::array<std::uint64_t, 6> keys{};
      for (const Choice& ch : choices_) keys[static_cast<std::size_t>(ch.family)] += ch.keys;
      triples.reserve(keys[static_cast<std::size_t>(Family::kTriple)]);
      quads.reserve(keys[static_cast<std::size_t>(Family::kQuad)]);
      quadKeys.reserve(keys[static_cast<std::size_t>(Family::kQuad)]);
      pairs.reserve(keys[static_cast<std::size_t>(Family::kPair)]);
      gapped.reserve(keys[static_cast<std::size_t>(Family::kGapped)]);
    }
    // Keys for a screen of the even columns, unless it cannot be one.
    const bool screenOnEvenColumns = tuning_.screen != ScreenUse::kNever && tuning_.screenStride != 1;
    for (std::uint32_t w = 0; w < words_.size(); ++w) {
      const Choice& ch = choices_[w];
      if (ch.family == Family::kBatch || ch.family == Family::kPrefilter) continue;
      const Word& word = words_[w];
      Codes codes;
      Chances chance;
      Describe(word, codes, chance);
      if (ch.family == Family::kGapped) {
        // A hit at probe column c (the first code's column, c + gap <= 14).
        const auto columns = static_cast<std::uint16_t>((word.starts << ch.offset) & ((1u << (kLastColumn + 1 - ch.gap)) - 1));
        for (std::uint64_t a = codes[static_cast<std::size_t>(ch.offset)]; a != 0; a &= a - 1) {
          for (std::uint64_t b = codes[static_cast<std::size_t>(ch.offset + ch.gap)]; b != 0; b &= b - 1) {
            const auto first = static_cast<std::uint32_t>(std::countr_zero(a));
            const auto second = static_cast<std::uint32_t>(std::countr_zero(b));
            gapped.push_back({GappedKey(ch.gap, first, second), {w, columns, static_cast<std::uint8_t>(ch.offset)}});
          }
        }
        out_.gapsProbed |= static_cast<std::uint16_t>(1u << ch.gap);
        ++out_.layout.gappedWords;
        continue;
      }
      const int width = ch.family == Family::kTriple ? 3 : ch.family == Family::kQuad ? 4 : 2;
      const auto offset = static_cast<std::uint8_t>(ch.offset);
      ExpandKeys(word, codes, ch.offset, width, [&](std::uint32_t key) {
        switch (ch.family) {
          case Family::kTriple:
            triples.push_back({key, {w, static_cast<std::uint16_t>((word.starts << offset) & kTripleColumns), offset}});
            tripleKeys_.push_back(key);
            if (screenOnEvenColumns && ((word.starts << offset) & kOddColumns) != 0) screenTails_.push_back(key);
            if (ch.exact) exact.push_back(key);
            break;
          case Family::kQuad:
            quads.push_back({key,
                             {w, static_cast<std::uint16_t>((word.starts << offset) & kQuadColumns), offset}});
            quadKeys.push_back(key);
            break;
          default: {
            const int column = std::countr_zero(word.starts) + ch.offset;
            const std::uint32_t atColumn = static_cast<std::uint32_t>(column) * kPairKeysPerColumn + key;
            pairs.push_back({atColumn, {w, static_cast<std::uint16_t>(1u << column), offset}});
            if (ch.exact) exactPairs.push_back(atColumn);
            break;
          }
        }
      });
      if (screenOnEvenColumns && ch.family == Family::kQuad) {
        FileScreenNeighbour(word, codes, ch.offset, static_cast<std::uint16_t>((word.starts << offset) & kQuadColumns));
      }
      ++(ch.family == Family::kTriple ? out_.layout.tripleWords
                                      : ch.family == Family::kQuad ? out_.layout.quadWords : out_.layout.pairWords);
    }
    out_.layout.keys = triples.size() + quads.size() + pairs.size() + gapped.size();
    out_.probeTriples = !triples.empty() || !quads.empty();
    out_.probeQuads = !quads.empty();
    out_.probePairs = !pairs.empty();
    out_.hitRounds = tuning_.hitRounds;
    if (out_.probeTriples) {
      Index(out_.triples, kTripleStride, kTripleKeys, triples);
      for (std::uint32_t quad : quadKeys) {
        out_.triples.Set(quad >> kCodeBits, QuadBeginsBit(quad & (kCodes - 1)));
        out_.triples.Set(quad & (kTripleKeys - 1), QuadEndsBit(quad >> (3 * kCodeBits)));
      }
      for (std::uint32_t key : exact) out_.triples.Set(key, kExactTripleBit);
      out_.layout.exactKeys = CountDistinct(exact);
    }
    if (out_.probeQuads) {
      // Crowded slots send hits to other words' buckets: the table grows
      // until at most one slot in kQuadSlotsPerKey holds a key.
      constexpr std::size_t kQuadSlotsPerKey = 32;
      while (out_.quadBits < std::clamp(tuning_.quadTableMostBits, out_.quadBits, 26) &&
             (std::size_t{1} << out_.quadBits) < quads.size() * kQuadSlotsPerKey) {
        ++out_.quadBits;
      }
      quadKeys_ = std::move(quadKeys);
      for (Filed& f : quads) f.key = QuadSlot(f.key, out_.quadBits);
      Index(out_.quads, 1, std::uint32_t{1} << out_.quadBits, quads);
    }
    if (out_.probePairs) {
      Index(out_.pairs, kPairStride, kPairKeys, pairs);
      for (std::uint32_t key : exactPairs) out_.pairs.Set(key, kExactPairBit);
      out_.layout.exactPairKeys = CountDistinct(exactPairs);
    }
    if (out_.gapsProbed != 0) Index(out_.gapped, 1, kGappedKeys, gapped);
  }

  // With the screen on the even columns, a quad word at an odd column is
  // found under the quad beside its own: filed as that window's keys when
  // they are few, else as its own quad's first three codes behind any code
  // (the quad read one column before it).
  void FileScreenNeighbour(const Word& word, const Codes& codes, int offset, std::uint16_t columns) {
    if ((columns & kOddColumns) == 0) return;
    const int length = static_cast<int>(word.positions.size());
    const auto keysOf = [&](int from) {
      std::uint64_t n = 1;
      if (from < 0 || from + 4 > length) return std::numeric_limits<std::uint64_t>::max();
      for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(from + i);
        if (i == 0 || word.positions[k].kind != BatchAtom::Kind::kRepeat) n *= static_cast<std::uint64_t>(Count(codes[k]));
      }
      return n;
    };
    const std::uint64_t after = keysOf(offset + 1), before = keysOf(offset - 1);
    if (std::min(after, before) <= kScreenMostNeighbourKeys) {
      ExpandKeys(word, codes, after <= before ? offset + 1 : offset - 1, 4, [&](std::uint32_t key) { screenNeighbours_.push_back(key); });
    } else {
      ExpandKeys(word, codes, offset, 3, [&](std::uint32_t key) { screenTails_.push_back(key); });
    }
  }

  // Phase 3b: the quad screen, where every keyed word is under a quad or a
  // triple and (kAuto) few entries are expected to pass it: the words' own
  // hits, and the other keys sharing their bits. A triple is filed as the
  // quads it begins, any code fourth, and then the screen looks up column
  // 12 too (the slot's last byte is that code). On every column, or on
  // every second one with the neighbours and tails filed too, whichever
  // costs less with the entries it lets through. Beside batch words it only
  // keeps entries from the key lookups.
  void BuildScreen() {
    // An empty word matches every entry, screened or not.
    if (tuning_.screen == ScreenUse::kNever || (quadKeys_.empty() && tripleKeys_.empty()) || out_.matchesAll) return;
    double hits = 0;
    for (const Choice& c : choices_) {
      if (c.family == Family::kPair || c.family == Family::kGapped) return;
      if (c.family == Family::kQuad || c.family == Family::kTriple) hits += c.hits;
    }
    // Keys filed twice counted twice: the table is sized, and the choice
    // made, before any key is looked at.
    const bool triples = !tripleKeys_.empty();
    const ScreenSize every = SizeScreen(quadKeys_.size() + tripleKeys_.size() * kCodes, triples ? kLastColumn - 1 : kLastColumn - 2, hits);
    const ScreenSize even = SizeScreen(quadKeys_.size() + screenNeighbours_.size() + (tripleKeys_.size() + screenTails_.size()) * kCodes,
                                       triples ? kLastColumn / 2 : kLastColumn / 2 - 1, hits);
    const int stride = tuning_.screenStride == 1 || tuning_.screenStride == 2 ? tuning_.screenStride
                       : ScreenCost(even) < ScreenCost(every)                    ? 2
                                                                                 : 1;
    const ScreenSize& size = stride == 2 ? even : every;
    if (tuning_.screen == ScreenUse::kAuto && ScreenCost(size) >= tuning_.screenPassNs) return;
    QuadScreen& screen = out_.screen;
    screen.bits = size.bits;
    screen.stride = stride;
    screen.columns = size.columns;
    if (size.bytes) {
      screen.byteTable.assign(std::size_t{1} << size.bits, 0);
    } else {
      screen.bitTable.assign((std::size_t{1} << size.bits) / 32, 0);
    }
    const auto file = [&](std::uint32_t quad) {
      const std::uint32_t slot = ScreenSlot(ScreenQuad(quad), size.bits);
      if (size.bytes) {
        screen.byteTable[slot] = 1;
      } else {
        screen.bitTable[slot >> 5] |= std::uint32_t{1} << (slot & 31);
      }
    };
    for (std::uint32_t quad : quadKeys_) file(quad);
    for (std::uint32_t triple : tripleKeys_) {
      for (std::uint32_t code = 0; code < kCodes; ++code) file(triple << kCodeBits | code);
    }
    if (stride == 2) {
      for (std::uint32_t quad : screenNeighbours_) file(quad);
      for (std::uint32_t triple : screenTails_) {
        for (std::uint32_t code = 0; code < kCodes; ++code) file(code << (3 * kCodeBits) | triple);
      }
    }
    out_.layout.screenBits = size.bits;
    out_.layout.screenBytes = size.bytes;
    out_.layout.screenPass = size.pass;
    out_.layout.screenStride = stride;
    out_.layout.screenCost = ScreenCost(size);
  }

  struct ScreenSize {
    int columns = 0;
    bool bytes = false;
    int bits = 0;
    double pass = 0;  // share of entries expected to pass
  };
  // A byte a slot while the table of them stays small, even with fewer
  // slots a key than a bit table would have: one read a column saved pays
  // for more entries passing.
  ScreenSize SizeScreen(std::size_t keys, int columns, double hits) const {
    ScreenSize size;
    size.columns = columns;
    const int mostByteBits = std::clamp(tuning_.screenMostByteBits, 0, 30);
    size.bytes = keys * kScreenLeastSlotsPerKey <= (std::size_t{1} << mostByteBits);
    const int mostBits = size.bytes ? mostByteBits : std::clamp(tuning_.screenMostBits, 10, 30);
    size.bits = std::min(10, mostBits);
    while (size.bits < mostBits && (std::size_t{1} << size.bits) < keys * std::max<std::size_t>(tuning_.screenBitsPerKey, 1)) ++size.bits;
    size.pass = std::min(1.0, hits + columns * static_cast<double>(keys) / static_cast<double>(std::size_t{1} << size.bits));
    return size;
  }

  // In ns per entry.
  double ScreenCost(const ScreenSize& size) const {
    const double read = (size.bytes ? tuning_.screenByteReadNs : tuning_.screenBitReadNs) *
                        (tuning_.instructionSet == InstructionSet::kAvx2 ? 1.0 : tuning_.screenReadWithoutAvx2);
    return size.columns * read + size.pass * tuning_.screenPassNs;
  }

  // A neighbouring window of more keys than this is filed as a tail instead.
  static constexpr std::uint64_t kScreenMostNeighbourKeys = kCodes;
  // Fewer slots a key than this in a table of bytes let too many entries pass.
  static constexpr std::size_t kScreenLeastSlotsPerKey = 128;

  // The keys a word was expanded into may repeat across words.
  static std::size_t CountDistinct(std::vector<std::uint32_t>& keys) {
    std::sort(keys.begin(), keys.end());
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
  }

  // Calls add(key) for every code string the window accepts, first code in
  // the highest bits. A one-position window (a one-byte word with a start
  // column, filed as a pair) takes any code second.
  template <class Add>
  static void ExpandKeys(const Word& w, const Codes& codes, int from, int width, Add&& add) {
    const int length = static_cast<int>(w.positions.size());
    auto expand = [&](auto&& self, int i, std::uint32_t key, std::uint32_t last) -> void {
      if (i == width) {
        add(key);
        return;
      }
      const int k = from + i;
      if (k >= length) {
        for (std::uint32_t c = 0; c < kCodes; ++c) self(self, i + 1, key << kCodeBits | c, c);
      } else if (i > 0 && w.positions[static_cast<std::size_t>(k)].kind == BatchAtom::Kind::kRepeat) {
        self(self, i + 1, key << kCodeBits | last, last);
      } else {
        for (std::uint64_t set = codes[static_cast<std::size_t>(k)]; set != 0; set &= set - 1) {
          const auto c = static_cast<std::uint32_t>(std::countr_zero(set));
          self(self, i + 1, key << kCodeBits | c, c);
        }
      }
    };
    expand(expand, 0, 0, 0);
  }

  // Stable, by key alone: the keys of each family are expanded word after
  // word, so this leaves them in (key, word) order, in a few passes over
  // what may be a million keys.
  static void SortByKey(std::vector<Filed>& filed) {
    constexpr int kDigitBits = 11;
    constexpr std::uint32_t kDigits = 1u << kDigitBits;
    std::uint32_t most = 0;
    for (const Filed& f : filed) most = std::max(most, f.key);
    std::vector<Filed> sorted(filed.size());
    for (int shift = 0; shift == 0 || (shift < 32 && (most >> shift) != 0); shift += kDigitBits) {
      std::vector<std::uint32_t> start(kDigits + 1, 0);
      for (const Filed& f : filed) ++start[((f.key >> shift) & (kDigits - 1)) + 1];
      for (std::uint32_t d = 1; d <= kDigits; ++d) start[d] += start[d - 1];
      for (const Filed& f : filed) sorted[start[(f.key >> shift) & (kDigits - 1)]++] = f;
      filed.swap(sorted);
    }
    assert(std::is_sorted(filed.begin(), filed.end()));
  }

  static void Index(KeyIndex& index, int stride, std::uint32_t keyCount, std::vector<Filed>& filed) {
    SortByKey(filed);
    filed.erase(std::unique(filed.begin(), filed.end(),
                            [](const Filed& a, const Filed& b) { return a.key == b.key && a.item.word == b.item.word; }),
                filed.end());
    index.stride = stride;
    index.bits.assign((std::uint64_t{keyCount} * static_cast<unsigned>(stride) + 63) / 64, 0);
    index.items.reserve(filed.size());
    index.bucket.reserve(filed.size() + 1);
    for (std::size_t i = 0; i < filed.size(); ++i) {
      if (i == 0 || filed[i - 1].key != filed[i].key) {
        const std::uint64_t bit = std::uint64_t{filed[i].key} * static_cast<unsigned>(stride);
        index.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        index.bucket.push_back(static_cast<std::uint32_t>(index.items.size()));
      }
      index.items.push_back(filed[i].item);
    }
    index.bucket.push_back(static_cast<std::uint32_t>(index.items.size()));
    index.rank.resize(index.bits.size());
    std::uint32_t running = 0;
    for (std::size_t i = 0; i < index.bits.size(); ++i) {
      index.rank[i] = running;
      const std::uint64_t filedBits = index.bits[i] & KeyIndex::FiledBitsOf(stride);
      running += static_cast<std::uint32_t>(std::popcount(filedBits));
    }
  }

  // Phase 4: a check record per word, the batch program, the origins.
  void LayOutRecords() {
    out_.records.resize(words_.size());
    std::map<std::tuple<BatchAtom::Kind, std::uint8_t, std::array<std::uint8_t, kMaxLiteralBytes>, std::uint8_t>,
             std::uint16_t>
        atomIndex;
    for (std::uint32_t w = 0; w < words_.size(); ++w) {
      const Word& word = words_[w];
      CheckRecord& r = out_.records[w];
      for (auto& lane : r.literal) lane.fill('\n');
      r.classes.fill(0);
      r.classLanes = 0;
      r.starts = word.starts;
      r.positions = static_cast<std::uint16_t>((1u << word.positions.size()) - 1);
      r.word = w;
      for (std::size_t k = 0; k < word.positions.size(); ++k) {
        const Position& p = word.positions[k];
        if (p.kind == BatchAtom::Kind::kLiteral) {
          for (int i = 0; i < kMaxLiteralBytes; ++i) r.literal[static_cast<std::size_t>(i)][k] = p.bytes[std::min(i, p.count - 1)];
        } else {
          r.classes[k] = p.kind == BatchAtom::Kind::kClass ? p.classBit : kRepeatBit;
          r.classLanes |= static_cast<std::uint16_t>(1u << k);
        }
      }
      if (choices_[w].family != Family::kBatch) continue;
      BatchWord b{w, static_cast<std::uint32_t>(out_.batchAtomOf.size()), word.starts,
                  static_cast<std::uint8_t>(word.positions.size())};
      for (std::size_t k = 0; k < word.positions.size(); ++k) {
        const Position& p = word.positions[k];
        auto [it, added] = atomIndex.try_emplace(p.Identity(), static_cast<std::uint16_t>(out_.batchAtoms.size()));
        if (added) out_.batchAtoms.push_back({p.kind, p.count, p.bytes, p.classBit, 0});
        out_.batchAtoms[it->second].columns |= static_cast<std::uint16_t>(word.starts << k);
        out_.batchAtomOf.push_back(it->second);
      }
      out_.batch.push_back(b);
    }
    LayOutShiftAnd();
    out_.originStart.reserve(words_.size() + 1);
    out_.origins.reserve(input_.size());
    for (std::size_t w = 0; w < words_.size(); ++w) {
      out_.originStart.push_back(static_cast<std::uint32_t>(out_.origins.size()));
      for (std::uint32_t i = originFirst_[w]; i != kNoOrigin; i = originNext_[i]) out_.origins.push_back(i);
    }
    out_.originStart.push_back(static_cast<std::uint32_t>(out_.origins.size()));
    out_.layout.distinctWords = words_.size();
    out_.layout.batchWords = out_.batch.size();
  }

  // The batch words as one shift-and machine, when they fit.
  void LayOutShiftAnd() {
    std::size_t positions = 0;
    for (const BatchWord& b : out_.batch) positions += b.length;
    if (out_.batch.empty() || positions > tuning_.shiftAndMostPositions || wideBatch_) return;
    // Place the words, none across a lane boundary.
    std::vector<int> at(out_.batch.size());
    int used = 0;
    for (std::size_t i = 0; i < out_.batch.size(); ++i) {
      const int length = out_.batch[i].length;
      if (used / 64 != (used + length - 1) / 64) used = (used / 64 + 1) * 64;
      at[i] = used;
      used += length;
    }
    const int lanes = (used + 63) / 64;
    if (lanes > kMostShiftAndLanes) return;
    ShiftAnd& sa = out_.shiftAnd;
    sa.lanes = lanes;
    sa.accepts.assign(256 * static_cast<std::size_t>(lanes), 0);
    sa.repeats.assign(static_cast<std::size_t>(lanes), 0);
    sa.firsts.assign((kLastColumn + 1) * static_cast<std::size_t>(lanes), 0);
    sa.lasts.assign(static_cast<std::size_t>(lanes), 0);
    sa.inner.assign(static_cast<std::size_t>(lanes), 0);
    sa.wordAt.assign(64 * static_cast<std::size_t>(lanes), 0);
    const auto& classBits = ClassBitsOfBytes();
    for (std::size_t i = 0; i < out_.batch.size(); ++i) {
      const BatchWord& b = out_.batch[i];
      const Word& word = words_[b.word];
      for (int k = 0; k < b.length; ++k) {
        const int bit = at[i] + k;
        const auto lane = static_cast<std::size_t>(bit / 64);
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        const Position& p = word.positions[static_cast<std::size_t>(k)];
        if (p.kind == BatchAtom::Kind::kRepeat) sa.repeats[lane] |= mask;
        if (k > 0) sa.inner[lane] |= mask;
        for (unsigned byte = 1; byte < 256 && p.kind != BatchAtom::Kind::kRepeat; ++byte) {
          const bool takes = p.kind == BatchAtom::Kind::kClass
                                 ? (classBits[byte] & p.classBit) != 0
                                 : std::find(p.bytes.begin(), p.bytes.begin() + p.count, byte) != p.bytes.begin() + p.count;
          if (takes) sa.accepts[byte * static_cast<std::size_t>(lanes) + lane] |= mask;
        }
        if (k == 0) {
          for (unsigned s = b.starts; s != 0; s &= s - 1) {
            sa.firsts[static_cast<std::size_t>(std::countr_zero(s)) * static_cast<std::size_t>(lanes) + lane] |= mask;
          }
        }
        if (k == b.length - 1) {
          sa.lasts[lane] |= mask;
          sa.wordAt[static_cast<std::size_t>(bit)] = b.word;
        }
      }
    }
  }

  // ---- the prefilter ----

  // One window position of a prefilter word: the bytes it takes, or any
  // byte (past the word's end), or the byte before it (r).
  struct WindowPosition {
    std::array<std::uint64_t, 4> bytes{};
    bool any = false;
    bool repeat = false;
    double chance = 0;  // of its bytes, AddedChance(bytes, {})
    bool Has(unsigned b) const { return (bytes[b >> 6] >> (b & 63)) & 1; }
    void Set(unsigned b) { bytes[b >> 6] |= std::uint64_t{1} << (b & 63); }
    // AddedChance(bytes, known), from the sum kept when no byte is known:
    // the bucket search asks it for every word, bucket and position.
    double ChanceBeyond(const std::array<std::uint64_t, 4>& known) const {
      if (((bytes[0] & known[0]) | (bytes[1] & known[1]) | (bytes[2] & known[2]) | (bytes[3] & known[3])) == 0) return chance;
      return AddedChance(bytes, known);
    }
  };
  struct Window {
    int offset = 0;
    double hits = 0;  // expected candidates per entry
    std::vector<WindowPosition> positions;
  };

  // The chance of the bytes of `bytes` that are not in `known`.
  static double AddedChance(const std::array<std::uint64_t, 4>& bytes, const std::array<std::uint64_t, 4>& known) {
    static const std::array<double, 256> chance = [] {
      std::array<double, 256> t{};
      const double total = TotalWeight();
      for (unsigned b = 0; b < 256; ++b) t[b] = ByteWeight(b) / total;
      return t;
    }();
    double p = 0;
    for (unsigned i = 0; i < 4; ++i) {
      for (std::uint64_t set = bytes[i] & ~known[i]; set != 0; set &= set - 1) p += chance[i * 64 + static_cast<unsigned>(std::countr_zero(set))];
    }
    return p;
  }
  // How often a byte equals the one before it, roughly.
  static constexpr double kRepeatChance = 1.0 / 32;

  // Per class bit, the bytes (1..255 but LF) of that class.
  static const std::array<std::array<std::uint64_t, 4>, 8>& ClassBytes() {
    static const std::array<std::array<std::uint64_t, 4>, 8> bytes = [] {
      std::array<std::array<std::uint64_t, 4>, 8> t{};
      const auto& classBits = ClassBitsOfBytes();
      for (unsigned b = 1; b < 256; ++b) {
        for (int bit = 0; bit < 8; ++bit) {
          if (b != '\n' && ((classBits[b] >> bit) & 1)) t[static_cast<std::size_t>(bit)][b >> 6] |= std::uint64_t{1} << (b & 63);
        }
      }
      return t;
    }();
    return bytes;
  }

  Window WindowOf(const Word& w, int offset, int width) const {
    Window win;
    win.offset = offset;
    double chance = 1;
    for (int k = 0; k < width; ++k) {
      WindowPosition wp;
      const auto at = static_cast<std::size_t>(offset + k);
      if (at >= w.positions.size()) {
        wp.any = true;
      } else if (const Position& p = w.positions[at]; p.kind == BatchAtom::Kind::kRepeat) {
        wp.repeat = true;
        chance *= kRepeatChance;
      } else {
        if (p.kind == BatchAtom::Kind::kClass) {
          for (int bit = 0; bit < 8; ++bit) {
            if ((p.classBit >> bit) & 1) {
              for (std::size_t i = 0; i < 4; ++i) wp.bytes[i] |= ClassBytes()[static_cast<std::size_t>(bit)][i];
            }
          }
        } else {
          for (int i = 0; i < p.count; ++i) {
            const unsigned b = p.bytes[static_cast<std::size_t>(i)];
            if (b != 0 && b != '\n') wp.Set(b);
          }
        }
        chance *= p.chance;
      }
      wp.chance = AddedChance(wp.bytes, {});
      win.positions.push_back(wp);
    }
    win.hits = std::popcount(w.starts) * chance;
    return win;
  }

  // Every window of word w of `width` positions, from offset 0 on: kept,
  // since the bucket trials ask for the same words' windows again and again.
  const std::vector<Window>& WindowsOf(std::uint32_t w, int width) {
    std::vector<Window>& all = windowCache_[{w, width}];
    if (all.empty()) {
      const Word& word = words_[w];
      const int last = std::max(0, static_cast<int>(word.positions.size()) - width);
      for (int o = 0; o <= last; ++o) all.push_back(WindowOf(word, o, width));
    }
    return all;
  }

  // Word w's most selective window of `width` positions (the first of them).
  Window BestWindow(std::uint32_t w, int width) {
    const std::vector<Window>& all = WindowsOf(w, width);
    const Window* best = &all.front();
    for (const Window& win : all) {
      if (win.hits < best->hits) best = &win;
    }
    return *best;
  }

  struct Bucket {
    std::vector<WindowPosition> positions;
    std::vector<double> chance;  // per position, of its bytes
    std::uint16_t columns = 0;
    std::vector<std::uint32_t> words;
    double current = 0;  // Hits() as it stands
    static std::uint16_t ColumnsOf(const Window& win, std::uint16_t starts) {
      return static_cast<std::uint16_t>((starts << win.offset) & 0x7FFF);
    }
    // Expected candidates per entry, with one more word's window if given.
    double Hits(const Window* win = nullptr, std::uint16_t starts = 0) const {
      if (win == nullptr && words.empty()) return 0;
      double hits = KeyIndex::PopCount(static_cast<std::uint16_t>(columns | (win ? ColumnsOf(*win, starts) : 0)));
      for (std::size_t k = 0; k < (win ? win->positions.size() : positions.size()); ++k) {
        const WindowPosition* mine = k < positions.size() ? &positions[k] : nullptr;
        const WindowPosition* added = win ? &win->positions[k] : nullptr;
        const bool any = (mine && mine->any) || (added && added->any);
        const bool repeat = (mine && mine->repeat) || (added && added->repeat);
        double p = mine ? chance[k] : 0;
        if (added) p += mine ? added->ChanceBeyond(mine->bytes) : added->chance;
        hits *= any ? 1.0 : std::min(1.0, p + (repeat ? kRepeatChance : 0.0));
      }
      return hits;
    }
    void Add(std::uint32_t w, const Window& win, std::uint16_t starts) {
      AddWithoutHits(w, win, starts);
      current = Hits();
    }
    // Add, the hits left for the caller to count once the last word is in.
    void AddWithoutHits(std::uint32_t w, const Window& win, std::uint16_t starts) {
      if (positions.empty()) {
        positions.resize(win.positions.size());
        chance.assign(win.positions.size(), 0);
      }
      for (std::size_t k = 0; k < positions.size(); ++k) {
        chance[k] += win.positions[k].ChanceBeyond(positions[k].bytes);
        for (std::size_t i = 0; i < 4; ++i) positions[k].bytes[i] |= win.positions[k].bytes[i];
        positions[k].any = positions[k].any || win.positions[k].any;
        positions[k].repeat = positions[k].repeat || win.positions[k].repeat;
      }
      columns |= ColumnsOf(win, starts);
      words.push_back(w);
    }
    // Empty again, keeping its room.
    void Clear() {
      positions.clear();
      chance.clear();
      columns = 0;
      words.clear();
      current = 0;
    }
  };

  // Words into buckets, the broadest first, each where it adds the fewest
  // expected candidates; windows: per word its window, in and out. Returns
  // the expected candidates per entry.
  double FillBuckets(const std::vector<std::uint32_t>& taken, int count, std::vector<Bucket>& buckets,
                     std::vector<Window>& windows) const {
    buckets.assign(static_cast<std::size_t>(count), Bucket{});
    std::vector<std::uint32_t> order = taken;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return windows[a].hits > windows[b].hits; });
    for (std::uint32_t w : order) {
      std::size_t best = 0;
      double bestGain = 1e300;
      for (std::size_t j = 0; j < buckets.size(); ++j) {
        const double gain = buckets[j].Hits(&windows[w], words_[w].starts) - buckets[j].current;
        if (gain < bestGain) {
          bestGain = gain;
          best = j;
        }
      }
      buckets[best].Add(w, windows[w], words_[w].starts);
    }
    // Then each word moved to the bucket and window where it adds the
    // fewest, while that lowers the total: the first words placed did not
    // see the later ones. Two rounds (most of the gain; each costs about
    // as much as the fill), for sets small enough (it is quadratic).
    Bucket without;
    for (int round = 0; round < kMoveRounds && taken.size() <= kMostMovedWords; ++round) {
      bool moved = false;
      for (std::size_t b = 0; b < buckets.size(); ++b) {
        for (std::size_t i = 0; i < buckets[b].words.size();) {
          const std::uint32_t w = buckets[b].words[i];
          without.Clear();
          for (std::uint32_t o : buckets[b].words) {
            if (o != w) without.AddWithoutHits(o, windows[o], words_[o].starts);
          }
          without.current = without.Hits();
          const double saved = buckets[b].current - without.current;
          std::size_t best = b;
          const Window* bestWindow = nullptr;
          double bestGain = saved;
          for (const Window& win : windowChoices_[w]) {
            for (std::size_t j = 0; j < buckets.size(); ++j) {
              const Bucket& to = j == b ? without : buckets[j];
              const double gain = to.Hits(&win, words_[w].starts) - to.current;
              if (gain < bestGain - 1e-12) {
                bestGain = gain;
                best = j;
                bestWindow = &win;
              }
            }
          }
          if (bestWindow == nullptr) {
            ++i;
            continue;
          }
          std::swap(buckets[b], without);
          windows[w] = *bestWindow;
          buckets[best].Add(w, windows[w], words_[w].starts);
          moved = true;
        }
      }
      if (!moved) break;
    }
    double hits = 0;
    for (const Bucket& b : buckets) hits += b.current;
    return hits;
  }
  static constexpr std::size_t kMostMovedWords = 512;
  static constexpr std::size_t kWindowChoices = 3;
  static constexpr int kMoveRounds = 2;

  // Measured on one core, in ns per entry: the lookups of each group of
  // eight buckets at each window position, beside a part that does not
  // grow with them; one expected candidate checked, and more for each word
  // of its bucket.
  static double LookupCost(int groups, int width) { return 2.3 + 0.55 * groups * width; }
  static constexpr double kCandidateCost = 20;
  static constexpr double kCandidateWordCost = 13;

  // The words, their windows `width` wide, into 8, 16, 24 or 32 buckets
  // (only groups * 8 when given), whichever is expected to cost least
  // (forced: the widest form there is, so that it is tried), kept in
  // buckets_. Returns the expected candidates per entry; prefilterCost_
  // is their cost.
  double PlaceInBuckets(const std::vector<std::uint32_t>& taken, int width, bool widest, int onlyGroups = 0) {
    windowChoices_.assign(words_.size(), {});
    for (std::uint32_t w = 0; taken.size() <= kMostMovedWords && w < taken.size(); ++w) {
      std::vector<Window>& choices = windowChoices_[taken[w]];
      choices = WindowsOf(taken[w], width);
      // The most selective few are enough, and keep the search short.
      std::stable_sort(choices.begin(), choices.end(), [](const Window& a, const Window& b) { return a.hits < b.hits; });
      if (choices.size() > kWindowChoices) choices.resize(kWindowChoices);
    }
    double hits = 0, cost = 1e300;
    std::vector<Window> chosen;
    const int mostGroups = std::clamp(tuning_.prefilterMostBuckets / 8, 1, kPrefilterGroups);
    for (int groups = onlyGroups > 0 ? onlyGroups : 1; groups <= (onlyGroups > 0 ? onlyGroups : mostGroups); ++groups) {
      const int count = std::min(static_cast<int>(taken.size()), 8 * groups);
      if (groups > 1 && count <= 8 * (groups - 1)) break;
      // The lookups alone of this many groups, and of more, cost more than
      // the cheapest form found: no fill can make them cheaper.
      if (!widest && LookupCost(groups, width) >= cost) break;
      std::vector<Bucket> trial;
      std::vector<Window> windows = windows_;
      const double h = FillBuckets(taken, count, trial, windows);
      double c = LookupCost(groups, width);
      for (const Bucket& b : trial) c += b.current * (kCandidateCost + kCandidateWordCost * static_cast<double>(b.words.size()));
      if (widest || c < cost) {
        hits = h;
        cost = c;
        buckets_ = std::move(trial);
        chosen = std::move(windows);
      }
    }
    windows_ = std::move(chosen);
    windowChoices_.clear();
    prefilterCost_ = cost;
    return hits;
  }

  // The window widths tried: from prefilterLeastWidth to prefilterWidth
  // positions, but no wider than the longest word taken.
  std::pair<int, int> WidthsFor(const std::vector<std::uint32_t>& taken) const {
    std::size_t longest = 0;
    for (std::uint32_t w : taken) longest = std::max(longest, words_[w].positions.size());
    return WidthsUpTo(longest);
  }
  std::pair<int, int> WidthsUpTo(std::size_t longest) const {
    const int most = std::min(std::clamp(tuning_.prefilterWidth, 1, kMostPrefilterWidth), static_cast<int>(longest));
    return {std::min(std::clamp(tuning_.prefilterLeastWidth, 1, kMostPrefilterWidth), most), most};
  }

  // PlaceInBuckets with each word's best window `width` wide.
  double PlaceAtWidth(const std::vector<std::uint32_t>& taken, int width, bool widest, int onlyGroups = 0) {
    windows_.assign(words_.size(), Window{});
    for (std::uint32_t w : taken) windows_[w] = BestWindow(w, width);
    prefilterWidth_ = width;
    return PlaceInBuckets(taken, width, widest, onlyGroups);
  }

  // The words placed (buckets_, windows_, prefilterWidth_, prefilterCost_,
  // their expected candidates `hits`) tried again with wider windows: a
  // wider one is one lookup more per entry and bucket group, and fewer
  // candidates. The cheapest is kept; returns its expected candidates. The
  // number of buckets stays, and no width is tried past one that cost more
  // than the one before: the compile stays short.
  double Widen(const std::vector<std::uint32_t>& taken, double hits, bool widest) {
    const int most = WidthsFor(taken).second;
    const int groups = static_cast<int>(buckets_.size() + 7) / 8;
    for (int width = prefilterWidth_ + 1; width <= most && groups > 0; ++width) {
      std::vector<Bucket> buckets = std::move(buckets_);
      std::vector<Window> windows = std::move(windows_);
      const double cost = prefilterCost_;
      const double wider = PlaceAtWidth(taken, width, widest, groups);
      if (prefilterCost_ < cost) {
        hits = wider;
        continue;
      }
      buckets_ = std::move(buckets);
      windows_ = std::move(windows);
      prefilterCost_ = cost;
      prefilterWidth_ = width - 1;
      break;
    }
    return hits;
  }

  // Phase 1b: which words the prefilter takes and the buckets they go in.
  void ChoosePrefilter() {
    prefiltered_.assign(words_.size(), false);
    const bool always = tuning_.prefilter == PrefilterUse::kAlways;
    // Without AVX2 it looks entries up one at a time: slower than the other
    // paths, so only when forced.
    if (words_.empty() || tuning_.prefilter == PrefilterUse::kNever ||
        (!always && words_.size() > tuning_.prefilterMostWords) ||
        (tuning_.prefilter == PrefilterUse::kAuto && tuning_.instructionSet != InstructionSet::kAvx2)) {
      return;
    }
    // A word is left out when even its narrowest window tried is hit too often.
    const int narrowest = WidthsUpTo(kMostPrefilterWidth).first;
    std::vector<std::uint32_t> taken;
    for (std::uint32_t w = 0; w < words_.size(); ++w) {
      if (always || BestWindow(w, narrowest).hits <= tuning_.prefilterAboveHits) taken.push_back(w);
    }
    if (taken.empty()) return;
    const double hits = Widen(taken, PlaceAtWidth(taken, WidthsFor(taken).first, always), always);
    if (!always && hits > tuning_.prefilterMostHits) {
      buckets_.clear();
      return;
    }
    out_.layout.prefilterHits = hits;
    out_.layout.prefilterCost = prefilterCost_;
    for (std::uint32_t w : taken) prefiltered_[w] = true;
  }

  // Phase 2b: in sets the prefilter does not take whole, the batch words
  // (broad ones, tried on every entry) go through it instead when it is
  // expected to cost less than the batch or the shift-and machine, and with
  // them the keyed words hit most when the key hits they save pay for what
  // they add to it. With the AVX2 build beside the key tables, the 64-entry
  // batch is also chosen over the shift-and machine when it costs less.
  void PrefilterTheBatch() {
    const bool wideBuild = tuning_.instructionSet == InstructionSet::kAvx2;
    if (!buckets_.empty() || tuning_.prefilter == PrefilterUse::kAlways) return;
    std::vector<std::uint32_t> batch, hot;
    for (std::uint32_t w = 0; w < words_.size(); ++w) {
      if (choices_[w].family == Family::kBatch) batch.push_back(w);
      if (choices_[w].family != Family::kBatch && choices_[w].family != Family::kPrefilter) hot.push_back(w);
    }
    double batchCost = 0;
    if (!batch.empty()) {
      const BatchCosts old = BatchCostOf(batch);
      const bool shiftAnd = old.shiftAnd < 1e300 && (!wideBuild || allBatch_ || old.shiftAnd <= old.wide);
      wideBatch_ = !shiftAnd;
      batchCost = shiftAnd ? old.shiftAnd : old.wide;
    }
    if (tuning_.prefilter == PrefilterUse::kNever || (tuning_.prefilter == PrefilterUse::kAuto && !wideBuild)) return;
    // The keyed words hit most; none in sets so large that it was measured
    // not to pay.
    if (words_.size() > tuning_.prefilterHotUpTo) hot.clear();
    const std::size_t most = std::min(hot.size(), tuning_.prefilterHotWords);
    const bool forced = std::isinf(tuning_.prefilterHitCost) && most > 0;
    std::partial_sort(hot.begin(), hot.begin() + static_cast<std::ptrdiff_t>(most), hot.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return choices_[a].hits > choices_[b].hits; });
    hot.resize(most);
    // The first 0, 1, 2, 4, ... hot words with the batch's or alone (the
    // batch staying where it is), whichever is expected to save the most;
    // forced: all of them, with the batch's or not as it costs.
    std::vector<std::size_t> counts;
    for (std::size_t k = 0; !forced && k < most; k = std::max<std::size_t>(1, 2 * k)) counts.push_back(k);
    counts.push_back(most);
    double bestNet = 1e300, bestHits = 0, bestCost = 0;
    std::size_t bestCount = 0;
    int bestWidth = 0;
    std::vector<std::uint32_t> bestTaken;
    bool any = false, bestWithBatch = false;
    std::vector<Bucket> bestBuckets;
    std::vector<Window> bestWindows;
    double saved = 0;
    std::size_t summed = 0;
    for (const std::size_t k : counts) {
      for (; summed < k && !forced; ++summed) saved += choices_[hot[summed]].hits * tuning_.prefilterHitCost;
      for (const bool withBatch : {true, false}) {
        if (withBatch ? batch.empty() && k == 0 : batch.empty() || k == 0) continue;
        std::vector<std::uint32_t> taken = withBatch ? batch : std::vector<std::uint32_t>{};
        taken.insert(taken.end(), hot.begin(), hot.begin() + static_cast<std::ptrdiff_t>(k));
        const double hits = PlaceAtWidth(taken, WidthsFor(taken).first, false);
        const double net = withBatch ? prefilterCost_ * tuning_.prefilterForBatchCost - batchCost - saved
                                     : prefilterCost_ - saved;
        if (net < bestNet && (forced || net < 0)) {
          any = true;
          bestNet = net;
          bestHits = hits;
          bestCount = k;
          bestWithBatch = withBatch;
          bestBuckets = std::move(buckets_);
          bestWindows = std::move(windows_);
          bestWidth = prefilterWidth_;
          bestCost = prefilterCost_;
          bestTaken = std::move(taken);
        }
      }
    }
    buckets_.clear();
    windows_.clear();
    if (!any) return;
    buckets_ = std::move(bestBuckets);
    windows_ = std::move(bestWindows);
    prefilterWidth_ = bestWidth;
    prefilterCost_ = bestCost;
    out_.layout.prefilterHits = Widen(bestTaken, bestHits, false);
    out_.layout.prefilterCost = prefilterCost_;
    if (!bestWithBatch) batch.clear();
    batch.insert(batch.end(), hot.begin(), hot.begin() + static_cast<std::ptrdiff_t>(bestCount));
    for (std::uint32_t w : batch) {
      prefiltered_[w] = true;
      choices_[w].family = Family::kPrefilter;
    }
  }

  // What trying these words on every entry beside the key tables costs, in
  // ns per entry, measured on one core: the shift-and machine (where they
  // fit in it; a lookup and a shift per column and lane) and the 64-entry
  // batch (a mask per position kind and column, an AND per position and
  // start).
  struct BatchCosts {
    double shiftAnd = 1e300;
    double wide = 0;
  };
  BatchCosts BatchCostOf(const std::vector<std::uint32_t>& batch) const {
    std::size_t positions = 0, ands = 0;
    std::set<std::pair<Position, int>> masks;
    for (std::uint32_t w : batch) {
      const Word& word = words_[w];
      positions += word.positions.size();
      ands += word.positions.size() * static_cast<std::size_t>(std::popcount(word.starts));
      for (std::size_t k = 0; k < word.positions.size(); ++k) {
        for (unsigned s = word.starts; s != 0; s &= s - 1) masks.insert({word.positions[k], std::countr_zero(s) + static_cast<int>(k)});
      }
    }
    BatchCosts c;
    const double lanes = std::ceil(static_cast<double>(positions) / 64);
    if (positions <= tuning_.shiftAndMostPositions && lanes <= kMostShiftAndLanes) c.shiftAnd = 16 + 4 * lanes;
    c.wide = 1.5 + 0.12 * static_cast<double>(masks.size()) + 0.01 * static_cast<double>(ands);
    return c;
  }

  // Whether some position of the bucket's windows takes a byte found in
  // the first quarter, where the bucket does not take every byte.
  bool TakesSigns(const Bucket& b) const {
    std::array<bool, kMostPrefilterWidth> any{}, signs{};
    for (std::uint32_t w : b.words) {
      const Window& win = windows_[w];
      for (std::size_t k = 0; k < static_cast<std::size_t>(prefilterWidth_); ++k) {
        const WindowPosition& p = win.positions[k];
        any[k] = any[k] || p.any;
        for (unsigned byte = 1; byte < 256 && !signs[k]; ++byte) signs[k] = InFirstQuarter(byte) && p.Has(byte);
      }
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(prefilterWidth_); ++k) {
      if (signs[k] && !any[k]) return true;
    }
    return false;
  }

  // Phase 5: the prefilter's tables.
  void LayOutPrefilter() {
    if (buckets_.empty()) return;
    Prefilter& pf = out_.prefilter;
    const int width = prefilterWidth_;
    // The buckets that take signs last, so that the groups of eight before
    // them need not look up the first quarter.
    const auto signsFrom = std::stable_partition(buckets_.begin(), buckets_.end(), [&](const Bucket& b) { return !TakesSigns(b); });
    const auto firstSign = static_cast<int>(signsFrom - buckets_.begin());
    pf.signGroup = firstSign == static_cast<int>(buckets_.size()) ? kPrefilterGroups : firstSign / 8;
    out_.layout.prefilterSignBuckets = static_cast<int>(buckets_.end() - signsFrom);
    pf.buckets = static_cast<int>(buckets_.size());
    pf.width = width;
    pf.accepts.assign(static_cast<std::size_t>(width) * 256, 0);
    for (std::size_t j = 0; j < buckets_.size(); ++j) {
      const Bucket& b = buckets_[j];
      const auto bit = static_cast<PrefilterBits>(1u << j);
      pf.bucketStart.push_back(static_cast<std::uint32_t>(pf.items.size()));
      for (std::uint32_t w : b.words) {
        const Window& win = windows_[w];
        pf.items.push_back({w, static_cast<std::uint8_t>(win.offset)});
        for (int k = 0; k < width; ++k) {
          const WindowPosition& p = win.positions[static_cast<std::size_t>(k)];
          if (p.any) pf.any[static_cast<std::size_t>(k)] |= bit;
          if (p.repeat) pf.repeats[static_cast<std::size_t>(k)] |= bit;
          for (unsigned byte = 0; byte < 256; ++byte) {
            if (p.Has(byte)) pf.accepts[static_cast<std::size_t>(k) * 256 + byte] |= bit;
          }
        }
      }
      for (int c = 0; c < kSlotBytes; ++c) {
        if ((b.columns >> c) & 1) pf.columns[static_cast<std::size_t>(c)] |= bit;
      }
      out_.layout.prefilterWords += b.words.size();
    }
    pf.bucketStart.push_back(static_cast<std::uint32_t>(pf.items.size()));
    for (int k = 0; k < width; ++k) {
      for (unsigned byte = 0; byte < 256; ++byte) pf.accepts[static_cast<std::size_t>(k) * 256 + byte] |= pf.any[static_cast<std::size_t>(k)];
    }
    pf.quarters.assign(static_cast<std::size_t>(width) * kPrefilterGroups * 4, {});
    for (int k = 0; k < width; ++k) {
      const PrefilterBits* accepts = pf.accepts.data() + static_cast<std::size_t>(k) * 256;
      // The buckets that take some byte outside 0x20..0x7F (NUL and LF
      // aside), which the wide kernel looks up at the space's entry.
      PrefilterBits others = 0;
      for (unsigned byte = 1; byte < 256; ++byte) {
        if ((byte < 0x20 && byte != '\n') || byte >= 0x80) others |= accepts[byte];
      }
      for (int group = 0; group < kPrefilterGroups; ++group) {
        for (int q = 0; q < 4; ++q) {
          for (int i = 0; i < 16; ++i) {
            const std::size_t byte = 0x20 + static_cast<std::size_t>(q) * 16 + static_cast<std::size_t>(i);
            // 0x60..0x7F (small letters among them) are looked up at 0x40..0x5F,
            // the bytes outside 0x20..0x7F at the space's entry.
            const PrefilterBits bits =
                accepts[byte] | (byte >= 0x40 ? accepts[byte + 0x20] : 0) | (byte == 0x20 ? others : 0);
            pf.quarters[pf.Quarter(k, group, q)][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * group));
          }
        }
      }
    }
    out_.layout.prefilterBuckets = pf.buckets;
    out_.layout.prefilterWidth = width;
  }

  const std::vector<NgWord>& input_;
  const bool lookAlike_;
  MatcherTuning tuning_;
  std::array<bool, 256> byteRead_{};                       // pattern bytes seen so far
  std::array<std::optional<Position>, 256> bytePosition_;  // and what each accepts
  std::vector<Position> positionPool_;              // every distinct word's positions
  std::vector<Word> words_;                         // distinct words
  // Per distinct word its first input index; per input index the next one
  // of the same word.
  static constexpr std::uint32_t kNoOrigin = ~std::uint32_t{0};
  std::vector<std::uint32_t> originFirst_, originNext_;
  std::vector<Choice> choices_;                      // per distinct word
  std::vector<std::optional<Choice>> best_;          // per distinct word, Best() as last asked
  std::array<bool, kMostGap + 1> gapAllowed_{};      // gaps words may be filed under
  std::map<std::uint32_t, Choice> fallback_;         // batch words' best keys
  std::vector<bool> prefiltered_;                    // per distinct word: taken by the prefilter
  std::vector<Window> windows_;                      // per distinct word, while choosing the prefilter
  std::vector<std::vector<Window>> windowChoices_;   // per distinct word, every window it may have
  std::map<std::pair<std::uint32_t, int>, std::vector<Window>> windowCache_;  // WindowsOf(word, width)
  std::vector<Bucket> buckets_;
  std::vector<std::uint32_t> quadKeys_, tripleKeys_;  // the quad and triple words' keys, for the screen
  // For a screen of the even columns: the neighbouring quads of quad words
  // that may start at an odd column, and the triples filed behind any code.
  std::vector<std::uint32_t> screenNeighbours_, screenTails_;
  int prefilterWidth_ = 0;
  double prefilterCost_ = 0;  // of buckets_, in ns per entry
  bool allBatch_ = false;    // every word in the batch
  bool wideBatch_ = false;   // the batch words in the 64-entry batch, however few
  CompiledWords out_;
};

}  // namespace

CompiledWords Compile(const std::vector<NgWord>& words, const CompileOptions& options) {
  CompiledWords compiled = Compiler(words, options).Run();
  // Plain words of three positions or more that the prefilter took whole
  // may cost less keyed behind the screen: compiled that way too, and the
  // cheaper kept. Such sets are small, and so is the second compile.
  const MatcherTuning& t = options.tuning;
  const NgWordSet::Layout& l = compiled.layout;
  if (t.prefilter != PrefilterUse::kAuto || t.screen != ScreenUse::kAuto || l.prefilterWords == 0 ||
      l.prefilterWords != l.distinctWords ||
      std::any_of(words.begin(), words.end(), [](const NgWord& w) { return w.pattern.size() < 3; })) {
    return compiled;
  }
  CompileOptions keyed = options;
  keyed.tuning.prefilter = PrefilterUse::kNever;
  CompiledWords screened = Compiler(words, keyed).Run();
  if (ScreenFirst(screened) && t.screenEntryNs + screened.layout.screenCost < l.prefilterCost * t.prefilterMeasuredShare) return screened;
  return compiled;
}

}  // namespace vng::matcher
