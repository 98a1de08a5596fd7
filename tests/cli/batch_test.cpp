// The batch command driven through RunBatch: arguments, exit codes, messages
// and the files it writes, in a scratch folder of its own per test.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "list/text_file.h"
#include "tests/cli/batch_fixture.h"

#ifdef _WIN32
#include <clocale>

#include "cli/wide_args.h"
#endif

namespace vng {
namespace {

// ---- usage ---------------------------------------------------------------

struct UsageCase {
  const char* name;
  // Written in the fixture's notation: Arg() turns "@name" into a path in the scratch folder
  // before RunBatch sees it.
  std::vector<std::string> args;
  const char* message;  // part of what stderr must say
};
// Readable case names in the test list.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class BatchUsageTest : public BatchTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BatchUsageTest, RefusesWithExit2BeforeTouchingAnything) {
  // The cases need these two to exist: w.txt serves as the NG word file or a second password file,
  // old.txt as an output that is already there.
  Write("w.txt", "ZZZZ\r\n");
  Write("old.txt", "OLD");
  // The list of names shows a file that was created or removed; the reads at the end show one that
  // was overwritten, which the names alone would miss.
  const auto before = Files();
  const Outcome r = RunWith(GetParam().args);
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Read("pw.txt"), kPasswords);
  EXPECT_EQ(Read("w.txt"), "ZZZZ\r\n");
  EXPECT_EQ(Read("old.txt"), "OLD");
}

// Paths such as "@sub/../old.txt" spell a known file differently, so comparing the argument texts
// would not catch them. SameMissingOutputTwice does the same with a file that does not exist yet,
// where there is nothing on disk to compare. After "--" even "-e" is a file name, hence the
// complaint about a second password file.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUsageTest,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "no password file"},
        UsageCase{"OnlyOptions", {"-e", "ZZZZ", "--new-pw", "@new.txt"}, "no password file"},
        UsageCase{"TwoPasswordFiles", {"@pw.txt", "@w.txt"}, "more than one password file"},
        UsageCase{"UnknownShort", {"@pw.txt", "-x"}, "unknown option \"-x\""},
        UsageCase{"UnknownLong", {"@pw.txt", "--newpw", "@new.txt"}, "unknown option \"--newpw\""},
        UsageCase{"InlineWithoutText", {"@pw.txt", "-e"}, "-e needs a value"},
        UsageCase{"OutputWithoutName", {"@pw.txt", "--nglog"}, "--nglog needs a value"},
        UsageCase{"HelpWithValue", {"--help=yes"}, "--help takes no value"},
        UsageCase{"OutputTwice", {"@pw.txt", "--hazure", "@a.txt", "--hazure", "@b.txt"}, "--hazure given twice"},
        UsageCase{"SameOutputTwice", {"@pw.txt", "--new-pw", "@old.txt", "--nglog", "@sub/../old.txt"},
                  "--new-pw and --nglog name the same file"},
        UsageCase{"SameMissingOutputTwice", {"@pw.txt", "--new-pw", "@a.txt", "--hazure=@./a.txt"},
                  "name the same file"},
        UsageCase{"OutputIsPasswordFile", {"@pw.txt", "--hazure", "@sub/../pw.txt"}, "is the password file"},
        UsageCase{"OutputIsWordFile", {"@pw.txt", "-w", "@w.txt", "--nglog", "@w.txt"}, "is the NG word file"},
        UsageCase{"WordFileMissing", {"@pw.txt", "-w", "@none.txt"}, "cannot read NG word file"},
        UsageCase{"WordFileIsFolder", {"@pw.txt", "-w", "@sub"}, "it is a folder"},
        UsageCase{"AfterDoubleDashAllIsFile", {"@pw.txt", "--", "-e"}, "more than one password file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, AnotherNameOfThePasswordFileIsRefusedToo) {
  std::error_code ec;
  // A hard link is a second name for the same file, so tidying up the two paths cannot show that
  // they are equal; the file itself has to be compared. File systems without hard links skip the
  // test.
  fs::create_hard_link(dir_ / "pw.txt", dir_ / "link.txt", ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  const Outcome r = RunWith({"@pw.txt", "--new-pw", "@link.txt"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("is the password file"), std::string::npos) << r.err;
  EXPECT_EQ(Read("pw.txt"), kPasswords);
}

TEST_F(BatchTest, HelpPrintsUsageAndDoesNothingElse) {
  // The third list also asks for an output and ends with an unknown option: help still wins, with
  // exit code 0, nothing on standard error and no new.txt.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"@pw.txt", "--new-pw", "@new.txt", "--help", "--bogus"}}) {
    const Outcome r = RunWith(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_TRUE(r.out.starts_with("usage: voridngword PASSWORD_FILE")) << r.out;
    EXPECT_NE(r.out.find("new-pw, hazure, nglog"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(Exists("new.txt"));
}

TEST_F(BatchTest, ValuesAreTakenVerbatimEvenWhenTheyLookLikeOptions) {
  // "-1,ZZZZ" means no start column; "--help" is an NG word here, not the option.
  const Outcome r = RunWith({"-e", "-1,ZZZZ", "@pw.txt", "-e", "--help", "--nglog=@log.txt"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  // The one deletion is ZZZZ0000000000, taken by the first text; "--help" occurs in no password.
  // Both texts are logged all the same, each with a CR LF added because it has no line break of
  // its own.
  EXPECT_EQ(r.out, "total 5\ndeleted 1\n");
  EXPECT_EQ(Read("log.txt"), "-1,ZZZZ\r\n--help\r\n");
}

TEST_F(BatchTest, DoubleDashLetsThePasswordFileBeginWithADash) {
  const fs::path cwd = fs::current_path();
  // The "@" notation would give a path that begins with the folder, not with a dash, so the bare
  // name is used from inside the folder. The working directory belongs to the whole process and is
  // put back before the checks.
  fs::current_path(dir_);
  Write("-pw.txt", kPasswords);
  const Outcome r = RunWith({"-e", "ZZZZ", "--", "-pw.txt"});
  fs::current_path(cwd);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 5\ndeleted 1\n");
}

// ---- the passes ----------------------------------------------------------

TEST_F(BatchTest, PassesRunInOrderAndEachSeesOnlyWhatTheOneBeforeLeft) {
  // Pass 2 matches entry 2 again (deleted by pass 1) and entry 1: counted once
  // each; pass 3 finds nothing left to delete.
  const Outcome r = RunWith({"@pw.txt", "-e", "ZZZZ", "-e", "0000000000\r\nAAAA", "-e", "AAAA", "--new-pw",
                         "@new.txt", "--hazure", "@haz.txt", "--nglog", "@log.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 5\ndeleted 2\n");
  EXPECT_EQ(r.err, "");
  // List order, not the order of deletion.
  EXPECT_EQ(Read("haz.txt"), "AAAA1234567890\r\nZZZZ0000000000\r\n");
  EXPECT_EQ(Read("new.txt"), "ABCDEFGHIJKLMN\r\nabcdefghijklmn\r\n12345678901234\r\n");
  // Every applied text in pass order, kept apart by CR LF.
  EXPECT_EQ(Read("log.txt"), "ZZZZ\r\n0000000000\r\nAAAA\r\nAAAA\r\n");
}

TEST_F(BatchTest, WordFileWithCrLfEqualsTheSameBytesInline) {
  // Columns count from 0: DEF begins at column 3 of ABCDEFGHIJKLMN, so "4,DEF" misses it and that
  // entry is the one left over. The empty line matches nothing, or no entry would be left. The
  // last word is split into two literals because \x takes every hex digit that follows and would
  // swallow the "d".
  const std::string words = "4,DEF\r\n\r\nnnnn\r\n\xba" "d\r\n";
  Write("w.txt", words);
  const Outcome fromFile =
      RunWith({"@pw.txt", "-w", "@w.txt", "--new-pw", "@n1", "--hazure", "@h1", "--nglog", "@l1"});
  const Outcome inlined =
      RunWith({"@pw.txt", "-e", words, "--new-pw", "@n2", "--hazure", "@h2", "--nglog", "@l2"});
  ASSERT_EQ(fromFile.code, kExitOk) << fromFile.err;
  ASSERT_EQ(inlined.code, kExitOk) << inlined.err;
  EXPECT_EQ(fromFile.out, "total 5\ndeleted 4\n");
  EXPECT_EQ(inlined.out, fromFile.out);
  EXPECT_EQ(Read("n1"), "ABCDEFGHIJKLMN\r\n");
  EXPECT_EQ(Read("n2"), Read("n1"));
  EXPECT_EQ(Read("h2"), Read("h1"));
  // The text ends with a line break, so it is logged as it is: CR LF, not CR CR LF.
  EXPECT_EQ(Read("l1"), words);
  EXPECT_EQ(Read("l2"), words);
}

TEST_F(BatchTest, OutputsPartitionTheInputWithCrLfEnds) {
  // LF-only input: every CR in the outputs comes from the save.
  Write("lf.txt", "PASSWORD000001\nNGWORD00000002\nPASSWORD000003\nNGWORD00000004\n");
  // The word is tied to column 0, where entries 1 and 3 have it, counting from 0. Every input line
  // must turn up in exactly one of the two outputs, in its old order.
  const Outcome r = RunWith({"@lf.txt", "-e", "0,NGWORD", "--new-pw", "@new.txt", "--hazure", "@haz.txt",
                         "--nglog", "@log.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 4\ndeleted 2\n");
  EXPECT_EQ(Read("new.txt"), "PASSWORD000001\r\nPASSWORD000003\r\n");
  EXPECT_EQ(Read("haz.txt"), "NGWORD00000002\r\nNGWORD00000004\r\n");
  EXPECT_EQ(Read("log.txt"), "0,NGWORD\r\n");
}

TEST_F(BatchTest, EmptyTextIsNoPassAndNoPassesStillWriteTheFiles) {
  // An empty text differs from a text that matches nothing: it is not logged at all, so the log is
  // empty and does not hold a lone CR LF. The HAZURE file is created even though it has no
  // entries.
  const Outcome r = RunWith({"@pw.txt", "-e", "", "--new-pw", "@new.txt", "--hazure", "@haz.txt", "--nglog", "@log.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 5\ndeleted 0\n");
  EXPECT_EQ(Read("new.txt"), kPasswords);
  EXPECT_TRUE(Exists("haz.txt"));
  EXPECT_EQ(Read("haz.txt"), "");
  EXPECT_EQ(Read("log.txt"), "");
}

// A Ctrl-Z before more passwords is told on standard error; the run goes on
// with the text before it and exits as usual.
TEST_F(BatchTest, ACtrlZBeforeMorePasswordsIsToldAndTheRunGoesOn) {
  // The third password is behind the Ctrl-Z, so the total is 2. The 16 bytes in the warning are
  // its 14 characters and the CR LF.
  Write("cut.txt", std::string("PASSWORD000001\r\nNGWORD00000002\r\n\x1A") + "PASSWORD000003\r\n");
  const Outcome r = RunWith({"@cut.txt", "-e", "0,NGWORD", "--new-pw", "@new.txt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "total 2\ndeleted 1\n");
  EXPECT_EQ(r.err, "voridngword: warning: password file \"" + Path("cut.txt").string() +
                       "\": a Ctrl-Z on line 3 ends the text; the 16 bytes after it were not read\n");
  EXPECT_EQ(Read("new.txt"), "PASSWORD000001\r\n");

  // Behind the first Ctrl-Z there is just a line break and another Ctrl-Z, no password lost, so no
  // warning is due.
  Write("tail.txt", std::string("PASSWORD000001\r\n\x1A\r\n\x1A"));
  const Outcome quiet = RunWith({"@tail.txt", "-e", "0,NGWORD"});
  EXPECT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.err, "");
}

// ---- failures ------------------------------------------------------------

TEST_F(BatchTest, UnreadablePasswordFileExits3WithItsOwnWording) {
  struct Case {
    const char* file;
    // The allocation made to fail, or nullopt where the file name alone causes the failure.
    std::optional<test_hooks::LoadAllocation> failing;
    std::vector<std::string> message;
  };
  // The last two rows differ in how far the load gets: without the table nothing is held, while
  // the flags fail after all 5 entries were read, and the message says so. The exit code is the
  // same for all four.
  const Case cases[] = {
      {"none.txt", std::nullopt, {"cannot open password file", "none.txt", "no such file"}},
      {"sub", std::nullopt, {"cannot open password file", "sub", "it is a folder"}},
      {"pw.txt", test_hooks::LoadAllocation::kTable, {"not enough memory to hold password file", "pw.txt"}},
      {"pw.txt", test_hooks::LoadAllocation::kFlags, {"read 5 entries", "pw.txt", "deleted flags"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.front());
    test_hooks::FailLoadAllocation(c.failing);
    const Outcome r = RunWith({std::string("@").append(c.file), "-e", "ZZZZ", "--new-pw", "@new.txt"});
    test_hooks::FailLoadAllocation(std::nullopt);
    EXPECT_EQ(r.code, kExitPasswordFile);
    for (const std::string& part : c.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("new.txt"));
  }
}

TEST_F(BatchTest, TooLongWordNamesItsPassAndLineAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> message;
  };
  // Line 3 of the file: the empty line 2 counts.
  Write("w.txt", "AB\r\n\r\nABCDEFGHIJKLMNOP\r\n");
  const Case cases[] = {
      {{"-e", "ZZZZ", "-w", "@w.txt"},
       {"pass 2 (-w " + Path("w.txt").string() + "), line 3", "\"ABCDEFGHIJKLMNOP\" has 16 bytes", "at most 15"}},
      // Control bytes are shown as in the warnings and the table: a tab as \t.
      {{"-e", "ZZZZ\n\n\n\t234567890ABCDEF\r"}, {"pass 1 (-e), line 4", "\"\\t234567890ABCDEF\\x0D\""}},
  };
  Write("new.txt", "OLD");
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The password file goes first and does not count as a pass, so the pass numbers in the
    // messages count just -e and -w.
    args.insert(args.begin(), "@pw.txt");
    args.insert(args.end(), {"--new-pw", "@new.txt", "--nglog", "@log.txt"});
    const Outcome r = RunWith(args);
    EXPECT_EQ(r.code, kExitNgWord);
    for (const std::string& part : c.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read("new.txt"), "OLD");
    EXPECT_FALSE(Exists("log.txt"));
  }
  // Fifteen bytes is still an NG word.
  EXPECT_EQ(RunWith({"@pw.txt", "-e", "ZZZZ0000000000\n"}).code, kExitOk);
  // Fifteen bytes are more than the 14 of any password here, so this word can match none of them,
  // yet it is accepted: the limit looks at the length alone.
  EXPECT_EQ(RunWith({"@pw.txt", "-e", "ZZZZ00000000000"}).code, kExitOk);
}

TEST_F(BatchTest, OutputIntoMissingFolderExits5BeforeAnythingIsWritten) {
  // The NEW-PW name is good and comes first, so new.txt would exist if the folders were checked
  // one file at a time while saving. Standard output is empty too: the run stops before the
  // totals.
  const Outcome r = RunWith({"@pw.txt", "-e", "ZZZZ", "--new-pw", "@new.txt", "--hazure", "@nofolder/haz.txt"});
  EXPECT_EQ(r.code, kExitOutput);
  EXPECT_NE(
      r.err.find("cannot create HAZURE file \"" + Path("nofolder/haz.txt").string() + "\": its folder does not exist"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists("new.txt"));

  const Outcome folder = RunWith({"@pw.txt", "--nglog", "@sub"});
  EXPECT_EQ(folder.code, kExitOutput);
  EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
}

TEST_F(BatchTest, OutputThatCannotBeCreatedStopsTheRest) {
  // Its folder exists, but no file of such a name can be made.
  const std::string tooLong = std::string(300, 'n') + ".txt";
  // This file is good and comes after the failing one; its old text must survive because the run
  // stops at the first output it cannot create.
  Write("haz.txt", "OLD");
  const Outcome r = RunWith({"@pw.txt", "-e", "ZZZZ", "--new-pw", "@" + tooLong, "--hazure", "@haz.txt"});
  EXPECT_EQ(r.code, kExitOutput);
  EXPECT_NE(r.err.find("cannot create NEW-PW file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not written: HAZURE file"), std::string::npos) << r.err;
  // Unlike a missing folder, this failure shows up when the file is created, after the passes, so
  // the totals are already printed.
  EXPECT_EQ(r.out, "total 5\ndeleted 1\n");
  EXPECT_EQ(Read("haz.txt"), "OLD");
}

TEST_F(BatchTest, WriteFailureIsWordedApartAndLeavesTheOldFile) {
  Write("new.txt", "OLD NEW");
  Write("haz.txt", "OLD HAZURE");
  // NEW-PW needs 48 bytes; the disk fills during HAZURE.
  test_hooks::FailWritesAfter(50);
  // Both words are in one pass and take two entries, so HAZURE needs 2 x 16 = 32 bytes, of which
  // 50 - 48 = 2 can still be written. NEW-PW is complete by then and keeps its new contents.
  const Outcome r = RunWith(
      {"@pw.txt", "-e", "ZZZZ\nAAAA", "--new-pw", "@new.txt", "--hazure", "@haz.txt", "--nglog", "@log.txt"});
  test_hooks::FailWritesAfter(std::nullopt);
  EXPECT_EQ(r.code, kExitOutput);
  EXPECT_NE(r.err.find("writing HAZURE file \"" + Path("haz.txt").string() + "\" failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not written: NGLOG file"), std::string::npos) << r.err;
  EXPECT_EQ(Read("new.txt"), "ABCDEFGHIJKLMN\r\nabcdefghijklmn\r\n12345678901234\r\n");
  EXPECT_EQ(Read("haz.txt"), "OLD HAZURE");
  EXPECT_FALSE(Exists("log.txt"));
  // The exact list of names also proves that the broken-off save left no partial file in the
  // folder.
  EXPECT_EQ(Files(), (std::vector<std::string>{"haz.txt", "new.txt", "pw.txt", "sub"}));
}

// ---- progress ------------------------------------------------------------

TEST_F(BatchTest, ProgressOnlyWhenAskedAndTheLineIsClearedAfter) {
  std::string big;
  // Adding i to 1000000000 keeps the number at ten digits, so every line is a password of 14
  // characters.
  for (int i = 0; i < 200000; ++i) big += (i % 7 == 0 ? "ZZZZ" : "ABCD") + std::to_string(1000000000 + i) + "\r\n";
  Write("big.txt", big);
  BatchSettings shown;
  shown.showProgress = true;
  // Without a delay the progress line appears at once, however quickly the run ends.
  shown.progressDelay = std::chrono::milliseconds(0);
  shown.threads = 1;  // the pass reports from the calling thread, which then does every block
  const Outcome withProgress = RunWith({"@big.txt", "-e", "ZZZZ"}, shown);
  ASSERT_EQ(withProgress.code, kExitOk) << withProgress.err;
  EXPECT_NE(withProgress.err.find("voridngword: loading "), std::string::npos);
  EXPECT_NE(withProgress.err.find("voridngword: pass 1 "), std::string::npos);
  EXPECT_NE(withProgress.err.find("%"), std::string::npos);
  // The last byte is a CR, so the cursor stands at the start of the line again and later output
  // does not follow the old progress text.
  EXPECT_TRUE(withProgress.err.ends_with("\r")) << withProgress.err;

  // Everything but showProgress stays the same, delay 0 included, so the silence below comes from
  // that switch alone.
  BatchSettings redirected = shown;
  redirected.showProgress = false;
  const Outcome quiet = RunWith({"@big.txt", "-e", "ZZZZ"}, redirected);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, withProgress.out);
  // Numbers 0, 7, 14 and so on up to 199997 begin with ZZZZ: 199997 / 7 + 1 = 28572.
  EXPECT_EQ(quiet.out, "total 200000\ndeleted 28572\n");
}

// ---- a list of many blocks ---------------------------------------------

// NEW-PW and HAZURE are saved beside the last pass, chunk by chunk as its
// blocks finish on several threads: the files must still be exactly the
// entries each pass left or took, in order.
TEST_F(BatchTest, ASaveBesideTheLastPassWritesTheFinalFlags) {
  std::string big, kept, taken;
  for (int i = 0; i < 300000; ++i) {
    const std::string digits = std::to_string(1000000000 + i);
    // Multiples of 7 go to the first pass and the remaining multiples of 11 to the second; a
    // multiple of both, such as 77, gets ZZZZ and counts once. That makes 42858 + 27273 - 3897 =
    // 66234 entries taken.
    const std::string line = (i % 7 == 0 ? "ZZZZ" : i % 11 == 0 ? "ABQQ" : "ABCD") + digits;
    // Every third line ends in a bare LF, while the expected files have CR LF throughout, so the
    // save must write its own line ends.
    big += line + (i % 3 == 0 ? "\n" : "\r\n");
    (i % 7 == 0 || i % 11 == 0 ? taken : kept) += line + "\r\n";
  }
  Write("big.txt", big);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Both files are reset for each thread count; otherwise the second round could pass on what
    // the first one wrote.
    Write("new.txt", "OLD");
    Write("haz.txt", "OLD");
    BatchSettings settings;
    settings.threads = threads;
    const Outcome r = RunWith({"@big.txt", "-e", "ZZZZ", "-e", "QQ", "--new-pw", "@new.txt", "--hazure", "@haz.txt"}, settings);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "total 300000\ndeleted " + std::to_string(std::count(taken.begin(), taken.end(), '\n')) + "\n");
    // Compared as a bool, so that a failure does not print megabytes of passwords.
    EXPECT_TRUE(Read("new.txt") == kept) << "NEW-PW differs";
    EXPECT_TRUE(Read("haz.txt") == taken) << "HAZURE differs";
  }
}

#ifdef _WIN32
// ---- Windows: the wide command line --------------------------------------

TEST_F(BatchTest, OutputNamesDifferingInCaseAreOneFile) {
  // Neither file exists yet, so the clash has to be found from the names, by the rule that Windows
  // file names ignore case.
  const Outcome r = RunWith({"@pw.txt", "--new-pw", "@Out.txt", "--hazure", "@oUT.TXT"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists("Out.txt"));
}

TEST_F(BatchTest, WideArgumentsOpenNamesOutsideTheCodePage) {
  const char* locale = std::setlocale(LC_ALL, "");
  ASSERT_NE(locale, nullptr);
  // Hangul has no form in the Japanese code page, nor in the Western ones.
  const fs::path pw = dir_ / fs::path(L"\uD55C\uAE00.txt");
  const fs::path out = dir_ / fs::path(L"\uD55C_new.txt");
  std::ofstream(pw, std::ios::binary) << kPasswords;

  // Built by hand and not through RunWith, whose arguments are narrow strings and could not carry
  // the Hangul names.
  std::vector<BatchArg> args = {ArgFromWide(pw.native()), ArgFromWide(L"-e"), ArgFromWide(L"ZZZZ"),
                                ArgFromWide(L"--new-pw"), ArgFromWide(out.native())};
  // The narrow text of this argument is not faithful to the name, yet the run below finds the
  // file, so file names must be taken from the wide form.
  EXPECT_FALSE(args[0].textExact);
  std::ostringstream o, e;
  EXPECT_EQ(RunBatch(args, o, e), kExitOk) << e.str();
  EXPECT_EQ(o.str(), "total 5\ndeleted 1\n");
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "ABCDEFGHIJKLMN\r\nAAAA1234567890\r\nabcdefghijklmn\r\n12345678901234\r\n");

  // An -e text must convert exactly, or it would match something else.
  args = {ArgFromWide(pw.native()), ArgFromWide(L"-e"), ArgFromWide(L"\uD55C")};
  std::ostringstream o2, e2;
  EXPECT_EQ(RunBatch(args, o2, e2), kExitUsage);
  EXPECT_NE(e2.str().find("outside the system code page"), std::string::npos) << e2.str();

  // The expected byte holds for code page 932 alone, so other systems skip this part.
  if (std::string_view(locale).ends_with(".932")) {
    // Half-width katakana ko is the one byte 0xBA in code page 932.
    const BatchArg ko = ArgFromWide(L"\uFF7A0");
    EXPECT_TRUE(ko.textExact);
    EXPECT_EQ(ko.text, "\xba" "0");
  }
  // The locale is process-wide; "C" is what a program starts with, so later tests are not
  // affected.
  std::setlocale(LC_ALL, "C");
}
#endif

}  // namespace
}  // namespace vng
