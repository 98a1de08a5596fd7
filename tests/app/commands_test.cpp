// The Load, Drop, Delete and Save commands with their dialogs and messages.
#include <algorithm>
#include <functional>

#include "tests/app/dialog_fixture.h"
#include "ui/app.h"

namespace vng_test {
namespace {

using CommandTest = DialogTest;

// The button and the key must give the same result, so the load test runs its full set of checks
// once for each.
const Trigger kLoadTriggers[] = {
    {"Button", [](WindowDouble& w) { w.Click(IDC_LOAD); }},
    {"F1", [](WindowDouble& w) { w.KeyDown(ui::keys::kF1); }},
};

// The delete tests loop over these two in the same way; the key also leaves a DefaultPreTranslate
// event in the log, which the button does not.
const Trigger kDeleteTriggers[] = {
    {"Button", [](WindowDouble& w) { w.Click(IDC_DELETE_PW); }},
    {"F5", [](WindowDouble& w) { w.KeyDown(ui::keys::kF5); }},
};

TEST_F(CommandTest, LoadShowsTheFirstTenRowsAndTheCount) {
  for (const Trigger& trigger : kLoadTriggers) {
    SCOPED_TRACE(trigger.name);
    // The second round must not find the first round's list, or a trigger that loads nothing could
    // still pass.
    vng::ReleaseList();
    const auto path = Write("list.txt", PasswordFile(25));
    // One dialog uses up one answer. With no answer left the double behaves as if the user had
    // cancelled, which the cancel tests rely on.
    window.fileAnswers = {path};
    window.fileRequests.clear();
    window.messages.clear();
    window.waitBegins = window.waitEnds = 0;
    trigger.fire(window);

    ASSERT_EQ(window.fileRequests.size(), 1u);
    const ui::FileDialogRequest& request = window.fileRequests[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(Utf8(request.filterName), "ALL File(*.*)");
    EXPECT_EQ(Utf8(request.filterPattern), "*.*");
    EXPECT_TRUE(request.explorer);
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_FALSE(request.overwritePrompt);

    EXPECT_EQ(window.Text(IDC_PATH), window.PathToText(path));
    EXPECT_EQ(Total(), "25");
    EXPECT_EQ(Current(), "0");
    // The view holds ten rows, and the last one has no line feed when the list goes on below the
    // window.
    EXPECT_EQ(View(), WithoutLastLf(Rows(0, 10)));
    EXPECT_EQ(window.scrollBars[IDC_PW_SCROLL].minPos, 0);
    // The last position is the one that shows the final ten rows: 25 - 10 = 15.
    EXPECT_EQ(window.scrollBars[IDC_PW_SCROLL].maxPos, 15);
    EXPECT_EQ(Thumb(), 0);
    EXPECT_EQ(dlg.m_nTotal, 25u);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.waitBegins, 1);
    EXPECT_EQ(window.waitEnds, 1);
  }
}

TEST_F(CommandTest, CancelledLoadDoesNothing) {
  LoadPasswords(25);
  window.events.clear();
  window.Click(IDC_LOAD);
  // The log must hold the question and nothing else: no wait cursor, no message and no push to the
  // boxes.
  EXPECT_EQ(window.events, (EventLog{"AskFile open"}));
  EXPECT_EQ(vng::ThePasswordList().entryCount(), 25u);
}

TEST_F(CommandTest, FailedOpenKeepsTheListAndItsCounts) {
  const auto first = Write("first.txt", PasswordFile(25));
  window.fileAnswers = {first};
  window.Click(IDC_LOAD);
  // Moves to row 10 first, so that a failed load that wrongly reset the position would be noticed;
  // at row 0 it would look the same.
  window.KeyDown(ui::keys::kPageDown);
  const std::string viewBefore = View();
  window.fileAnswers = {Path("missing.txt")};
  window.Click(IDC_LOAD);

  EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"パスワードファイルを開けません")}));
  EXPECT_TRUE(vng::ThePasswordList().loaded());
  EXPECT_EQ(vng::ThePasswordList().entryCount(), 25u);
  EXPECT_EQ(Total(), "25");
  EXPECT_EQ(Current(), "10");
  EXPECT_EQ(View(), viewBefore);
  // The chosen path waits for the next push.
  EXPECT_EQ(window.Text(IDC_PATH), window.PathToText(first));
  // The member already has the new path while the box still shows the old one, because the failing
  // load returns without a push.
  EXPECT_EQ(dlg.m_strPath, window.PathToText(Path("missing.txt")));
  EXPECT_EQ(window.waitBegins, window.waitEnds);
}

// Once the old list is gone the window shows no rows of it: an empty PW
// box, the scroll bar at 0 with no range, row 0. TOTAL shows the count read
// where one was read (flags), else 0.
TEST_F(CommandTest, LoadsThatEndWithNoListShowNoRows) {
  const std::string four = PasswordFile(4);
  // Here fail arms one failure just before the load, and total is what the TOTAL box must show
  // afterwards.
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::u8string_view message;
    std::string total;
  };
  const Case cases[] = {
      {"the slot table", [] { vng::test_hooks::FailLoadAllocation(vng::test_hooks::LoadAllocation::kTable); },
       u8"メモリ確保に失敗しました", "0"},
      {"the flags", [] { vng::test_hooks::FailLoadAllocation(vng::test_hooks::LoadAllocation::kFlags); },
       u8"フラグ用メモリの確保に失敗", "4"},
      {"a read part way", [] { vng::test_hooks::FailReadsAfter(30); }, u8"パスワードファイルを読み込めませんでした", "0"},
      {"a read at once", [] { vng::test_hooks::FailReadsAfter(0); }, u8"パスワードファイルを読み込めませんでした", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadPasswords(25);
    // Leaves row 0 so that the reset of the row and of the scroll bar can be seen after the
    // failure.
    window.KeyDown(ui::keys::kPageDown);
    ASSERT_EQ(Current(), "10");
    window.messages.clear();
    window.events.clear();
    // Armed after LoadPasswords, which has to succeed, and before the click that has to fail.
    c.fail();
    window.fileAnswers = {Write("four.txt", four)};
    window.Click(IDC_LOAD);
    // Both hooks are cleared at once, because the reload at the end of this round and the first
    // load of the next one must succeed. TearDown does not clear the read hook, so it has to be
    // done here.
    vng::test_hooks::FailLoadAllocation(std::nullopt);
    vng::test_hooks::FailReadsAfter(std::nullopt);

    EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(c.message)}));
    EXPECT_FALSE(vng::ThePasswordList().loaded());
    EXPECT_EQ(Total(), c.total);
    EXPECT_EQ(View(), "");
    EXPECT_EQ(Current(), "0");
    EXPECT_EQ(Thumb(), 0);
    EXPECT_EQ(window.scrollBars[IDC_PW_SCROLL].maxPos, 0);
    EXPECT_EQ(window.Text(IDC_PATH), window.PathToText(Path("four.txt")));
    // The window is in its new state before the message is shown.
    const std::string shown = "ShowMessage " + Utf8(c.message);
    // IndexOf gives npos for an event that is not in the log, so a missing SetText fails this
    // comparison as well as a late one. The text after the control name is empty: the box was
    // cleared.
    EXPECT_LT(IndexOf(window.events, "SetText IDC_PW_VIEW "), IndexOf(window.events, shown));
    EXPECT_LT(IndexOf(window.events, "SetText IDC_TOTAL " + c.total), IndexOf(window.events, shown));
    EXPECT_EQ(window.waitBegins, window.waitEnds);

    // Nothing moves without a list, and the next load starts afresh.
    window.KeyDown(ui::keys::kPageDown);
    EXPECT_EQ(Current(), "0");
    window.fileAnswers = {Path("four.txt")};
    window.Click(IDC_LOAD);
    EXPECT_EQ(Total(), "4");
    // Four rows do not fill the window, so the end of the list is in view and is marked by a line
    // with a single asterisk.
    EXPECT_EQ(View(), WithoutLastLf(Rows(0, 4)) + "\n*");
  }
}

// A Ctrl-Z before more passwords: the list holds the text before it, and
// the user is told where it ended and how much was not read, once the
// window shows the list. Line breaks and Ctrl-Z alone after it are no news.
TEST_F(CommandTest, ACtrlZBeforeMorePasswordsIsReportedAfterTheLoad) {
  window.fileAnswers = {Write("cut.txt", PasswordFile(3) + "\x1A" + PasswordFile(2))};
  window.Click(IDC_LOAD);
  const std::string message = Utf8(u8"4行目のCtrl-Zでテキストが終わっています。その後の32バイトは読み込まれていません");
  EXPECT_EQ(Messages(), (std::vector<std::string>{message}));
  EXPECT_EQ(Total(), "3");
  EXPECT_EQ(View(), Rows(0, 3) + "*");
  EXPECT_LT(IndexOf(window.events, "SetText IDC_PW_VIEW " + View()), IndexOf(window.events, "ShowMessage " + message));
  EXPECT_EQ(window.waitBegins, window.waitEnds);

  window.messages.clear();
  // What follows the first Ctrl-Z here is CR LF, another Ctrl-Z and LF, with no password among it,
  // so no message is due.
  window.fileAnswers = {Write("tail.txt", PasswordFile(3) + "\x1A\r\n\x1A\n")};
  window.Click(IDC_LOAD);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(Total(), "3");
}

TEST_F(CommandTest, NextLoadStartsAtRowZeroAndDeletedCarriesOn) {
  LoadPasswords(25);
  // Marks one password and then pages down, so that the row, the mask and the deleted count all
  // differ from their starting values before the second load.
  window.Type(IDC_NGWORD, Password(3));
  window.KeyDown(ui::keys::kF5);
  window.KeyDown(ui::keys::kPageDown);
  ASSERT_EQ(Current(), "10");
  ASSERT_EQ(Deleted(), "1");

  // The new list has the same password in row 3, so a mark left over from the old list would show
  // up as a mask there. The deleted count belongs to the dialog and not to the list, so it stays
  // at 1.
  LoadBytes(PasswordFile(12), "twelve.txt");
  EXPECT_EQ(Current(), "0");
  EXPECT_EQ(Thumb(), 0);
  // Twelve rows less the ten in view leave two positions to scroll.
  EXPECT_EQ(window.scrollBars[IDC_PW_SCROLL].maxPos, 2);
  EXPECT_EQ(Total(), "12");
  EXPECT_EQ(Deleted(), "1");
  EXPECT_EQ(View(), WithoutLastLf(Rows(0, 10)));  // fresh flags: nothing masked
}

TEST_F(CommandTest, DropLoadsTheFirstFileOnly) {
  // The three files differ in length, so the total alone tells which of them was loaded.
  const auto a = Write("a.txt", PasswordFile(3));
  const auto b = Write("b.txt", PasswordFile(12));
  const auto c = Write("c.txt", PasswordFile(25));
  window.Drop({a, b, c});
  // A drop brings its own path and must not open the file dialog.
  EXPECT_TRUE(window.fileRequests.empty());
  EXPECT_EQ(window.Text(IDC_PATH), window.PathToText(a));
  EXPECT_EQ(Total(), "3");
  EXPECT_EQ(View(), Rows(0, 3) + "*");
  EXPECT_EQ(window.waitBegins, 1);
  EXPECT_EQ(window.waitEnds, 1);
}

TEST_F(CommandTest, DropOfAMissingFileReportsIt) {
  // The second file exists and could be loaded, but a failure of the first must not lead on to it.
  window.Drop({Path("gone.txt"), Write("there.txt", PasswordFile(3))});
  EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"パスワードファイルを開けません")}));
  EXPECT_FALSE(vng::ThePasswordList().loaded());
}

TEST_F(CommandTest, DeleteWithEmptyNgTextDoesNothingAtAll) {
  LoadPasswords(12);
  // The log is shared by the whole process and the fixture does not empty it, so a copy taken here
  // is compared after each trigger.
  const std::string log = vng::TheNgLog().text();
  for (const Trigger& trigger : kDeleteTriggers) {
    SCOPED_TRACE(trigger.name);
    window.events.clear();
    trigger.fire(window);
    // The key still goes on to the default pre-translation; nothing else happens.
    for (const std::string& e : window.events) EXPECT_EQ(e, "DefaultPreTranslate");
    EXPECT_EQ(window.waitBegins, 1);  // the load's only
    EXPECT_EQ(vng::TheNgLog().text(), log);
  }
}

TEST_F(CommandTest, DeleteMasksMatchedRowsAndCountsThem) {
  for (const Trigger& trigger : kDeleteTriggers) {
    SCOPED_TRACE(trigger.name);
    LoadPasswords(12);
    // The deleted count carries on from the first trigger's round to the second, so the checks
    // work from its value before the pass.
    const std::uint32_t before = dlg.m_nDeleted;
    // Password 3 is given twice but is one row of the list, so the pass adds 2 to the count and
    // not 3.
    const std::string ngText = Password(3) + "\r\n" + Password(5) + "\r\n" + Password(3);
    window.Type(IDC_NGWORD, ngText);
    const std::size_t logBefore = vng::TheNgLog().text().size();
    window.events.clear();
    trigger.fire(window);

    EXPECT_EQ(dlg.m_nDeleted, before + 2);
    EXPECT_EQ(Deleted(), std::to_string(before + 2));
    const std::string mask = "**************\n";
    // Masked rows keep their place: 3 rows, a mask, 1 row, a mask and 4 rows are still the ten
    // rows from 0 to 9.
    EXPECT_EQ(View(), WithoutLastLf(Rows(0, 3) + mask + Rows(4, 1) + mask + Rows(6, 4)));
    EXPECT_EQ(window.Text(IDC_NGWORD), ngText);
    // The search begins at the old end of the log; otherwise the same text logged in the first
    // round would satisfy the second.
    EXPECT_NE(vng::TheNgLog().text().find(ngText, logBefore), std::string::npos);
    // Push, refresh, and only then the cursor goes.
    const std::size_t begin = IndexOf(window.events, "BeginWait");
    const std::size_t pushed = IndexOf(window.events, "SetText IDC_DELETED " + std::to_string(before + 2));
    const std::size_t refreshed = IndexOf(window.events, "SetText IDC_PW_VIEW " + View());
    const std::size_t end = IndexOf(window.events, "EndWait");
    EXPECT_LT(begin, pushed);
    EXPECT_LT(pushed, refreshed);
    EXPECT_LT(refreshed, end);
    // A missing EndWait would give npos, which is larger than any position and would pass the
    // comparison above, so it is ruled out separately.
    EXPECT_NE(end, std::string::npos);
  }
}

TEST_F(CommandTest, SecondPassWithTheSameWordsMarksNothingButIsLogged) {
  LoadPasswords(12);
  // The pattern is PASS, nine zeros and one free digit. Of the twelve passwords 0 to 9 fit, while
  // 10 and 11 have a 1 in the place before last, so ten are marked.
  window.Type(IDC_NGWORD, "PASS000000000h");  // h: any hexadecimal digit
  window.KeyDown(ui::keys::kF5);
  ASSERT_EQ(Deleted(), "10");
  const std::size_t logBefore = vng::TheNgLog().text().size();
  window.KeyDown(ui::keys::kF5);
  // Rows that are already marked are not counted again, yet the words of the second pass still go
  // into the log.
  EXPECT_EQ(Deleted(), "10");
  EXPECT_GT(vng::TheNgLog().text().size(), logBefore);
  EXPECT_NE(vng::TheNgLog().text().find("PASS000000000h", logBefore), std::string::npos);
}

TEST_F(CommandTest, PassWithoutAListIsLoggedAndPushesOnly) {
  window.Type(IDC_NGWORD, "ABC\r\n");
  const std::size_t logBefore = vng::TheNgLog().text().size();
  window.events.clear();
  window.Click(IDC_DELETE_PW);
  // Everything after the old end of the log is compared, so the text must be added once, just as
  // typed, with nothing around it.
  EXPECT_EQ(vng::TheNgLog().text().substr(logBefore), "ABC\r\n");
  EXPECT_EQ(Deleted(), "0");
  // With no list there are no rows to refresh, so the PW box is left alone although the deleted
  // count is still pushed.
  EXPECT_TRUE(window.EventsStartingWith("SetText IDC_PW_VIEW").empty());
  EXPECT_EQ(window.EventsStartingWith("SetText IDC_DELETED"), (std::vector<std::string>{"SetText IDC_DELETED 0"}));
}

TEST_F(CommandTest, TooLongNgWordIsReportedWithItsLine) {
  LoadPasswords(12);
  window.Type(IDC_NGWORD, Password(1) + "\r\n\r\nABCDEFGHIJKLMNOP\r\n" + Password(2));
  const std::string log = vng::TheNgLog().text();
  const std::string view = View();
  window.events.clear();
  window.KeyDown(ui::keys::kF5);

  EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"15バイトを超えるNGワードがあります（3行目）")}));
  EXPECT_EQ(Deleted(), "0");
  EXPECT_EQ(View(), view);
  EXPECT_EQ(vng::TheNgLog().text(), log);
  EXPECT_TRUE(window.EventsStartingWith("SetText").empty());
  EXPECT_EQ(window.waitBegins, window.waitEnds);
}

// The NGLOG file as the log's save writes it: a bare LF becomes CR LF.
std::string LogFileBytes() {
  std::string bytes;
  const std::string& log = vng::TheNgLog().text();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // A CR is added where the LF has none before it, so "a\nb\r\n" becomes "a\r\nb\r\n" and
    // existing pairs are not doubled. The test for i == 0 comes first, because an LF at the very
    // start has no character before it to look at.
    if (log[i] == '\n' && (i == 0 || log[i - 1] != '\r')) bytes += '\r';
    bytes += log[i];
  }
  return bytes;
}

// The expected bytes come from a function, so they are worked out when the file is compared and
// not when the table is built; the log's text is then read in its current state.
struct SaveCase {
  const char* name;
  ui::ControlId button;
  std::function<std::string()> expected;
};

TEST_F(CommandTest, SavesWriteTheirFileToANewNameAndConfirm) {
  LoadPasswords(5);
  // Marks rows 1 and 3 of the five, which splits the list between two of the saves: NewPw gets the
  // unmarked 0, 2 and 4, Hazure the marked 1 and 3, both in list order.
  window.Type(IDC_NGWORD, Password(1) + "\r\n" + Password(3));
  window.KeyDown(ui::keys::kF5);
  ASSERT_EQ(Deleted(), "2");

  const SaveCase cases[] = {
      {"NewPw", IDC_SAVE_NEWPW, [] { return Password(0) + "\r\n" + Password(2) + "\r\n" + Password(4) + "\r\n"; }},
      {"Hazure", IDC_SAVE_HAZURE, [] { return Password(1) + "\r\n" + Password(3) + "\r\n"; }},
      {"NgLog", IDC_SAVE_NGLOG, LogFileBytes},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = Path(std::string("out-") + c.name + ".txt");
    // The name must be free beforehand, so that what is read back can come from this save alone.
    ASSERT_FALSE(std::filesystem::exists(target));
    window.fileAnswers = {target};
    window.fileRequests.clear();
    window.messages.clear();
    window.events.clear();
    window.Click(c.button);

    ASSERT_EQ(window.fileRequests.size(), 1u);
    const ui::FileDialogRequest& request = window.fileRequests[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(Utf8(request.filterName), "ALL File(*.*)");
    EXPECT_EQ(Utf8(request.filterPattern), "*.*");
    EXPECT_TRUE(request.explorer);
    // Unlike a load, a save may name a file that does not exist yet, and asks before it replaces
    // one that does.
    EXPECT_FALSE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_TRUE(request.overwritePrompt);

    EXPECT_EQ(Read(target), c.expected());
    EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"保存しました")}));
    // Confirmed, then pushed.
    EXPECT_LT(IndexOf(window.events, "ShowMessage 保存しました"), IndexOf(window.events, "SetText IDC_PATH "));
    // Five is the number of texts pushed at the start: path, NG words, current, total and deleted.
    // A sixth would mean that the PW box was refreshed too, which a save does not need.
    EXPECT_EQ(window.EventsStartingWith("SetText").size(), 5u);
  }
}

TEST_F(CommandTest, SaveFailuresAreReportedAndNothingIsPushed) {
  LoadPasswords(5);
  const struct {
    const char* name;
    ui::ControlId button;
  } buttons[] = {{"NewPw", IDC_SAVE_NEWPW}, {"Hazure", IDC_SAVE_HAZURE}, {"NgLog", IDC_SAVE_NGLOG}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    window.messages.clear();
    window.events.clear();
    // The folder does not exist, so the file cannot even be created, and the message differs from
    // that of a write that fails later.
    window.fileAnswers = {Path("no-such-folder") / "out.txt"};
    window.Click(b.button);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"ファイルを作成できませんでした")}));
    EXPECT_TRUE(window.EventsStartingWith("SetText").empty());
  }

  // A full disk: the old file stays as it was.
  window.Type(IDC_NGWORD, Password(1));
  window.KeyDown(ui::keys::kF5);
  const auto existing = Write("existing.txt", "old contents\r\n");
  // The limit of 3 is smaller than the shortest of the three outputs, so every save runs into it.
  // TearDown clears the hook again.
  vng::test_hooks::FailWritesAfter(3);
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    window.messages.clear();
    window.events.clear();
    window.fileAnswers = {existing};
    window.Click(b.button);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(u8"ファイルの書き込みに失敗しました")}));
    EXPECT_TRUE(window.EventsStartingWith("SetText").empty());
    // Checked after each button, so the old contents must outlive all three failed saves in turn.
    EXPECT_EQ(Read(existing), "old contents\r\n");
  }
}

TEST_F(CommandTest, CancelledSaveWritesNothingAndSaysNothing) {
  LoadPasswords(5);
  // No answer is waiting for the dialog, so each of the three saves is cancelled.
  for (ui::ControlId button : {IDC_SAVE_NEWPW, IDC_SAVE_HAZURE, IDC_SAVE_NGLOG}) {
    window.events.clear();
    window.Click(button);
    EXPECT_EQ(window.events, (EventLog{"AskFile save"}));
  }
  EXPECT_TRUE(window.messages.empty());
  // The one entry in the folder is the password file that LoadPasswords wrote; a second would be
  // an output left behind by a cancelled save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace vng_test
