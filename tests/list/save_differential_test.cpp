// The load and both saves against the plain model of the same rules
// (faults/load_model.h), over generated files: long lines, lines of exactly
// 15 bytes, NULs, CR alone, Ctrl-Z with and without text after it, missing
// final line breaks, and deletions of every density.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list/password_list.h"
#include "tests/faults/load_model.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// One line of a generated file, without its line break.
std::string GeneratedLine(std::mt19937& rng) {
  static const char kOdd[] = {'\0', '\r', '\x1A', '\x82', ' '};
  std::size_t length;
  switch (rng() % 6) {
    case 0: length = 14; break;
    case 1: length = 15; break;
    case 2: length = 16 + rng() % 30; break;  // two or three pieces
    case 3: length = rng() % 14; break;
    default: length = rng() % 50; break;
  }
  std::string line;
  for (std::size_t i = 0; i < length; ++i) {
    // Now and then an odd byte; Ctrl-Z rarely, so most files have text after it.
    const unsigned roll = rng() % 100;
    if (roll < 3) {
      line.push_back(kOdd[rng() % 2]);
    } else if (roll == 3 && rng() % 32 == 0) {
      line.push_back('\x1A');
    } else if (roll == 4) {
      line.push_back(kOdd[3 + rng() % 2]);
    } else {
      line.push_back(static_cast<char>('A' + rng() % 26));
    }
  }
  return line;
}

std::string GeneratedFile(std::mt19937& rng) {
  std::string file;
  for (unsigned n = rng() % 40; n > 0; --n) {
    file += GeneratedLine(rng);
    file += rng() % 4 == 0 ? "\n" : "\r\n";
  }
  if (rng() % 3 == 0) file += GeneratedLine(rng);  // no final line break
  if (rng() % 5 == 0) file.push_back('\x1A');
  if (rng() % 8 == 0) file += "\r\n\x1A\n";         // a tail of line breaks
  return file;
}

class SaveDifferentialTest : public vng_test::TempDirTest {};

TEST_F(SaveDifferentialTest, LoadAndSavesAgreeWithTheModel) {
  std::mt19937 rng(20261222);
  PasswordList list;
  for (int round = 0; round < 600; ++round) {
    const std::string file = GeneratedFile(rng);
    SCOPED_TRACE(::testing::PrintToString(file));
    const LoadOutcome got = LoadPasswordFile(Write("pw.txt", file), list);
    ASSERT_EQ(got.result, LoadResult::kLoaded);
    ASSERT_EQ(model::CheckLoadedList(file, list), "");
    const model::Cut cut = model::CutOf(file);
    EXPECT_EQ(got.cutAtLine, cut.line);
    EXPECT_EQ(got.unreadBytes, cut.unreadBytes);

    // Deletions from none to all, as a pass would leave them.
    const std::vector<model::Piece> pieces = model::Pieces(file);
    std::vector<std::uint8_t> flags(pieces.size());
    const unsigned density = rng() % 5;  // in quarters
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = list.flags()[i] = rng() % 4 < density;
    for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}}) {
      ASSERT_EQ(SaveEntries(Path("out.txt"), value, list), SaveResult::kSaved);
      ASSERT_EQ(Read(Path("out.txt")), model::SavedBytes(pieces, flags, value)) << "flag " << int{value};
    }
  }
}

// With every entry kept, a file whose lines hold no NUL, no lone CR and
// no Ctrl-Z saves back as its own bytes with CR LF ends: nothing changes
// for the files the rules always handled.
TEST_F(SaveDifferentialTest, PlainFilesSaveBackUnchanged) {
  std::mt19937 rng(7);
  PasswordList list;
  for (int round = 0; round < 300; ++round) {
    std::string file;
    for (unsigned n = rng() % 30; n > 0; --n) {
      file.append(rng() % 3 == 0 ? 15 * (1 + rng() % 3) : rng() % 47, static_cast<char>('A' + rng() % 26));
      file += "\r\n";
    }
    if (rng() % 2) file.append(1 + rng() % 40, 'Z');
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list).result, LoadResult::kLoaded);
    ASSERT_EQ(SaveEntries(Path("out.txt"), 0, list), SaveResult::kSaved);
    ASSERT_EQ(Read(Path("out.txt")), file);
  }
}

}  // namespace
}  // namespace vng
