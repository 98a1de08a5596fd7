// Blocks filtered alone and joined in order against the list loaded whole:
// the same NEW-PW and HAZURE bytes, counts and Ctrl-Z figures, wherever the
// blocks are cut.
#include "filter/block_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filter/ng_filter.h"
#include "list/password_list.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// Lines of every shape the loader treats apart, some ends and bytes that
// the block cuts must not break.
std::string RandomFile(std::mt19937& random, std::size_t lines) {
  static const std::vector<std::string> kBits = {"A", "B", "X", "Y", "Z", "3", "7", "\x82\xA0", "\x83\x41", "\0", "\r",
                                                 "-", "c"};
  std::string file;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t length;
    switch (random() % 8) {
      case 0: length = 0; break;
      case 1: length = 15; break;
      case 2: length = 16 + random() % 40; break;
      case 3: length = 1 + random() % 13; break;
      default: length = 14; break;
    }
    std::string line;
    while (line.size() < length) {
      // NUL, lone CR and double-byte characters now and then only.
      const std::string& bit = kBits[random() % 100 < 90 ? random() % 7 : 7 + random() % (kBits.size() - 7)];
      line += bit;
    }
    line.resize(length);
    if (random() % 200 == 0) line += '\x1A';  // the text ends here; what follows is not read
    file += line;
    if (i + 1 < lines || random() % 2) file += random() % 3 ? "\r\n" : "\n";
  }
  return file;
}

const std::vector<std::string> kTexts = {"A\r\nnn\r\n3,B\r\n\x82\xA0", "XYZ\nccc\n", "", "Y"};

struct Reference {
  std::string newPw, hazure;
  std::uint64_t entries = 0, cutAtLine = 0, unread = 0;
  std::vector<std::uint64_t> deleted;
  std::vector<std::string> counts;
};

std::string Show(const PassCounts& c) {
  auto first = [](const FirstEntry& f) { return f.found() ? std::to_string(f.index) + ":" + std::string(f.text()) : std::string("-"); };
  std::string s = std::to_string(c.remaining) + "/" + std::to_string(c.matched) + "/" + first(c.first);
  for (const WordCounts& w : c.words) {
    for (const std::uint64_t n : {w.matches, w.unique, w.leading}) {
      s += ' ';
      s += std::to_string(n);
    }
    s += ' ';
    s += first(w.first);
  }
  return s;
}

class BlockFilterTest : public vng_test::TempDirTest {
 protected:
  Reference InMemory(const std::string& file, const CompileOptions& compile) {
    Reference ref;
    PasswordList list;
    NgLog log;
    const LoadOutcome loaded = LoadPasswordFile(Write("pw.txt", file), list);
    EXPECT_EQ(loaded.result, LoadResult::kLoaded);
    ref.entries = list.entryCount();
    ref.cutAtLine = loaded.cutAtLine;
    ref.unread = loaded.unreadBytes;
    for (const std::string& text : kTexts) {
      std::uint32_t deleted = 0;
      PassCounter counter;
      FilterOptions options;
      options.compile = compile;
      options.observer = &counter;
      RunNgFilter(text, deleted, list, log, options);
      ref.deleted.push_back(deleted);
      ref.counts.push_back(Show(counter.counts()));
    }
    EXPECT_EQ(SaveEntries(Path("new.txt"), 0, list, Durability::kCacheOnly), SaveResult::kSaved);
    EXPECT_EQ(SaveEntries(Path("haz.txt"), 1, list, Durability::kCacheOnly), SaveResult::kSaved);
    ref.newPw = Read("new.txt");
    ref.hazure = Read("haz.txt");
    return ref;
  }

  // The file cut into blocks of at most `most` bytes, each filtered alone,
  // then joined in order.
  static Reference InBlocks(const std::string& file, const PassChain& chain, std::size_t most, unsigned threads) {
    Reference got;
    OutputJoin newJoin, hazJoin;
    BlockTotals totals(chain.size(), true);
    std::string_view rest = file;
    do {
      const std::size_t n = BlockCut(rest, most);
      const std::string_view block = rest.substr(0, n);
      rest.remove_prefix(n);
      if (totals.ended()) {
        totals.AddAfterEnd(block);
        continue;
      }
      BlockOptions options;
      options.end = rest.empty() ? BlockEnd::kInputEnd : BlockEnd::kMore;
      options.count = true;
      options.threads = threads;
      const BlockResult r = FilterBlock(chain, block, options);
      got.newPw += newJoin.Before(r.newPw, r.entries);
      got.newPw += r.newPw.bytes;
      got.hazure += hazJoin.Before(r.hazure, r.entries);
      got.hazure += r.hazure.bytes;
      totals.Add(r);
    } while (!rest.empty());
    got.entries = totals.entries();
    got.deleted = totals.deletedPerPass();
    for (const PassCounts& c : totals.counts()) got.counts.push_back(Show(c));
    got.cutAtLine = totals.cutAtLine();
    got.unread = totals.unreadBytes();
    return got;
  }

  static void ExpectSame(const Reference& got, const Reference& want) {
    EXPECT_EQ(got.newPw, want.newPw);
    EXPECT_EQ(got.hazure, want.hazure);
    EXPECT_EQ(got.entries, want.entries);
    EXPECT_EQ(got.deleted, want.deleted);
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_EQ(got.cutAtLine, want.cutAtLine);
    EXPECT_EQ(got.unread, want.unread);
  }
};

TEST_F(BlockFilterTest, BlocksCutAnywhereJoinToTheInMemorySave) {
  std::mt19937 random(2024);
  // Cuts of every width around a piece, a CR LF pair and a double-byte
  // character, then wider ones.
  std::vector<std::size_t> widths;
  for (std::size_t w = 16; w <= 48; ++w) widths.push_back(w);
  for (const std::size_t w : {61u, 64u, 100u, 255u, 1000u, 4096u}) widths.push_back(w);
  for (int round = 0; round < 40; ++round) {
    const std::string file = RandomFile(random, 1 + random() % 120);
    const bool lookAlike = round % 5 == 4;
    CompileOptions compile;
    compile.lookAlike = lookAlike;
    const Reference want = InMemory(file, compile);
    const PassChain chain(kTexts, compile);
    for (const std::size_t most : widths) {
      SCOPED_TRACE("round " + std::to_string(round) + ", blocks of " + std::to_string(most));
      ExpectSame(InBlocks(file, chain, most, 1), want);
      if (HasFailure()) return;
    }
  }
}

// One block far larger than a part is cut inside and its parts run at once;
// the files here also end in every way the save rules care about.
TEST_F(BlockFilterTest, ALargeBlockRunsInPartsOnManyThreads) {
  std::mt19937 random(99);
  const std::vector<std::string> tails = {"", "ABCDEFGHIJKLMNOPQRSTU", std::string("AB\0CD\r\n", 7), "\x1A" "ABC\r\n",
                                          "\x1A\r\n\x1A"};
  for (const std::string& tail : tails) {
    std::string file;
    while (file.size() < (std::size_t{3} << 20)) file += RandomFile(random, 1000) + "\r\n";
    // The random lines may hold a Ctrl-Z of their own: only the tail's counts here.
    for (char& c : file) {
      if (c == '\x1A') c = 'Z';
    }
    file += tail;
    SCOPED_TRACE(file.size());
    const Reference want = InMemory(file, {});
    const PassChain chain(kTexts, {});
    for (const unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(threads);
      ExpectSame(InBlocks(file, chain, file.size(), threads), want);
      ExpectSame(InBlocks(file, chain, 1 << 20, threads), want);
    }
  }
}

TEST(PassChainTest, RefusesTheFirstLongLineAndLogsEveryText) {
  const PassChain chain({"AB\r\n", "", "CD", "X\n0123456789ABCDEF\n", "0123456789ABCDEFG"}, {});
  ASSERT_TRUE(chain.refused().has_value());
  EXPECT_EQ(chain.refused()->pass, 3u);
  EXPECT_EQ(chain.refused()->line, 2u);
  const PassChain fine({"AB\r\n", "", "CD"}, {});
  EXPECT_FALSE(fine.refused().has_value());
  NgLog log;
  for (const char* t : {"AB\r\n", "", "CD"}) log.Append(t);
  EXPECT_EQ(fine.LogText(), log.text());
}

}  // namespace
}  // namespace vng
