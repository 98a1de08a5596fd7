// The load and both saves against the plain model of the same rules
// (faults/load_model.h), over generated files: long lines, lines of exactly
// 15 bytes, NULs, CR alone, Ctrl-Z with and without text after it, missing
// final line breaks, and deletions of every density.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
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

// Empty when equal; else where two long texts part, with a little of each.
std::string Parting(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 20 ? 0 : at - 20;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", parting at byte " +
         std::to_string(at) + ": " + ::testing::PrintToString(got.substr(from, 40)) + " against " +
         ::testing::PrintToString(want.substr(from, 40));
}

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

// Lists of several save chunks, converted on several threads: lines cut
// into pieces across the chunks' edges, chunks with nothing to write and
// chunks with everything, against the model.
TEST_F(SaveDifferentialTest, ListsOfManyChunksAgreeWithTheModel) {
  std::mt19937 rng(1222);
  PasswordList list;
  std::uint32_t linesAcrossEdges = 0;
  for (int round = 0; round < 6; ++round) {
    std::string file;
    while (file.size() < 5 * kSaveChunkEntries * 10) {
      const std::size_t length = rng() % 3 == 0 ? 14 + rng() % 40 : rng() % 15;
      for (std::size_t i = 0; i < length; ++i) {
        const unsigned roll = rng() % 200;
        file.push_back(roll == 0 ? '\0' : roll == 1 ? '\r' : static_cast<char>('A' + rng() % 26));
      }
      file += rng() % 4 == 0 ? "\n" : "\r\n";
    }
    if (round % 2) file.append(20, 'Z');  // no final line break
    SCOPED_TRACE(round);
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list).result, LoadResult::kLoaded);
    const std::vector<model::Piece> pieces = model::Pieces(file);
    ASSERT_EQ(list.entryCount(), pieces.size());
    ASSERT_GT(list.entryCount(), 3 * kSaveChunkEntries);
    for (std::uint32_t edge = kSaveChunkEntries; edge < list.entryCount(); edge += kSaveChunkEntries) {
      linesAcrossEdges += !list.lineEnds(edge - 1);
    }
    // Each chunk its own density, in quarters: none deleted up to all.
    std::vector<std::uint8_t> flags(pieces.size());
    unsigned density = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (i % kSaveChunkEntries == 0) density = rng() % 5;
      flags[i] = list.flags()[i] = rng() % 4 < density;
    }
    for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}}) {
      ASSERT_EQ(SaveEntries(Path("out.txt"), value, list), SaveResult::kSaved);
      ASSERT_EQ(Parting(Read(Path("out.txt")), model::SavedBytes(pieces, flags, value)), "") << "flag " << int{value};
    }
    const EntryFile both[] = {{Path("new.txt"), 0}, {Path("haz.txt"), 1}};
    ASSERT_EQ(SaveEntryFiles(both, list), (std::vector<SaveResult>{SaveResult::kSaved, SaveResult::kSaved}));
    EXPECT_EQ(Parting(Read(Path("new.txt")), model::SavedBytes(pieces, flags, 0)), "");
    EXPECT_EQ(Parting(Read(Path("haz.txt")), model::SavedBytes(pieces, flags, 1)), "");
  }
  EXPECT_GT(linesAcrossEdges, 3u) << "the files never cut a line at a chunk's edge";
}

// A save started beside the pass that sets the flags: the "pass" below
// finishes blocks of entries in a shuffled order, each block's flags set
// only then, and the save must write what the final flags say. A save
// whose pass is cancelled replaces nothing and leaves no temporary file.
TEST_F(SaveDifferentialTest, ASaveBesideThePassWaitsForItsFlags) {
  std::mt19937 rng(2312);
  std::string file;
  while (file.size() < 6 * kSaveChunkEntries * 12) {
    const std::size_t length = rng() % 4 == 0 ? 16 + rng() % 20 : rng() % 15;
    for (std::size_t i = 0; i < length; ++i) file.push_back(static_cast<char>('A' + rng() % 26));
    file += "\r\n";
  }
  PasswordList list;
  ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list).result, LoadResult::kLoaded);
  const std::vector<model::Piece> pieces = model::Pieces(file);
  ASSERT_GT(list.entryCount(), 4 * kSaveChunkEntries);
  std::vector<std::uint8_t> flags(pieces.size());
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = rng() % 3 == 0;

  constexpr std::uint32_t kBlock = 5000;  // not a multiple of a save chunk
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t b = 0; b < list.entryCount(); b += kBlock) blocks.push_back(b);
  const EntryFile both[] = {{Path("new.txt"), 0}, {Path("haz.txt"), 1}};
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "finished");
    Write("new.txt", "OLD NEW");
    Write("haz.txt", "OLD HAZ");
    std::fill(list.flags(), list.flags() + list.entryCount(), 0);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    FinalFlags finalFlags;
    std::vector<SaveResult> saved;
    std::thread save([&] { saved = SaveEntryFiles(both, list, Durability::kToDisk, &finalFlags); });
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      if (cancel && k == blocks.size() / 2) break;
      const std::uint32_t begin = blocks[k];
      const std::uint32_t end = std::min(list.entryCount(), begin + kBlock);
      for (std::uint32_t i = begin; i < end; ++i) list.flags()[i] = flags[i];
      finalFlags.Done(begin, end);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (cancel) {
      finalFlags.Cancel();
    } else {
      finalFlags.AllDone();
    }
    save.join();
    if (cancel) {
      EXPECT_TRUE(saved.empty());
      EXPECT_EQ(Read(Path("new.txt")), "OLD NEW");
      EXPECT_EQ(Read(Path("haz.txt")), "OLD HAZ");
      std::size_t names = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++names;
      EXPECT_EQ(names, 3u) << "a temporary file was left";
    } else {
      ASSERT_EQ(saved, (std::vector<SaveResult>{SaveResult::kSaved, SaveResult::kSaved}));
      EXPECT_EQ(Parting(Read(Path("new.txt")), model::SavedBytes(pieces, flags, 0)), "");
      EXPECT_EQ(Parting(Read(Path("haz.txt")), model::SavedBytes(pieces, flags, 1)), "");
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
