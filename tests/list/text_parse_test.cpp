#include "list/text_parse.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list/password_list.h"
#include "tests/faults/load_model.h"

namespace vng {
namespace {

struct Parsed {
  std::vector<model::Piece> entries;
  std::vector<std::string> slots;  // all 16 bytes, padding included
  TextParseState state;
  bool operator==(const Parsed& o) const {
    return entries == o.entries && slots == o.slots && state.ended == o.state.ended &&
           state.endedAtCtrlZ == o.state.endedAtCtrlZ && state.bytesSeen == o.state.bytesSeen &&
           state.lineFeeds == o.state.lineFeeds;
  }
};

// Parses the file cut at the given offsets (increasing), then finishes.
Parsed ParseCut(std::string_view file, const std::vector<std::size_t>& cuts) {
  std::vector<char> slots((file.size() + 1) * kSlotSize, '\x55');
  std::vector<std::uint64_t> bits(file.size() / 64 + 2, 0);
  EntryOutput out{slots.data(), bits.data(), 0, file.size() + 1};
  Parsed got;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    ParseTextRange(file.substr(from, cut - from), got.state, out);
    from = cut;
  }
  ParseTextRange(file.substr(from), got.state, out);
  FinishText(got.state, out);
  for (std::size_t k = 0; k < out.count; ++k) {
    const char* s = slots.data() + k * kSlotSize;
    got.slots.emplace_back(s, kSlotSize);
    const std::string_view text(s, std::char_traits<char>::length(s));
    got.entries.push_back({std::string(text), !((bits[k / 64] >> (k % 64)) & 1)});
  }
  return got;
}

// The file's bytes in every way of cutting them agree with the model and
// with each other: whole, byte by byte, and at random points (between a
// CR and its LF, inside long lines, at a Ctrl-Z).
TEST(TextParseTest, EntriesAreTheSameHoweverTheTextIsCut) {
  std::mt19937 rng(99);
  const char alphabet[] = {'A', 'B', '\r', '\n', '\0', '\x1A', 'Z', '\r', '\n', 'q'};
  for (int round = 0; round < 3000; ++round) {
    std::string file;
    const std::size_t size = rng() % 120;
    for (std::size_t i = 0; i < size; ++i) {
      // Long runs of letters now and then, so pieces of long lines occur.
      if (rng() % 10 == 0) file.append(rng() % 40, 'L');
      const char c = alphabet[rng() % sizeof alphabet];
      if (c == '\x1A' && rng() % 4 != 0) continue;
      file.push_back(c);
    }
    SCOPED_TRACE(::testing::PrintToString(file));
    const Parsed whole = ParseCut(file, {});
    ASSERT_EQ(whole.entries, model::Pieces(file));
    for (const std::string& s : whole.slots) {
      const std::size_t n = std::char_traits<char>::length(s.c_str());
      ASSERT_LE(n, kMaxEntryBytes);
      ASSERT_EQ(s.find_first_not_of('\0', n), std::string::npos) << "bytes after the first NUL";
    }
    const std::size_t z = file.find('\x1A');
    EXPECT_EQ(whole.state.endedAtCtrlZ, z != std::string::npos);
    EXPECT_EQ(whole.state.bytesSeen, z == std::string::npos ? file.size() : z);
    std::uint64_t lfs = 0;
    for (std::size_t i = 0; i < std::min(z, file.size()); ++i) lfs += file[i] == '\n';
    EXPECT_EQ(whole.state.lineFeeds, lfs);

    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < file.size(); ++i) everyByte.push_back(i);
    ASSERT_TRUE(ParseCut(file, everyByte) == whole) << "byte by byte";
    std::vector<std::size_t> some;
    for (std::size_t i = 1; i < file.size(); i += 1 + rng() % 20) some.push_back(i);
    ASSERT_TRUE(ParseCut(file, some) == whole) << "at random points";
  }
}

// A parse may start at the byte after any LF: from there on it gives the
// entries a parse from the start gives.
TEST(TextParseTest, AParseFromAfterAnLfGivesTheRestOfTheEntries) {
  const std::string file = "ABCDEFGHIJKLMNOPQ\r\nXY\r\n\r\nLONGLONGLONGLONGLONGLONG\nZ\r";
  const Parsed whole = ParseCut(file, {});
  std::size_t skipped = 0;
  for (std::size_t lf = file.find('\n'); lf != std::string::npos; lf = file.find('\n', lf + 1)) {
    while (skipped < whole.entries.size() && whole.entries[skipped].text.back() != '\n') ++skipped;
    ++skipped;  // the entry with that LF
    const Parsed rest = ParseCut(file.substr(lf + 1), {});
    const std::vector<model::Piece> tail(whole.entries.begin() + static_cast<std::ptrdiff_t>(skipped),
                                         whole.entries.end());
    EXPECT_EQ(rest.entries, tail) << "after the LF at " << lf;
  }
}

// With no room the entries are counted and nothing is written.
TEST(TextParseTest, NoRoomCounts) {
  TextParseState state;
  EntryOutput out;  // capacity 0, no slots
  ParseTextRange("ABCDEFGHIJKLMNOPQRST\r\nAB\r\nC", state, out);
  FinishText(state, out);
  EXPECT_EQ(out.count, 4u);
  EXPECT_EQ(state.lineFeeds, 2u);
}

}  // namespace
}  // namespace vng
