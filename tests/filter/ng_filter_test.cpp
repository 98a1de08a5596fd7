/*
 * Runs NG texts over loaded password lists and checks what a run leaves behind: the flag of each
 * entry, the running deleted counter and the log. The fixture holds these three, so consecutive
 * runs within a test build on each other. Small hand-made lists pin down the rules for empty,
 * blank and overlong texts, and a list of 300000 random entries compares the threaded run with a
 * plain matcher. The last tests cover how the log joins texts and how it is saved to disk.
 */
#include "filter/ng_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filter/ng_word.h"
#include "filter/ng_words.h"
#include "list/test_hooks.h"
#include "list/text_file.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// Googletest builds a new fixture for each test, so every test starts with an unloaded list, an
// empty log and a counter of 0.
class NgFilterTest : public vng_test::TempDirTest {
 protected:
  // The write failure hook outlives the fixture, so it is cleared here too, in case a test stops
  // early on a failed ASSERT.
  void TearDown() override {
    test_hooks::FailWritesAfter(std::nullopt);
    TempDirTest::TearDown();
  }
  // A failed ASSERT returns from this helper only; the calling test runs on.
  void LoadLines(const std::vector<std::string>& lines, PasswordList& list) {
    std::string file;
    for (const std::string& l : lines) file += l + "\r\n";
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list).result, LoadResult::kLoaded);
  }
  // Reads one flag past the last entry, the marker's, so six passwords give seven characters.
  std::string Flags(const PasswordList& list) const {
    std::string out;
    for (std::uint32_t i = 0; i <= list.entryCount(); ++i) out.push_back(list.flag(i) ? '1' : '0');
    return out;
  }
  PasswordList list_;
  NgLog log_;
  std::uint32_t deleted_ = 0;
};

const std::vector<std::string> kPasswords = {
    "ABCDEFGHIJKLMN",  // 0: ABC at 0
    "XXXXXXXXXXXABC",  // 1: ABC at 11
    "QQQQQQQQQQQQQQ",  // 2: QQ
    "12345678901234",  // 3: nnnn
    "zzzzzzzzzzzzzz",  // 4: nothing
    "ABQQ1234zzzzzz",  // 5: ABC no, QQ yes, nnnn yes
};

// The plain run marks only entry 2, which holds SEX literally. The look-alike run then adds
// entries 0 and 1, with 5 read as S and 3 as E; entry 2 is already marked and not counted again.
TEST_F(NgFilterTest, LookAlikeModeReachesThePass) {
  LoadLines({"XX5EXXXXXXXXXX", "XXS3XXXXXXXXXX", "XXSEXXXXXXXXXX", "XXSAXXXXXXXXXX"}, list_);
  FilterOptions plain;
  EXPECT_EQ(RunNgFilter("SEX", deleted_, list_, log_, plain).newlyDeleted, 1u);
  FilterOptions lookAlike;
  lookAlike.compile.lookAlike = true;
  EXPECT_EQ(RunNgFilter("SEX", deleted_, list_, log_, lookAlike).newlyDeleted, 2u);
  EXPECT_EQ(Flags(list_), "11100");
}

TEST_F(NgFilterTest, MarksEveryRemainingEntryThatAnyWordMatchesOnce) {
  LoadLines(kPasswords, list_);
  deleted_ = 7;  // the counter only grows from where it stands
  const FilterOutcome got = RunNgFilter("ABC\r\nQQ\r\n\r\nnnnn", deleted_, list_, log_);
  EXPECT_EQ(got.result, FilterResult::kRan);
  EXPECT_EQ(got.newlyDeleted, 5u);
  EXPECT_EQ(deleted_, 12u);
  EXPECT_EQ(Flags(list_), "1111010");  // entry 5 matched twice, counted once; the marker stays 0
  // The text has no final line break, so the log adds CR LF; the blank line inside is kept.
  EXPECT_EQ(log_.text(), "ABC\r\nQQ\r\n\r\nnnnn\r\n");

  // The same words again: nothing new, but the text is logged again.
  const FilterOutcome again = RunNgFilter("ABC\r\nQQ\r\n\r\nnnnn", deleted_, list_, log_);
  EXPECT_EQ(again.newlyDeleted, 0u);
  EXPECT_EQ(deleted_, 12u);
  EXPECT_EQ(log_.text(), "ABC\r\nQQ\r\n\r\nnnnn\r\nABC\r\nQQ\r\n\r\nnnnn\r\n");

  // Another list: the counter goes on from its value.
  LoadLines({"ABCXXXXXXXXXXX", "YYYYYYYYYYYYYY"}, list_);
  // Loading starts the flags afresh, so "100" shows this run alone, while the counter goes from 12
  // to 13.
  RunNgFilter("3,X\n", deleted_, list_, log_);
  EXPECT_EQ(Flags(list_), "100");
  EXPECT_EQ(deleted_, 13u);
}

TEST_F(NgFilterTest, EmptyTextTouchesNothing) {
  LoadLines(kPasswords, list_);
  EXPECT_EQ(RunNgFilter("", deleted_, list_, log_).result, FilterResult::kSkipped);
  EXPECT_EQ(log_.text(), "");
  EXPECT_EQ(Flags(list_), "0000000");
  EXPECT_EQ(deleted_, 0u);
}

// Unlike the empty text, these run and are logged. Both end in a line feed, so the log adds
// nothing between them.
TEST_F(NgFilterTest, LineBreaksAloneAreLoggedAndMarkNothing) {
  LoadLines(kPasswords, list_);
  EXPECT_EQ(RunNgFilter("\r\n", deleted_, list_, log_).result, FilterResult::kRan);
  EXPECT_EQ(RunNgFilter("\n\r\n\n", deleted_, list_, log_).result, FilterResult::kRan);
  EXPECT_EQ(log_.text(), "\r\n\n\r\n\n");
  EXPECT_EQ(Flags(list_), "0000000");
  EXPECT_EQ(deleted_, 0u);
}

TEST_F(NgFilterTest, WithNoListTheTextIsStillLogged) {
  const FilterOutcome got = RunNgFilter(",", deleted_, list_, log_);
  EXPECT_EQ(got.result, FilterResult::kRan);
  EXPECT_EQ(got.newlyDeleted, 0u);
  EXPECT_EQ(deleted_, 0u);
  EXPECT_EQ(log_.text(), ",\r\n");
}

TEST_F(NgFilterTest, ALineOverFifteenBytesRefusesThePass) {
  LoadLines(kPasswords, list_);
  log_.Append("EARLIER\r\n");
  const FilterOutcome got =
      RunNgFilter("ABC\r\n\r\nABCDEFGHIJKLMNOP\r\nQQ", deleted_, list_, log_);
  EXPECT_EQ(got.result, FilterResult::kTooLong);
  EXPECT_EQ(got.tooLongLine, 3u);
  EXPECT_EQ(log_.text(), "EARLIER\r\n");
  EXPECT_EQ(Flags(list_), "0000000");
  EXPECT_EQ(deleted_, 0u);
}

// A list big enough to be split into many blocks; every thread count must
// mark exactly what the literal matcher says, entry by entry.
TEST_F(NgFilterTest, ThreadsGiveTheResultOfTheLiteralMatcher) {
  std::mt19937 rng(77);
  const char alphabet[] = "ABCEHIOUYZ0159!-.cnm\xBA\xC5\x82";
  std::string file;
  for (int i = 0; i < 300000; ++i) {
    // The modulus leaves out the literal's closing NUL.
    for (int k = 0; k < 14; ++k) file.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    file += "\r\n";
  }
  const auto path = Write("big.txt", file);
  const std::string ngText = "ar\r\n3,nn\r\nvvv\r\nA,s\r\n\xBA\xC5\r\nhhhhh\r\n-1,Z?Z\r\n";

  std::vector<NgWord> words;
  for (const NgWordLine& line : ParseNgWords(ngText)) words.push_back(ParseNgWord(line.text));
  ASSERT_EQ(LoadPasswordFile(path, list_).result, LoadResult::kLoaded);
  std::string expected;
  std::uint32_t expectedCount = 0;
  for (std::uint32_t i = 0; i < list_.entryCount(); ++i) {
    bool hit = false;
    // Once hit is true the other words are skipped, so an entry adds at most 1 to the count
    // however many words match it.
    for (const NgWord& w : words) hit = hit || NgWordMatches(list_.entry(i), w);
    expected.push_back(hit ? '1' : '0');
    expectedCount += hit;
  }
  expected.push_back('0');
  // The words must hit some entries and spare others, or equal flags would prove little.
  ASSERT_GT(expectedCount, 1000u);
  ASSERT_LT(expectedCount, 299000u);

  for (unsigned threads : {1u, 2u, 7u, 0u}) {
    SCOPED_TRACE(threads);
    // Each thread count needs a freshly loaded list, since entries marked by an earlier run would
    // not be counted again.
    PasswordList list;
    NgLog log;
    std::uint32_t deleted = 0;
    ASSERT_EQ(LoadPasswordFile(path, list).result, LoadResult::kLoaded);
    std::uint64_t lastDone = 0, lastTotal = 0;
    FilterOptions options;
    options.threads = threads;
    // The callback writes plain locals without a lock, so it relies on calls that do not overlap,
    // each reporting more than the one before.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_GT(done, lastDone);
      EXPECT_LE(done, total);
      lastDone = done;
      lastTotal = total;
    };
    const FilterOutcome got = RunNgFilter(ngText, deleted, list, log, options);
    EXPECT_EQ(got.newlyDeleted, expectedCount);
    EXPECT_EQ(deleted, expectedCount);
    EXPECT_EQ(Flags(list), expected);
    EXPECT_EQ(lastTotal, list.entryCount());
    EXPECT_EQ(lastDone, lastTotal);
  }
}

// A text that does not end in a line feed gets a full CR LF. For "AB\r" a line feed alone would
// turn the word's own CR into part of the line break, and reading back would give AB.
TEST(NgLogTest, AppliedTextsStayApart) {
  struct Case {
    std::vector<std::string> texts;
    std::string log;
  };
  const Case cases[] = {
      {{"ABC", "ABC"}, "ABC\r\nABC\r\n"},
      {{"A\r\n", "B\n", "C\r"}, "A\r\nB\nC\r\r\n"},
      {{"A\r\nB", "\r\n"}, "A\r\nB\r\n\r\n"},
      // A final lone CR is part of the last NG word, not a line break.
      {{"AB\r", "CD"}, "AB\r\r\nCD\r\n"},
      {{"\r", "\r"}, "\r\r\n\r\r\n"},
      {{"A\r\n\r", "B\r\n"}, "A\r\n\r\r\nB\r\n"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    NgLog log;
    std::vector<std::string> applied;
    for (const std::string& t : c.texts) {
      log.Append(t);
      for (const NgWordLine& line : ParseNgWords(t)) applied.push_back(line.text);
    }
    EXPECT_EQ(log.text(), c.log);
    // Read back as an NG text, the log gives the NG words that were applied.
    std::vector<std::string> fromLog;
    for (const NgWordLine& line : ParseNgWords(log.text())) fromLog.push_back(line.text);
    EXPECT_EQ(fromLog, applied);
  }
}

TEST_F(NgFilterTest, TheNgLogFileHasCrLfLineEnds) {
  log_.Append("ABC\r\nX\nY");
  log_.Append("Z\r");
  ASSERT_EQ(SaveNgLog(Path("nglog.txt"), log_), SaveResult::kSaved);
  // The lone line feed after X becomes CR LF, existing pairs are not doubled, and the CR that
  // belongs to Z stays.
  EXPECT_EQ(Read(Path("nglog.txt")), "ABC\r\nX\r\nY\r\nZ\r\r\n");

  NgLog empty;
  ASSERT_EQ(SaveNgLog(Path("empty.txt"), empty), SaveResult::kSaved);
  EXPECT_EQ(Read(Path("empty.txt")), "");
}

TEST_F(NgFilterTest, AFailedNgLogSaveKeepsTheOldFile) {
  log_.Append("ABC\r\nDEF");
  Write("nglog.txt", "OLD LOG\r\n");
  test_hooks::FailWritesAfter(4);
  EXPECT_EQ(SaveNgLog(Path("nglog.txt"), log_), SaveResult::kWriteFailed);
  // Cleared before the next save, which has to fail because its folder does not exist and not
  // because of the hook.
  test_hooks::FailWritesAfter(std::nullopt);
  EXPECT_EQ(Read(Path("nglog.txt")), "OLD LOG\r\n");
  // The listing also shows that the failed save left no partial file beside the old one.
  EXPECT_EQ(Listing(), std::vector<std::string>{"nglog.txt"});
  EXPECT_EQ(SaveNgLog(Path("no folder") / "nglog.txt", log_), SaveResult::kCreateFailed);
  EXPECT_EQ(Listing(), std::vector<std::string>{"nglog.txt"});
}

}  // namespace
}  // namespace vng
