// The commands of the program's dialog under Wine: Load through the real
// open dialog, dropped files, the deletion pass, the three saves through
// the real save dialogs with their overwrite prompt, and the message boxes
// read back from the real boxes.
#include <algorithm>
#include <memory>

#include "filter/ng_filter.h"
#include "fixture.h"

namespace vng_test {
namespace {

using Trigger = std::function<void(CVoridNGwordGUIDlg&)>;

// The key is posted to the control that has just been given the focus, so it is taken from the
// queue by the dialog's own modal loop. The step that runs a trigger returns before the command
// starts.
const Trigger kF1OnLoadButton = [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_LOAD), VK_F1); };
const Trigger kF1InNgWordBox = [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_NGWORD), VK_F1); };

// Returns a trigger that keeps its own copy of id, because it is called after this function has
// returned. BM_CLICK is posted, not sent: a sent click would return only once the command had
// ended, and a command that opens a modal box would hold the step up until that box closed.
Trigger Click(int id) {
  return [id](CVoridNGwordGUIDlg& d) { PostMessageW(GetDlgItem(DialogHwnd(d), id), BM_CLICK, 0, 0); };
}

// One asterisk for each of the 14 characters of a row that Row() makes, so a masked row keeps its
// length.
const std::wstring kMask = L"**************";

// The message boxes among the boxes seen (those with the program's caption).
std::vector<std::wstring> Messages(const std::vector<Box>& boxes) {
  std::vector<std::wstring> texts;
  for (const Box& b : boxes) {
    // File dialogs and the overwrite prompt carry other captions and drop out here. Tests that
    // must account for those boxes check the size of the whole list as well.
    if (b.caption == ModuleStem()) texts.push_back(b.text);
  }
  return texts;
}

// The expected messages are written as UTF-8 literals, while the boxes are read back as wide text,
// so the expectations are converted before the two lists are compared.
std::vector<std::wstring> Widened(const std::vector<std::u8string>& texts) {
  std::vector<std::wstring> wide;
  for (const auto& t : texts) wide.push_back(Widen(t));
  return wide;
}

TEST_F(WineCommands, LoadGoesThroughTheRealOpenDialog) {
  // Loaded first in each case. Its 12 rows start at 500, so a total of 12 with row 500 on top
  // proves that a cancelled or failed load left the old list in place.
  const std::filesystem::path before = WriteList(L"before.txt", 12, 500);
  // The katakana in the name takes a path outside ASCII through the dialog, the load and the path
  // shown.
  const std::filesystem::path list = WriteList(L"list \x30C6\x30B9\x30C8.txt", 25);
  const std::filesystem::path locked = WriteList(L"locked.txt", 3, 900);
  struct Case {
    const char* name;
    Trigger trigger;
    std::filesystem::path choose;  // empty: cancel the dialog
    bool lockChosen;               // held open without sharing while the load runs
    std::wstring total;
    int firstRow;
    std::filesystem::path pathShown;
    // The program's own boxes expected after the file dialog. Their number also sets how many OK
    // answers are scripted and how many boxes must have been seen.
    std::vector<std::u8string> messages;
  };
  const Case cases[] = {
      {"F1 on the focused Load button", kF1OnLoadButton, list, false, L"25", 0, list, {}},
      {"F1 in the NG WORD box", kF1InNgWordBox, list, false, L"25", 0, list, {}},
      {"the Load(F1) button", Click(IDC_LOAD), list, false, L"25", 0, list, {}},
      {"cancelled", kF1OnLoadButton, {}, false, L"12", 500, before, {}},
      {"a file that cannot be opened", kF1OnLoadButton, locked, true, L"12", 500, before,
       {u8"パスワードファイルを開けません"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case, so that no path, list or position is carried over from the case
    // before.
    CVoridNGwordGUIDlg dialog;
    // Declared outside the steps because the first step takes the lock and the second releases it.
    HANDLE lock = INVALID_HANDLE_VALUE;
    RunOnList(dialog, before,
              {[&] {
                 std::vector<BoxScript::Action> actions;
                 // Answers are used up in the order the boxes open: the file dialog comes first,
                 // then one OK for each message.
                 actions.push_back(c.choose.empty() ? BoxScript::Cancel() : BoxScript::Choose(c.choose));
                 for (std::size_t i = 0; i < c.messages.size(); ++i) actions.push_back(BoxScript::Ok());
                 if (c.lockChosen) {
                   // Share mode 0 makes any other open of the file fail while this handle lives.
                   // The file itself still exists, so the dialog can choose it and the failure
                   // comes from the load.
                   lock = CreateFileW(c.choose.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                   ASSERT_NE(lock, INVALID_HANDLE_VALUE);
                 }
                 // The script has to be in place before the trigger is posted. It is also what
                 // makes RunOnList hold back the next step until the boxes are answered.
                 Answer(std::move(actions));
                 c.trigger(dialog);
               },
               [&] {
                 // Released before the assertions, because a failing ASSERT leaves this step at
                 // once and would keep the handle open, and an open handle without sharing blocks
                 // the removal of the test's folder.
                 if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
                 const std::vector<Box> seen = Answered();
                 // One file dialog plus the messages: 1 for a load that works or is cancelled, 2
                 // for the locked file. It is an ASSERT because seen[0] is read next.
                 ASSERT_EQ(seen.size(), 1 + c.messages.size());
                 EXPECT_EQ(seen[0].filter, L"ALL File(*.*)");
                 EXPECT_EQ(seen[0].fileName, L"") << "every file dialog starts without a name";
                 EXPECT_EQ(Messages(seen), Widened(c.messages));
                 EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), c.total);
                 EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"0");
                 EXPECT_EQ(ItemText(hwnd, IDC_PATH), c.pathShown.wstring());
                 const std::vector<std::wstring> lines = ViewLines(hwnd);
                 ASSERT_EQ(lines.size(), 10u);
                 // The first and last of the ten lines fix the whole window: rows 0 and 9 after a
                 // load, rows 500 and 509 when the old list stayed.
                 EXPECT_EQ(lines[0], WRow(c.firstRow));
                 EXPECT_EQ(lines[9], WRow(c.firstRow + 9));
                 EXPECT_EQ(ThumbPos(hwnd), 0);
               }});
  }
}

TEST_F(WineCommands, DroppedFilesLoadTheFirstOnly) {
  // The four lists differ in both length and first row (12 from 500, 14 from 300, 25 from 0, 30
  // from 700), so the total and the top line tell which of them is loaded.
  const std::filesystem::path before = WriteList(L"before.txt", 12, 500);
  const std::filesystem::path first = WriteList(L"first \x30C6.txt", 14, 300);
  const std::filesystem::path second = WriteList(L"second.txt", 25);
  const std::filesystem::path third = WriteList(L"third.txt", 30, 700);
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;
    std::wstring total;
    int firstRow;
    std::filesystem::path pathShown;
    std::vector<std::u8string> messages;
  };
  // In the second case the two files after the missing one do exist. The old list must stay all
  // the same: a failure on the first file does not move on to the next.
  const Case cases[] = {
      {"three files", {first, second, third}, L"14", 300, first, {}},
      {"a first file that does not exist",
       {Path(L"missing.txt"), second, third},
       L"12",
       500,
       before,
       {u8"パスワードファイルを開けません"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    RunOnList(dialog, before,
              {[&] {
                 // With no messages this still sets up a script, an empty one. Without it
                 // Answered() would report that an earlier step stopped short.
                 AnswerOk(c.messages.size());
                 PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.files)), 0);
               },
               [&] {
                 EXPECT_EQ(Messages(Answered()), Widened(c.messages));
                 EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), c.total);
                 EXPECT_EQ(ItemText(hwnd, IDC_PATH), c.pathShown.wstring());
                 const std::vector<std::wstring> lines = ViewLines(hwnd);
                 ASSERT_EQ(lines.size(), 10u);
                 EXPECT_EQ(lines[0], WRow(c.firstRow));
               }});
  }
}

TEST_F(WineCommands, DeletePassMasksRowsAndCountsThem) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  const auto f5 = [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_NGWORD), VK_F5); };
  // Sends by hand what a held key produces: two key-downs before a single key-up. Bit 30 of the
  // second lParam says that the key was already down, which is how Windows marks an auto-repeat.
  const auto f5Held = [](CVoridNGwordGUIDlg& d) {
    HWND ng = Focus(d, IDC_NGWORD);
    PostMessageW(ng, WM_KEYDOWN, VK_F5, 1);
    PostMessageW(ng, WM_KEYDOWN, VK_F5, 0x40000001);  // auto-repeated
    PostMessageW(ng, WM_KEYUP, VK_F5, 0xC0000001);
  };
  struct Case {
    const char* name;
    Trigger trigger;
    std::wstring ngText;
    // The count for the whole list, whereas maskedRows covers just the ten rows in view: 25 may be
    // deleted while ten masks are seen.
    std::wstring deleted;
    std::vector<int> maskedRows;  // of rows 0-9
    int timesLogged;
    std::vector<std::u8string> messages;
  };
  const Case cases[] = {
      {"F5", f5, L"100003\r\n100007", L"2", {3, 7}, 1, {}},
      {"the DELETE PW(F5) button", Click(IDC_DELETE_PW), L"100003\r\n100007", L"2", {3, 7}, 1, {}},
      {"F5 held: the second run marks nothing new but logs again", f5Held, L"1000[0", L"0", {}, 2, {}},
      {"F5 held with words that match", f5Held, L"n,P\r\n0000[9", L"25", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, {}},
      {"F5 with an empty NG WORD box", f5, L"", L"0", {}, 0, {}},
      {"a word over 15 bytes", f5, L"100003\r\nPASSWORD1000070X", L"0", {}, 0,
       {u8"15バイトを超えるNGワードがあります（2行目）"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    std::string logBefore;
    RunOnList(dialog, list,
              {[&] { TypeInto(Focus(dialog, IDC_NGWORD), c.ngText); },
               [&] {
                 ASSERT_EQ(ItemText(hwnd, IDC_NGWORD), c.ngText);
                 // A snapshot, so that the comparison at the end covers what this case appends,
                 // whatever the log already holds.
                 logBefore = vng::TheNgLog().text();
                 AnswerOk(c.messages.size());
                 c.trigger(dialog);
               },
               [&] {
                 EXPECT_EQ(Messages(Answered()), Widened(c.messages));
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), c.deleted);
                 // Deleted rows are masked in place and stay in the list, so the total does not
                 // drop.
                 EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), L"25");
                 EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), c.ngText) << "the pass leaves the box as it was";
                 const std::vector<std::wstring> lines = ViewLines(hwnd);
                 ASSERT_EQ(lines.size(), 10u);
                 for (int r = 0; r < 10; ++r) {
                   const bool masked = std::find(c.maskedRows.begin(), c.maskedRows.end(), r) != c.maskedRows.end();
                   EXPECT_EQ(lines[static_cast<std::size_t>(r)], masked ? kMask : WRow(r)) << "row " << r;
                 }
                 std::string logged;
                 for (int i = 0; i < c.timesLogged; ++i) {
                   logged += dialog.m_strNgWords;
                   // The words go into the log as whole lines. "100003\r\n100007" has no line
                   // break at its end and gains one; text that already ends in one is taken as it
                   // is. With timesLogged 0 the loop does not run and the log must be unchanged.
                   if (!logged.ends_with("\n")) logged += "\r\n";
                 }
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore + logged);
               }});
  }
}

// What the target must hold after the command: the rows kept, the rows deleted, the log, the "old"
// bytes it had before, or no file at all.
enum class Want { kNewPw, kHazure, kNgLog, kOld, kNothing };

// A save command through the real save dialog after a pass that deleted
// rows 3 and 17 of 25.
class SaveCommands : public WineCommands {
 protected:
  struct Case {
    const char* name;
    int button;
    std::wstring file;  // empty: cancel the save dialog
    bool exists;        // holds "old" before the save
    bool readOnly;
    std::vector<BoxScript::Action> actions;  // after the save dialog's
    bool prompt;                             // the overwrite prompt is among the boxes
    Want want;
    std::vector<std::u8string> messages;
  };

  // Runs one save from a fresh list to the check of the bytes on disk. The steps type the words,
  // run the pass, save and compare, each on a later turn than the one it depends on.
  void Run(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path list = WriteList(L"list.txt", 25);
    std::string newPw;
    std::string hazure;
    // Builds the two expected files from the same rows: 3 and 17 go to hazure, the other 23 to
    // newPw, in list order and with CR LF after each, the last one included.
    for (int i = 0; i < 25; ++i) (i == 3 || i == 17 ? hazure : newPw) += Row(i) + "\r\n";
    const std::string kNgText = "100003\r\n100017";
    // A cancelled save has no name of its own, so a name that nothing writes stands for it and is
    // checked to be absent.
    const std::filesystem::path target = Path(c.file.empty() ? L"never.txt" : c.file);
    // The attribute is cleared first because Windows refuses to delete a read-only file. On a
    // missing file the call just fails, and remove then finds nothing to do.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove(target);
    if (c.exists) WriteBytes(target.filename().wstring(), "old");
    // Set after the file is written, since a read-only file could not be opened for writing.
    if (c.readOnly) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    CVoridNGwordGUIDlg dialog;
    std::string logBefore;
    RunOnList(dialog, list,
              {[&] { TypeInto(Focus(dialog, IDC_NGWORD), L"100003\r\n100017"); },
               [&] {
                 // Taken before the pass, so the words this pass logs can be added to it when the
                 // saved log is checked.
                 logBefore = vng::TheNgLog().text();
                 PostKey(Focus(dialog, IDC_NGWORD), VK_F5);
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"2");
                 std::vector<BoxScript::Action> actions;
                 actions.push_back(c.file.empty() ? BoxScript::Cancel() : BoxScript::Choose(target));
                 // The order follows the boxes: the save dialog, the answer to its overwrite
                 // prompt, then the program's message.
                 actions.insert(actions.end(), c.actions.begin(), c.actions.end());
                 for (std::size_t i = 0; i < c.messages.size(); ++i) actions.push_back(BoxScript::Ok());
                 Answer(std::move(actions));
                 Click(c.button)(dialog);
               },
               [&] {
                 const std::vector<Box> seen = Answered();
                 // A replaced file gives 3 boxes (dialog, prompt, message), a new name 2, a
                 // cancelled save 1. The prompt adds one box even when it is answered No.
                 ASSERT_EQ(seen.size(), 1 + (c.prompt ? 1 : 0) + c.messages.size());
                 EXPECT_EQ(seen[0].filter, L"ALL File(*.*)");
                 EXPECT_EQ(seen[0].fileName, L"") << "every file dialog starts without a name";
                 if (c.prompt) {
                   // The save dialog's own question, not one of the program's boxes.
                   EXPECT_NE(seen[1].caption, ModuleStem());
                   EXPECT_FALSE(seen[1].text.empty());
                 }
                 EXPECT_EQ(Messages(seen), Widened(c.messages));
                 // The log held only CR LF line breaks, which the file keeps as they are.
                 for (std::size_t i = logBefore.find('\n'); i != std::string::npos; i = logBefore.find('\n', i + 1)) {
                   // If this holds, the saved log can be compared byte for byte with the text in
                   // memory. Testing i > 0 first keeps i - 1 inside the string.
                   ASSERT_TRUE(i > 0 && logBefore[i - 1] == '\r') << "a bare LF in the log at " << i;
                 }
                 switch (c.want) {
                   case Want::kNewPw:
                     EXPECT_EQ(ReadBytes(target), newPw);
                     break;
                   case Want::kHazure:
                     EXPECT_EQ(ReadBytes(target), hazure);
                     break;
                   case Want::kNgLog:
                     // The pass appended its two words as typed, plus a closing CR LF, to what the
                     // log held before.
                     EXPECT_EQ(ReadBytes(target), logBefore + kNgText + "\r\n");
                     break;
                   case Want::kOld:
                     EXPECT_EQ(ReadBytes(target), "old");
                     break;
                   case Want::kNothing:
                     EXPECT_FALSE(std::filesystem::exists(target));
                     break;
                 }
                 // No temporary file is left beside the target.
                 for (const auto& e : std::filesystem::directory_iterator(Path(L""))) {
                   EXPECT_NE(e.path().extension(), L".tmp") << e.path().string();
                 }
               }});
  }
};

const std::u8string kSaved = u8"保存しました";

TEST_F(SaveCommands, SavesGoThroughTheRealSaveDialog) {
  // The two cases on old.txt do not depend on each other: Run deletes the target and writes "old"
  // again each time. After No the save dialog is still up, so the "kept" answer has to cancel it
  // too.
  const Case cases[] = {
      {"SAVE NEW-PW to a new name", IDC_SAVE_NEWPW, L"new-pw.txt", false, false, {}, false, Want::kNewPw, {kSaved}},
      {"SAVE HAZURE to a new name", IDC_SAVE_HAZURE, L"hazure \x30C6.txt", false, false, {}, false, Want::kHazure,
       {kSaved}},
      {"SAVE NGLOG to a new name", IDC_SAVE_NGLOG, L"nglog.txt", false, false, {}, false, Want::kNgLog, {kSaved}},
      {"over an existing file, replaced", IDC_SAVE_NEWPW, L"old.txt", true, false, {BoxScript::Yes()}, true,
       Want::kNewPw, {kSaved}},
      {"over an existing file, kept", IDC_SAVE_HAZURE, L"old.txt", true, false, {BoxScript::NoThenCancel()}, true,
       Want::kOld, {}},
      {"cancelled", IDC_SAVE_NGLOG, {}, false, false, {}, false, Want::kNothing, {}},
      {"into a folder that does not exist", IDC_SAVE_HAZURE, L"no such folder\\hazure.txt", false, false, {}, false,
       Want::kNothing, {u8"ファイルを作成できませんでした"}},
  };
  for (const Case& c : cases) Run(c);
}

// A file the user made read-only is not replaced, even after Yes to the
// prompt: the save refuses it as the text-mode create it stands in for
// would, although the replacing rename alone would go through.
TEST_F(SaveCommands, ReadOnlyFileIsNotReplaced) {
  // Both flags are set because the attribute needs an existing file. Three boxes are expected: the
  // dialog, the prompt answered Yes, and the refusal.
  Run({"over a read-only file", IDC_SAVE_NGLOG, L"read-only.txt", true, true, {BoxScript::Yes()}, true, Want::kOld,
       {u8"ファイルを作成できませんでした"}});
}

TEST_F(WineCommands, LettersTypedIntoCurrentBringTheNumberMessageTwice) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  CVoridNGwordGUIDlg dialog;
  RunOnList(dialog, list,
            {[&] { PostKey(Focus(dialog, IDC_NGWORD), VK_NEXT); },
             [&] {
               ASSERT_EQ(ItemText(hwnd, IDC_CURRENT), L"10");
               AnswerOk(2);
               HWND current = Focus(dialog, IDC_CURRENT);
               // Selects the old number so that the x replaces it instead of joining it. The
               // selection is sent, not posted, and is therefore in place before the character
               // arrives.
               SendMessageW(current, EM_SETSEL, 0, -1);
               PostMessageW(current, WM_CHAR, L'x', 1);
             },
             [&] {
               const std::vector<Box> seen = Answered();
               ASSERT_EQ(seen.size(), 2u) << "once from the change, once from the refresh";
               for (const Box& b : seen) {
                 EXPECT_EQ(b.caption, ModuleStem());
                 EXPECT_EQ(b.text, Widen(u8"0 以上の整数を入力してください"));
               }
               // The last valid number stays in force, and the view with it, while the box keeps
               // the text as typed.
               EXPECT_EQ(dialog.m_nCurrent, 10u);
               EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"x");
               EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CURRENT);
               EXPECT_EQ(ViewLines(hwnd)[0], WRow(10));
             }});
}

}  // namespace
}  // namespace vng_test
