// What the user typed, pasted or sees is never changed behind their back:
// NG text the code page cannot hold is refused, a box that is full says so,
// NG text of any length reaches the pass whole, the path box shows the
// file name.
#include <algorithm>

#include "tests/app/dialog_fixture.h"

namespace vng_test {
namespace {

using UserTextTest = DialogTest;

TEST_F(UserTextTest, NgTextWithACharacterTheCodePageCannotHoldIsRefused) {
  struct Case {
    const char* name;
    std::string text;     // as read from the box: '?' where the character was
    std::size_t at;       // byte offset of that '?'
    std::uint32_t line;   // counted as for the too-long message
  };
  const Case cases[] = {
      {"first line", "?\r\nPASS", 0, 1},
      {"third line, after an empty one", "PASS\r\n\r\nA?B", 9, 3},
      {"after a bare LF", "PASS\nAB?", 7, 2},
      {"a too-long line after it: the character is named", "AB?\r\n0123456789ABCDEF", 2, 1},
      {"a too-long line before it: so is the character", "0123456789ABCDEF\r\nAB?", 20, 2},
  };
  LoadPasswords(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.text[c.at], '?');
    window.messages.clear();
    window.waitBegins = window.waitEnds = 0;
    const std::string logBefore = vng::TheNgLog().text();
    const std::string viewBefore = View();
    window.TypeInexact(IDC_NGWORD, c.text, c.at);
    window.KeyDown(ui::keys::kF5);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"使えない文字を含むNGワードがあります（" + std::to_string(c.line) +
                                                    "行目）"}));
    // Nothing marked, nothing logged, nothing waited for.
    EXPECT_EQ(Deleted(), "0");
    EXPECT_EQ(View(), viewBefore);
    EXPECT_EQ(vng::TheNgLog().text(), logBefore);
    EXPECT_EQ(window.waitBegins, 0);
  }
}

TEST_F(UserTextTest, TheRefusalLastsUntilTheCharacterIsGone) {
  LoadBytes("ABCDEFGHIJKLMN\r\nPASS0000000001\r\n");
  // The log is process-wide: earlier tests of the same run may have grown it.
  const std::string logBefore = vng::TheNgLog().text();
  // A digit-eating '?' stands where the user's character was.
  window.TypeInexact(IDC_NGWORD, "AB?", 2);
  // A push keeps the box as it was; the add only appends to it.
  window.KeyDown(ui::keys::kPageDown);
  window.Select(IDC_PW_VIEW, 0, 3);
  window.Click(IDC_ADD_NG);
  ASSERT_EQ(window.Text(IDC_NGWORD), "AB?\r\nABC\r\n");
  window.Click(IDC_DELETE_PW);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"使えない文字を含むNGワードがあります（1行目）"}));
  EXPECT_EQ(Deleted(), "0");
  EXPECT_EQ(vng::TheNgLog().text(), logBefore);

  // Typed again without it: the pass runs on what the box reads.
  window.messages.clear();
  window.Type(IDC_NGWORD, "ABC\r\n");
  window.Click(IDC_DELETE_PW);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(Deleted(), "1");
  EXPECT_EQ(vng::TheNgLog().text(), logBefore + "ABC\r\n");
}

TEST_F(UserTextTest, TheNgBoxTakesAllTheTextItCanAndSaysWhenCut) {
  EXPECT_EQ(window.liftedLimits, (std::vector<ui::ControlId>{IDC_NGWORD}));
  // The limit is lifted at start, before the user can type.
  EXPECT_LT(std::find(window.events.begin(), window.events.end(), "LiftTextLimit IDC_NGWORD") - window.events.begin(),
            std::find(window.events.begin(), window.events.end(), "SetIcon big") - window.events.begin());
  window.CutText(IDC_NGWORD);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "NGワードの欄に入りきらない文字があったため、入力の一部が切り捨てられました"}));
  // Other boxes that fill up are not the NG text.
  window.messages.clear();
  window.CutText(IDC_PATH);
  EXPECT_TRUE(window.messages.empty());
}

// 10 000 five-letter words and a few class words: 1 MB and more of text,
// far past an edit's default limit, marks what the engine marks.
TEST_F(UserTextTest, AMegabyteOfPastedNgWordsReachesThePassWhole) {
  // Every third entry holds one of the words; entry 7 only the last one.
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    file += i % 3 == 0 ? "QA" : "QB";
    file += std::to_string(10000 + i).substr(1);
    file += "QQQQQQQQ\r\n";
  }
  std::string words;
  for (int i = 0; words.size() < (std::size_t{1} << 20); ++i) {
    words += 'A';
    words += std::to_string(10000 + i % 10000).substr(1);
    words += "\r\n";
  }
  words += "B0007";  // the last line, past the megabyte
  LoadBytes(file);
  const std::string logBefore = vng::TheNgLog().text();
  window.Type(IDC_NGWORD, words);
  ASSERT_EQ(dlg.m_strNgWords.size(), words.size());
  window.KeyDown(ui::keys::kF5);

  vng::PasswordList engineList;
  ASSERT_EQ(vng::LoadPasswordFile(Path("pw.txt"), engineList).result, vng::LoadResult::kLoaded);
  vng::NgLog engineLog;
  std::uint32_t engineDeleted = 0;
  ASSERT_EQ(vng::RunNgFilter(words, engineDeleted, engineList, engineLog).result, vng::FilterResult::kRan);
  EXPECT_EQ(engineDeleted, 1001u);
  EXPECT_EQ(Deleted(), std::to_string(engineDeleted));
  // Compared whole, not printed: a megabyte does not make a readable diff.
  EXPECT_TRUE(vng::TheNgLog().text() == logBefore + engineLog.text());
  for (std::uint32_t i = 0; i < engineList.entryCount(); ++i) {
    ASSERT_EQ(vng::ThePasswordList().flag(i), engineList.flag(i)) << "entry " << i;
  }
}

TEST_F(UserTextTest, ThePathBoxShowsTheEndOfThePathAfterALoad) {
  std::filesystem::create_directories(Path("a rather long folder name"));
  const std::filesystem::path list = Write("a rather long folder name/pw1000_lf.txt", PasswordFile(3));
  struct Case {
    const char* name;
    std::function<void()> load;
    bool shown;
  };
  const Case cases[] = {
      {"Load", [&] { window.fileAnswers = {list}; window.Click(IDC_LOAD); }, true},
      {"drop", [&] { window.Drop({list}); }, true},
      {"a read that fails", [&] { vng::test_hooks::FailReadsAfter(0); window.Drop({list}); }, true},
      {"a file that cannot be opened: the path is not shown yet", [&] { window.Drop({Path("missing.txt")}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.Type(IDC_PATH, "typed");
    window.events.clear();
    c.load();
    vng::test_hooks::FailReadsAfter(std::nullopt);
    const std::string end = std::to_string(window.Text(IDC_PATH).size());
    if (c.shown) {
      EXPECT_EQ(window.Text(IDC_PATH), window.PathToText(list));
      EXPECT_EQ(window.EventsStartingWith("SetSelection"),
                (std::vector<std::string>{"SetSelection IDC_PATH " + end + " " + end}));
    } else {
      EXPECT_EQ(window.Text(IDC_PATH), "typed");
      EXPECT_TRUE(window.EventsStartingWith("SetSelection").empty());
    }
  }
}

}  // namespace
}  // namespace vng_test
