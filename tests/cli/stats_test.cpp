// The batch command explaining itself: the per-word table of --stats, the
// warnings, --dry-run and --look-alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "filter/ng_word.h"
#include "filter/ng_words.h"
#include "tests/cli/batch_fixture.h"

namespace vng {
namespace {

// Forty entries, counts worked out by hand below:
//   0 ABCDEFGHIJKLMN   no pass matches it
//   1 SEX00000000000   pass 2: nnnn
//   2 XYZ11111111111   pass 1: XYZ
//   3 XYZ22222222222   pass 1: XYZ, XYZ2
//   4 HELLOWORLDABCD   pass 1: HELLO, WORLD
//   5..39 KEEP...      even ones hold ten digits (nnnn), odd ones two
std::string HandWorkedList() {
  std::string list =
      "ABCDEFGHIJKLMN\r\n"
      "SEX00000000000\r\n"
      "XYZ11111111111\r\n"
      "XYZ22222222222\r\n"
      "HELLOWORLDABCD\r\n";
  for (int i = 5; i < 40; ++i) {
    const std::string n = std::to_string(100 + i);
    list += i % 2 == 0 ? "KEEP0000000" + n : "KEEPABCDEFGH" + n.substr(1);
    list += "\r\n";
  }
  return list;
}

// Line 2 is empty: line numbers count it.
constexpr char kPass1[] = "XYZ\r\n\r\nZZZZ\r\nXYZ2\r\nHELLO\r\nWORLD\r\n";
constexpr char kPass2[] = "nnnn\nXYZ";

constexpr char kHandWorkedTable[] =
    "pass\tline\tngword\tmatches\tunique\tfirst\n"
    // XYZ: entries 2 and 3, only it matches 2. ZZZZ matches nothing.
    "1\t1\tXYZ\t2\t1\tXYZ11111111111\n"
    "1\t3\tZZZZ\t0\t0\t\n"
    // Entry 3 is XYZ's too, so XYZ2 has it with no one of its own.
    "1\t4\tXYZ2\t1\t0\tXYZ22222222222\n"
    // Both match entry 4, each counts it, neither alone.
    "1\t5\tHELLO\t1\t0\tHELLOWORLDABCD\n"
    "1\t6\tWORLD\t1\t0\tHELLOWORLDABCD\n"
    "1\ttotal\t\t3\t1\tXYZ11111111111\n"
    // 37 left: nnnn takes entry 1 and the 17 even KEEP entries; XYZ finds
    // its entries gone already.
    "2\t1\tnnnn\t18\t18\tSEX00000000000\n"
    "2\t2\tXYZ\t0\t0\t\n"
    "2\ttotal\t\t18\t18\tSEX00000000000\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) {
    lines.push_back(text.substr(from, lf - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

std::string WithCrLf(const std::string& lfText) {
  std::string s;
  for (const char c : lfText) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

class StatsTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Write("list.txt", HandWorkedList());
  }
};

TEST_F(StatsTest, HandWorkedCountsWarningsAndTheSameResultAsThePlainPass) {
  const std::vector<std::string> outputs = {"--new-pw", "@new.txt", "--hazure", "@haz.txt", "--nglog", "@log.txt"};
  std::vector<std::string> args = {"@list.txt", "-e", kPass1, "-e", kPass2, "--stats", "-"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  const Outcome r = RunWith(args);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, std::string(kHandWorkedTable) + "total 40\ndeleted 21\n");

  const std::vector<std::string> warnings = Lines(r.err);
  // XYZ takes 2 of 40, exactly 5 %: not more, so no warning.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "voridngword: warning: pass 1 (-e), line 4: NG word \"XYZ2\" adds nothing: every entry it "
                "matches is matched by an earlier word",
                "voridngword: warning: pass 1 (-e), line 6: NG word \"WORLD\" adds nothing: every entry it "
                "matches is matched by an earlier word",
                "voridngword: warning: pass 2 (-e), line 1: NG word \"nnnn\" alone deletes 18 of the 37 "
                "entries remaining (48.6 %)",
            }));

  // Counting changes nothing of what is deleted or written, and the plain
  // run neither counts nor warns.
  const std::string statsNew = Read("new.txt"), statsHaz = Read("haz.txt"), statsLog = Read("log.txt");
  std::vector<std::string> plainArgs = {"@list.txt", "-e", kPass1, "-e", kPass2};
  plainArgs.insert(plainArgs.end(), outputs.begin(), outputs.end());
  const Outcome plain = RunWith(plainArgs);
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out, "total 40\ndeleted 21\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(Read("new.txt"), statsNew);
  EXPECT_EQ(Read("haz.txt"), statsHaz);
  EXPECT_EQ(Read("log.txt"), statsLog);
  EXPECT_EQ(Lines(statsHaz).size(), 21u);
}

TEST_F(StatsTest, TableToAFileHasCrLfEndsAndComesAfterTheOtherOutputs) {
  const Outcome r = RunWith({"@list.txt", "-e", kPass1, "-e", kPass2, "--stats", "@stats.tsv", "--new-pw", "@new.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 40\ndeleted 21\n");
  EXPECT_EQ(Read("stats.tsv"), WithCrLf(kHandWorkedTable));
  EXPECT_TRUE(Exists("new.txt"));

  // The disk fills while the table is written: the old table stays.
  Write("stats.tsv", "OLD");
  test_hooks::FailWritesAfter(Read("new.txt").size() + 10);
  const Outcome full = RunWith({"@list.txt", "-e", kPass1, "-e", kPass2, "--stats", "@stats.tsv", "--new-pw", "@new.txt"});
  test_hooks::FailWritesAfter(std::nullopt);
  EXPECT_EQ(full.code, kExitOutput);
  EXPECT_NE(full.err.find("writing statistics file \"" + Path("stats.tsv").string() + "\" failed"), std::string::npos)
      << full.err;
  EXPECT_EQ(Read("stats.tsv"), "OLD");
}

TEST_F(StatsTest, WordsAndEntriesStayOneFieldEach) {
  // A tab, control bytes, DEL, a lone CR kept by text mode, a katakana byte
  // (0xB1) left as it is; the last line of the text keeps its CR.
  Write("odd.txt", "A\tB\x01" "C\x7F\xB1\r\nQ\rZ\r\nPLAIN\r\n");
  const Outcome r = RunWith({"@odd.txt", "-e", "\tB\x01\r\nC\x7F\xB1\nQ\r", "--stats", "-"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "pass\tline\tngword\tmatches\tunique\tfirst\n"
            "1\t1\t\\tB\\x01\t1\t0\tA\\tB\\x01C\\x7F\xB1\n"
            "1\t2\tC\\x7F\xB1\t1\t0\tA\\tB\\x01C\\x7F\xB1\n"
            "1\t3\tQ\\x0D\t1\t1\tQ\\x0DZ\n"
            "1\ttotal\t\t2\t1\tA\\tB\\x01C\\x7F\xB1\n"
            "total 3\ndeleted 2\n");
  EXPECT_NE(r.err.find("NG word \"\\tB\\x01\""), std::string::npos) << r.err;
}

TEST_F(StatsTest, EmptyTextAndEmptyListStillGiveATotalsRow) {
  Write("empty.txt", "");
  const Outcome r = RunWith({"@empty.txt", "-e", "ABC\r\nn", "-e", "", "--stats", "-"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "pass\tline\tngword\tmatches\tunique\tfirst\n"
            "1\t1\tABC\t0\t0\t\n"
            "1\t2\tn\t0\t0\t\n"
            "1\ttotal\t\t0\t0\t\n"
            "2\ttotal\t\t0\t0\t\n"
            "total 0\ndeleted 0\n");
  EXPECT_EQ(r.err, "");
}

// The counting walk splits the list over threads; its merged counts must be
// those of the literal matcher, word by word.
TEST_F(StatsTest, CountsOverManyThreadsEqualTheLiteralMatchersCounts) {
  std::mt19937 random(7);
  const std::string alphabet = "0123456789ABCDEFXYZ";
  std::string file;
  std::vector<std::string> entries;
  for (int i = 0; i < 70000; ++i) {  // enough for several blocks per thread
    std::string e;
    for (int c = 0; c < 14; ++c) e += alphabet[random() % alphabet.size()];
    entries.push_back(e);
    file += e + "\n";
  }
  Write("many.txt", file);
  const std::vector<std::string> words = {"AB", "ABC", "3,nn", "XYr", "hhhh", "AB", "Z0Z", "?", "0,X", "FFF"};
  std::string text;
  for (const std::string& w : words) text += w + "\n";

  std::string expected = "pass\tline\tngword\tmatches\tunique\tfirst\n";
  std::vector<NgWord> parsed;
  for (const std::string& w : words) parsed.push_back(ParseNgWord(w));
  std::vector<std::uint32_t> matches(words.size()), unique(words.size());
  std::vector<long> first(words.size(), -1);
  std::uint32_t matched = 0, uniqueTotal = 0;
  long firstAny = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::vector<std::size_t> hits;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (NgWordMatches(entries[i] + "\n", parsed[k])) hits.push_back(k);
    }
    if (hits.empty()) continue;
    ++matched;
    if (firstAny < 0) firstAny = static_cast<long>(i);
    for (std::size_t k : hits) {
      ++matches[k];
      if (first[k] < 0) first[k] = static_cast<long>(i);
    }
    if (hits.size() == 1) ++unique[hits[0]], ++uniqueTotal;
  }
  for (std::size_t k = 0; k < words.size(); ++k) {
    expected += "1\t" + std::to_string(k + 1) + "\t" + words[k] + "\t" + std::to_string(matches[k]) + "\t" +
                std::to_string(unique[k]) + "\t" + (first[k] < 0 ? "" : entries[first[k]]) + "\n";
  }
  expected += "1\ttotal\t\t" + std::to_string(matched) + "\t" + std::to_string(uniqueTotal) + "\t" +
              (firstAny < 0 ? "" : entries[firstAny]) + "\n";
  expected += "total 70000\ndeleted " + std::to_string(matched) + "\n";

  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    BatchSettings settings;
    settings.threads = threads;
    const Outcome r = RunWith({"@many.txt", "-e", text, "--stats", "-"}, settings);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(StatsTest, CountingAndMarkingShowAsOneProgressLineAndWarningsStartClean) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += (i % 3 == 0 ? "ZZZZ" : "ABCD") + std::to_string(1000000000 + i) + "\r\n";
  Write("big.txt", big);
  BatchSettings shown;
  shown.showProgress = true;
  shown.progressDelay = std::chrono::milliseconds(0);
  shown.threads = 1;  // every block reported from the calling thread
  const Outcome r = RunWith({"@big.txt", "-e", "ZZZZ", "--stats", "@s.tsv"}, shown);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 200000\ndeleted 66667\n");
  // Counting watches the one walk of the pass: its percentages only grow,
  // through the middle, up to 100.
  std::vector<int> percents;
  const std::string label = "voridngword: pass 1 ";
  for (std::size_t at = r.err.find(label); at != std::string::npos; at = r.err.find(label, at + 1)) {
    percents.push_back(std::stoi(r.err.substr(at + label.size())));
  }
  ASSERT_FALSE(percents.empty()) << r.err;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << r.err;
  EXPECT_EQ(percents.back(), 100);
  EXPECT_NE(std::find_if(percents.begin(), percents.end(), [](int p) { return p >= 40 && p <= 60; }),
            percents.end())
      << r.err;
  // The warning follows a cleared line, never the middle of one.
  const std::size_t warning = r.err.find("voridngword: warning: pass 1 (-e), line 1: NG word \"ZZZZ\" alone deletes 66667");
  ASSERT_NE(warning, std::string::npos) << r.err;
  EXPECT_EQ(r.err[warning - 1], '\r');
}

// ---- --dry-run -------------------------------------------------------------

TEST_F(StatsTest, DryRunWritesNoOutputEvenWhenNamed) {
  Write("new.txt", "OLD NEW");
  const auto before = Files();
  const Outcome r = RunWith({"@list.txt", "--dry-run", "-e", kPass1, "-e", kPass2, "--new-pw", "@new.txt",
                             "--hazure", "@haz.txt", "--nglog", "@log.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The counts come to standard output when no file is named for them.
  EXPECT_EQ(r.out, std::string(kHandWorkedTable) + "total 40\ndeleted 21\n");
  EXPECT_NE(r.err.find("warning: pass 2 (-e), line 1"), std::string::npos) << r.err;
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Read("new.txt"), "OLD NEW");

  // Naming a file for the table: that one is written, and only that one.
  const Outcome toFile = RunWith({"@list.txt", "-e", kPass1, "--hazure", "@haz.txt", "--stats", "@s.tsv", "--dry-run"});
  ASSERT_EQ(toFile.code, kExitOk) << toFile.err;
  EXPECT_EQ(toFile.out, "total 40\ndeleted 3\n");
  EXPECT_TRUE(Read("s.tsv").starts_with("pass\tline\tngword\tmatches\tunique\tfirst\r\n1\t1\tXYZ\t2\t1\t"));
  EXPECT_FALSE(Exists("haz.txt"));
}

TEST_F(StatsTest, DryRunStillChecksTheCommandAsARealRunWould) {
  const Outcome missingFolder = RunWith({"@list.txt", "--dry-run", "-e", "XYZ", "--new-pw", "@nofolder/new.txt"});
  EXPECT_EQ(missingFolder.code, kExitOutput);
  EXPECT_EQ(missingFolder.out, "");
  const Outcome tooLong = RunWith({"@list.txt", "--dry-run", "-e", "ABCDEFGHIJKLMNOP"});
  EXPECT_EQ(tooLong.code, kExitNgWord);
  EXPECT_EQ(tooLong.out, "");
}

// ---- options ---------------------------------------------------------------

TEST_F(StatsTest, StatsOptionIsCheckedLikeTheOutputs) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  Write("w.txt", "XYZ\r\n");
  const Case cases[] = {
      {{"--stats", "-", "--stats", "@s.tsv"}, kExitUsage, "--stats given twice"},
      {{"--stats", "@s.tsv", "--stats=-"}, kExitUsage, "--stats given twice"},
      {{"--stats"}, kExitUsage, "--stats needs a value"},
      {{"--dry-run=yes"}, kExitUsage, "--dry-run takes no value"},
      {{"--look-alike=1"}, kExitUsage, "--look-alike takes no value"},
      {{"--stats", "@list.txt"}, kExitUsage, "--stats \"" + Path("list.txt").string() + "\" is the password file"},
      {{"-w", "@w.txt", "--stats", "@w.txt"}, kExitUsage, "is the NG word file of -w"},
      {{"--new-pw", "@s.tsv", "--stats", "@s.tsv"}, kExitUsage, "--new-pw and --stats name the same file"},
      {{"--stats", "@nofolder/s.tsv"}, kExitOutput, "cannot create statistics file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "@list.txt");
    SCOPED_TRACE(c.message);
    const Outcome r = RunWith(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("s.tsv"));
  }
}

TEST_F(StatsTest, HelpShowsTheNewOptionsAndTheLookAlikeTable) {
  const Outcome r = RunWith({"--help"});
  ASSERT_EQ(r.code, kExitOk);
  for (const char* part : {"--stats FILE", "--dry-run", "--look-alike", "0 O   1 I L   2 Z   3 E   4 A   5 S   6 G   7 T   8 B",
                           "more\nthan 5 %"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

// ---- --look-alike ----------------------------------------------------------

TEST_F(StatsTest, LookAlikeReadsDigitsAndLettersThatLookTheSame) {
  Write("sex.txt",
        "SEX00000000000\r\n"
        "5EX00000000000\r\n"
        "S3X00000000000\r\n"
        "53X00000000000\r\n"
        "SEY00000000000\r\n"
        "5E500000000000\r\n");
  const Outcome plain = RunWith({"@sex.txt", "-e", "SEX", "--hazure", "@h0.txt"});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(Read("h0.txt"), "SEX00000000000\r\n");
  // The same with and without counting: the two ways a look-alike pass runs.
  const std::string deleted = "SEX00000000000\r\n5EX00000000000\r\nS3X00000000000\r\n53X00000000000\r\n";
  const Outcome looks = RunWith({"@sex.txt", "--look-alike", "-e", "SEX", "--hazure", "@h1.txt"});
  ASSERT_EQ(looks.code, kExitOk) << looks.err;
  EXPECT_EQ(looks.out, "total 6\ndeleted 4\n");
  EXPECT_EQ(Read("h1.txt"), deleted);
  const Outcome counted = RunWith({"@sex.txt", "-e", "SEX", "--stats", "-", "--hazure", "@h2.txt", "--look-alike"});
  ASSERT_EQ(counted.code, kExitOk) << counted.err;
  EXPECT_NE(counted.out.find("1\t1\tSEX\t4\t4\tSEX00000000000\n"), std::string::npos) << counted.out;
  EXPECT_EQ(Read("h2.txt"), deleted);
}

TEST_F(StatsTest, LookAlikePairsGoBothWaysAndLeaveClassCodesAlone) {
  struct Case {
    const char* word;
    const char* entry;
    bool deleted;
  };
  const Case cases[] = {
      {"0", "O", true},  {"O", "0", true},  {"1", "I", true},  {"1", "L", true},  {"I", "1", true},
      {"L", "1", true},  {"I", "L", false}, {"L", "I", false}, {"2", "Z", true},  {"Z", "2", true},
      {"3", "E", true},  {"4", "A", true},  {"A", "4", true},  {"5", "S", true},  {"6", "G", true},
      {"G", "6", true},  {"7", "T", true},  {"8", "B", true},  {"B", "8", true},  {"9", "G", false},
      {"0", "Q", false}, {"E", "E", true},
      // Class codes keep their meaning: a (uppercase) takes no digit; n no O.
      {"a", "4", false}, {"n", "O", false}, {"v", "0", false},
      // A lowercase o is a literal, not in the table.
      {"o", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " on " + c.entry);
    Write("one.txt", std::string(c.entry) + "\r\n");
    const Outcome r = RunWith({"@one.txt", "--look-alike", "-e", c.word});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, std::string("total 1\ndeleted ") + (c.deleted ? "1" : "0") + "\n");
  }
}

}  // namespace
}  // namespace vng
