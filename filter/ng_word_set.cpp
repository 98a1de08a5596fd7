#include "filter/ng_word_set.h"

#include <array>
#include <cstring>

#include "list/password_list.h"

namespace vng {

namespace {

// The bytes one pattern position accepts; r is kept apart because it looks
// at the entry, not at a fixed set.
struct Position {
  std::array<std::uint64_t, 4> accepts{};
  bool repeat = false;

  bool Has(unsigned char e) const { return (accepts[e >> 6] >> (e & 63)) & 1; }
  void Add(unsigned char e) { accepts[e >> 6] |= std::uint64_t{1} << (e & 63); }
};

struct Word {
  std::int32_t start = -1;  // -1: any of the candidate columns
  std::vector<Position> positions;
};

bool ClassByte(unsigned char p, unsigned char e) {
  auto in = [e](int lo, int hi) { return e >= lo && e <= hi; };
  switch (p) {
    case '?': return in(0x30, 0x5A);
    case 'a': return in('A', 'Z');
    case 'c':
      return in('B', 'Z') && e != 'E' && e != 'H' && e != 'I' && e != 'O' && e != 'U' && e != 'Y';
    case 'g': return in('G', 'Z');
    case 'h': return in('0', '9') || in('A', 'F');
    case 'n': return in('0', '9');
    case 's': return e == 0x21 || e == 0x2D || e == 0x2E;
    case 'v': return e == 'A' || e == 'E' || e == 'I' || e == 'O' || e == 'U';
    case 0xBA: return e == 0x63 || e == 0xBA;
    case 0xC5: return e == 0x6E || e == 0xC5;
    case 0xD1: return e == 0x6D || e == 0xD1;
    default: return e == p;
  }
}

bool IsClassCode(unsigned char p) {
  switch (p) {
    case '?': case 'a': case 'c': case 'g': case 'h': case 'n': case 'r': case 's': case 'v':
    case 0xBA: case 0xC5: case 0xD1:
      return true;
    default:
      return false;
  }
}

// Look-alikes of a literal letter or digit, both ways.
void AddLookAlikes(unsigned char p, Position& pos) {
  static constexpr const char* kPairs[] = {"0O", "1I", "1L", "2Z", "3E", "4A", "5S", "6G", "7T", "8B"};
  for (const char* pair : kPairs) {
    const auto x = static_cast<unsigned char>(pair[0]);
    const auto y = static_cast<unsigned char>(pair[1]);
    if (p == x) pos.Add(y);
    if (p == y) pos.Add(x);
  }
}

int EntryLength(const char* slot) {
  const void* nul = std::memchr(slot, 0, kSlotSize);
  return nul ? static_cast<int>(static_cast<const char*>(nul) - slot) : static_cast<int>(kSlotSize);
}

}  // namespace

struct NgWordSet::Impl {
  std::vector<Word> words;

  bool WordMatches(const Word& w, const unsigned char* e, int len) const {
    auto at = [&](std::int64_t s) {
      for (std::size_t k = 0; k < w.positions.size(); ++k) {
        const std::int64_t c = s + static_cast<std::int64_t>(k);
        if (c < 0 || c >= len) return false;
        const unsigned char b = e[c];
        if (b == '\n') return false;
        const Position& p = w.positions[k];
        if (p.repeat ? (k == 0 || b != e[c - 1]) : !p.Has(b)) return false;
      }
      return true;
    };
    if (w.start != -1) return at(w.start);
    for (int s = 0; s < kCandidateColumns; ++s) {
      if (at(s)) return true;
    }
    return false;
  }
};

NgWordSet::NgWordSet() : impl_(std::make_unique<Impl>()) {}
NgWordSet::NgWordSet(NgWordSet&&) noexcept = default;
NgWordSet& NgWordSet::operator=(NgWordSet&&) noexcept = default;
NgWordSet::~NgWordSet() = default;

NgWordSet NgWordSet::Compile(const std::vector<NgWord>& words, CompileOptions options) {
  NgWordSet set;
  set.impl_->words.reserve(words.size());
  for (const NgWord& in : words) {
    Word w;
    w.start = in.startColumn.value_or(-1);
    for (char ch : in.pattern) {
      const auto p = static_cast<unsigned char>(ch);
      Position pos;
      if (p == 'r') {
        pos.repeat = true;
      } else {
        for (int e = 0; e < 256; ++e) {
          if (ClassByte(p, static_cast<unsigned char>(e))) pos.Add(static_cast<unsigned char>(e));
        }
        if (options.lookAlike && !IsClassCode(p)) AddLookAlikes(p, pos);
      }
      w.positions.push_back(pos);
    }
    set.impl_->words.push_back(std::move(w));
  }
  return set;
}

std::size_t NgWordSet::size() const noexcept { return impl_ ? impl_->words.size() : 0; }

bool NgWordSet::Matches(const char* slot) const noexcept {
  const auto* e = reinterpret_cast<const unsigned char*>(slot);
  const int len = EntryLength(slot);
  for (const Word& w : impl_->words) {
    if (impl_->WordMatches(w, e, len)) return true;
  }
  return false;
}

std::uint32_t NgWordSet::MarkMatches(const char* slots, std::uint8_t* flags, std::uint32_t begin,
                                     std::uint32_t end) const {
  std::uint32_t marked = 0;
  for (std::uint32_t i = begin; i < end; ++i) {
    if (flags[i] == 0 && Matches(slots + std::size_t{i} * kSlotSize)) {
      flags[i] = 1;
      ++marked;
    }
  }
  return marked;
}

void NgWordSet::AllMatches(const char* slot, std::vector<std::uint32_t>& out) const {
  out.clear();
  const auto* e = reinterpret_cast<const unsigned char*>(slot);
  const int len = EntryLength(slot);
  for (std::size_t i = 0; i < impl_->words.size(); ++i) {
    if (impl_->WordMatches(impl_->words[i], e, len)) out.push_back(static_cast<std::uint32_t>(i));
  }
}

}  // namespace vng
