#include "list/text_parse.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>  // SSE2 is part of every x86-64 target
#endif

#include "list/password_list.h"
#include "list/slot_masks.h"

namespace vng {

namespace {

static_assert(kSlotSize == 16 && kMaxEntryBytes == 15, "an entry is 15 bytes and its terminator");

// Bit i set when p[i] is an LF, for the 64 bytes at p.
inline std::uint64_t LfMask64(const char* p) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= std::uint64_t{p[i] == '\n'} << i;
  return mask;
#endif
}

// First byte equal to c in [p, p + n), or null. Some C libraries' memchr
// goes a byte at a time, and this runs over every byte of the file.
inline const char* FindByte(const char* p, std::size_t n, char c) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i needle = _mm_set1_epi8(c);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v), needle), _mm_cmpeq_epi8(_mm_loadu_si128(v + 1), needle)),
        _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v + 2), needle), _mm_cmpeq_epi8(_mm_loadu_si128(v + 3), needle)));
    if (_mm_movemask_epi8(any)) break;
  }
  return n > i ? static_cast<const char*>(std::memchr(p + i, c, n - i)) : nullptr;
#else
  return n ? static_cast<const char*>(std::memchr(p, c, n)) : nullptr;
#endif
}

// kLfAt[n]: an LF at byte n, zeros elsewhere.
constexpr auto kLfAt = [] {
  std::array<std::array<unsigned char, kSlotSize>, kSlotSize> lfs{};
  for (std::size_t n = 0; n < kSlotSize; ++n) lfs[n][n] = '\n';
  return lfs;
}();

// Writes entries into the output. Text is taken 16 bytes at a time from
// where it lies, so near the end of a range it is copied first.
struct Emitter {
  EntryOutput& out;
  const char* limit;  // bytes at or past it may not be read
  bool mayHaveNul;

  // n <= 15 bytes of text at p, then an LF when lf is set; goesOn: the
  // line continues in the next entry.
  void Put(const char* p, std::size_t n, bool lf, bool goesOn) noexcept {
    const std::size_t k = out.count++;
    if (k >= out.capacity) return;
#if defined(__SSE2__) || defined(_M_X64)
    if (p + kSlotSize <= limit && !mayHaveNul) {
      // The usual line, in a register: a byte stored into the slot's copy
      // and the copy read back whole would wait for the store each time.
      __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::kLeadingBytes[n].data())));
      if (lf) v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLfAt[n].data())));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.slots + k * kSlotSize), v);
      if (goesOn && out.goesOn) MarkGoesOn(k);
      return;
    }
#endif
    alignas(16) unsigned char bytes[kSlotSize];
    if (p + kSlotSize <= limit) {
      std::memcpy(bytes, p, kSlotSize);
    } else {
      std::memset(bytes, 0, kSlotSize);
      std::memcpy(bytes, p, n);
    }
    const auto& keep = detail::kLeadingBytes[n];
    for (std::size_t i = 0; i < kSlotSize; ++i) bytes[i] &= keep[i];
    if (lf) bytes[n++] = '\n';
    if (mayHaveNul) {
      // Bytes after the first NUL read as NUL, so a slot is "text, NUL padding".
      if (void* nul = std::memchr(bytes, 0, n)) {
        unsigned char* z = static_cast<unsigned char*>(nul);
        std::memset(z, 0, static_cast<std::size_t>(bytes + kSlotSize - z));
      }
    }
    std::memcpy(out.slots + k * kSlotSize, bytes, kSlotSize);
    if (goesOn && out.goesOn) MarkGoesOn(k);
  }

  void MarkGoesOn(std::size_t k) noexcept {
    // Neighbouring outputs of other threads may share the word.
    const std::uint64_t bit = out.bitBase + k;
    std::atomic_ref<std::uint64_t>(out.goesOn[bit / 64]).fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
  }

  // A line's text of len bytes at p (its CR LF or LF already taken off),
  // then its LF when hasLf. Without an LF this is the end of the text.
  void Line(const char* p, std::size_t len, bool hasLf) noexcept {
    if (len < kMaxEntryBytes && hasLf) {  // the usual password line
      Put(p, len, true, false);
      return;
    }
    while (len > kMaxEntryBytes || (hasLf && len == kMaxEntryBytes)) {
      Put(p, kMaxEntryBytes, false, true);
      p += kMaxEntryBytes;
      len -= kMaxEntryBytes;
    }
    if (len > 0 || hasLf) Put(p, len, hasLf, false);
  }
};

// The byte-at-a-time form of the rule, for the few bytes around the ends of
// a range. A full piece waits for the next text byte, which tells that its
// line goes on.
void PushText(TextParseState& st, Emitter& e, char c) noexcept {
  if (st.pieceBytes == kMaxEntryBytes) {
    e.Put(st.piece, kMaxEntryBytes, false, true);
    st.pieceBytes = 0;
  }
  if (c == '\n') {
    e.Put(st.piece, st.pieceBytes, true, false);
    st.pieceBytes = 0;
    ++st.lineFeeds;
    return;
  }
  st.piece[st.pieceBytes++] = c;
}

void PushRaw(TextParseState& st, Emitter& e, char c) noexcept {
  if (st.crHeld) {
    st.crHeld = false;
    if (c == '\n') {
      PushText(st, e, '\n');  // CR LF reads as LF
      return;
    }
    PushText(st, e, '\r');  // a lone CR stays
  }
  if (c == '\r') {
    st.crHeld = true;
    return;
  }
  PushText(st, e, c);
}

void EndText(TextParseState& st, Emitter& e) noexcept {
  if (st.crHeld) {
    st.crHeld = false;
    PushText(st, e, '\r');
  }
  if (st.pieceBytes > 0) e.Put(st.piece, st.pieceBytes, false, false);
  st.pieceBytes = 0;
  st.ended = true;
}

}  // namespace

void ParseTextRange(std::string_view bytes, TextParseState& st, EntryOutput& out) {
  if (st.ended || bytes.empty()) return;
  const char* const p = bytes.data();
  const char* const z = FindByte(p, bytes.size(), '\x1A');
  const std::size_t m = z ? static_cast<std::size_t>(z - p) : bytes.size();
  st.bytesSeen += m;
  Emitter slow{out, st.piece + sizeof st.piece, true};

  // What the last range left: at most a piece and a CR, settled by the
  // first bytes here (a full piece by any byte, the rest by the next LF).
  std::size_t i = 0;
  while (i < m && (st.pieceBytes != 0 || st.crHeld)) {
    if (st.pieceBytes == kMaxEntryBytes && !st.crHeld) {
      slow.Put(st.piece, kMaxEntryBytes, false, true);
      st.pieceBytes = 0;
      break;
    }
    PushRaw(st, slow, p[i++]);
  }

  // Whole lines straight from the range. Entries start here too after a
  // full piece, since pieces are cut every 15 bytes from the last cut.
  const char* const stop = p + m;
  const char* lineStart = p + i;
  Emitter fast{out, p + bytes.size(), FindByte(lineStart, static_cast<std::size_t>(stop - lineStart), '\0') != nullptr};
  auto lineEndsAt = [&](const char* lf) {
    std::size_t len = static_cast<std::size_t>(lf - lineStart);
    if (len > 0 && lf[-1] == '\r') --len;
    fast.Line(lineStart, len, true);
    ++st.lineFeeds;
    lineStart = lf + 1;
  };
  const char* at = lineStart;
  for (; at + 64 <= stop; at += 64) {
    for (std::uint64_t mask = LfMask64(at); mask; mask &= mask - 1) lineEndsAt(at + std::countr_zero(mask));
  }
  for (const char* q = at;;) {
    const void* hit = std::memchr(q, '\n', static_cast<std::size_t>(stop - q));
    if (!hit) break;
    lineEndsAt(static_cast<const char*>(hit));
    q = lineStart;
  }

  std::size_t rest = static_cast<std::size_t>(stop - lineStart);
  if (z) {
    if (rest > 0) fast.Line(lineStart, rest, false);  // a CR before the Ctrl-Z is a lone CR
    EndText(st, slow);
    st.endedAtCtrlZ = true;
    return;
  }
  if (rest == 0) return;
  // All but the last byte of an unfinished line are final (only a CR right
  // before an LF changes), so whole pieces go out now; the state keeps the
  // rest.
  if (rest > kMaxEntryBytes) {
    const std::size_t k = (rest - 1) / kMaxEntryBytes;
    for (std::size_t n = 0; n < k; ++n) fast.Put(lineStart + n * kMaxEntryBytes, kMaxEntryBytes, false, true);
    lineStart += k * kMaxEntryBytes;
    rest -= k * kMaxEntryBytes;
  }
  for (std::size_t n = 0; n < rest; ++n) PushRaw(st, slow, lineStart[n]);
}

void FinishText(TextParseState& st, EntryOutput& out) {
  if (st.ended) return;
  Emitter slow{out, st.piece + sizeof st.piece, true};
  EndText(st, slow);
}

}  // namespace vng
