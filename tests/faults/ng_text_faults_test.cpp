// An NG WORD text far beyond what anyone types: 100 000 NG words, over 1 MB.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filter/ng_filter.h"
#include "filter/ng_word.h"
#include "list/password_list.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// Runs the NG filter with a huge generated text against a list of 4200 entries. SetUp loads the
// list and builds the text line by line, keeping a parsed copy of each line in words_. One test
// compares the flags of a full run with a direct word-by-word match; the other checks that one bad
// line leaves list, log and count untouched. Both rely on the fixed entry order: random,
// unmatchable, planted.
class HugeNgTextTest : public vng_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::mt19937 rng(1222);
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string codes = "?acghnrsv";
    // A fixed seed and a plain remainder give the same data with every standard library;
    // std::uniform_int_distribution would not promise that.
    auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };

    // Random passwords, entries no NG word can match (a lowercase a is
    // accepted by no pattern byte), and entries planted for one word each.
    std::string file;
    for (int i = 0; i < 4000; ++i) {
      std::string pw;
      for (int k = 0; k < 14; ++k) pw += pick(upper);
      file += pw + "\r\n";
    }
    for (int i = 0; i < 100; ++i) file += "aaaaaaaaaaaaaa\r\n";
    for (int i = 0; i < 100; ++i) file += "PLANT" + std::to_string(100000000 + i) + "\r\n";
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list_).result, LoadResult::kLoaded);
    ASSERT_EQ(list_.entryCount(), 4200u);

    for (int w = 0; w < 100000; ++w) {
      std::string line;
      if (w % 1000 == 0) {
        // w = 1000 gives PLANT100000001, the text of entry 4101.
        line = "PLANT" + std::to_string(100000000 + w / 1000);
      } else {
        if (rng() % 5 == 0) line = std::string(1, "0123456789ABCDEF"[rng() % 16]) + ",";
        for (int k = 0; k < 9; ++k) line += rng() % 6 == 0 ? pick(codes) : pick(upper);
      }
      words_.push_back(ParseNgWord(line));
      text_ += line + (w % 7 == 0 ? "\n" : "\r\n");
    }
  }

  PasswordList list_;
  std::vector<NgWord> words_;
  std::string text_;
};

TEST_F(HugeNgTextTest, RunsAndAgreesWithTheReference) {
  // Even without prefixes the lines hold 899 100 + 1 400 bytes and their breaks 185 714, above the
  // 1 048 576 asked for.
  ASSERT_GE(text_.size(), std::size_t{1} << 20);
  NgLog log;
  std::uint32_t deleted = 5;
  const FilterOutcome got = RunNgFilter(text_, deleted, list_, log);
  ASSERT_EQ(got.result, FilterResult::kRan);
  EXPECT_EQ(log.text(), text_);

  std::uint32_t flagged = 0;
  for (std::uint32_t i = 0; i < list_.entryCount(); ++i) flagged += list_.flag(i);
  EXPECT_EQ(got.newlyDeleted, flagged);
  // The run adds to the count it is given, hence the start at 5.
  EXPECT_EQ(deleted, 5 + flagged);
  for (std::uint32_t i = 4000; i < 4100; ++i) EXPECT_EQ(list_.flag(i), 0) << list_.entry(i);
  for (std::uint32_t i = 4100; i < 4200; ++i) EXPECT_EQ(list_.flag(i), 1) << list_.entry(i);
  // A sample of the random entries through the literal matcher.
  for (std::uint32_t i = 0; i < 4000; i += 200) {
    bool any = false;
    for (const NgWord& w : words_) {
      if (NgWordMatches(list_.entry(i), w)) {
        any = true;
        break;
      }
    }
    EXPECT_EQ(list_.flag(i), any) << list_.entry(i);
  }
}

TEST_F(HugeNgTextTest, OneLongLineAtTheEndRefusesTheWholeText) {
  const std::string text = text_ + "\r\n" + "0123456789ABCDEF";
  NgLog log;
  std::uint32_t deleted = 5;
  const FilterOutcome got = RunNgFilter(text, deleted, list_, log);
  EXPECT_EQ(got.result, FilterResult::kTooLong);
  EXPECT_EQ(got.tooLongLine, 100002u);  // 100 000 words, an empty line, then the long one
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(deleted, 5u);
  // The planted words come before the long line, so a run that stopped there would have flagged
  // entries 4100 to 4199.
  for (std::uint32_t i = 0; i < list_.entryCount(); ++i) ASSERT_EQ(list_.flag(i), 0);
}

}  // namespace
}  // namespace vng
