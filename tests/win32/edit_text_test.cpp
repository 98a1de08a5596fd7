// The real edit controls never change what the user gave them: text the
// code page cannot hold is read as such (never a look-alike), a push keeps
// what the box holds, the NG WORD box takes as much as it can and says
// when it is full, the caret can be put at the end with the end in view;
// and Enter on a focused push button is its click.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "harness.h"
#include "test_dialog.h"
#include "ui/win32/text_codec.h"

namespace vng_test {
namespace {

void PostKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Puts text on the clipboard and pastes it into the box, as Ctrl+V does.
void Paste(HWND hwnd, HWND box, const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(hwnd));
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  ASSERT_NE(memory, nullptr);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  SendMessageW(box, WM_PASTE, 0, 0);
}

class EditText : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "the Windows suites run with LC_ALL=ja_JP.UTF-8"; }
  int Commands(ui::ControlId id, ui::Notification code) const {
    int n = 0;
    for (const auto& [i, c] : dialog.commands) n += i == id && c == code;
    return n;
  }
  TestDialog dialog;
};

TEST_F(EditText, TextTheCodePageCannotHoldIsReadAsSuchNeverAsALookAlike) {
  struct Case {
    const char* name;
    std::wstring typed;
    std::string read;
    std::optional<std::size_t> inexactAt;
    std::string readAlso = {};  // an emoji may read as one '?' or two
  };
  const Case cases[] = {
      {"ASCII", L"SEX\r\n3,nnn", "SEX\r\n3,nnn", std::nullopt},
      {"kanji and half-width katakana of the code page", L"\x4E2D\xFF7A\xFF85\xFF91", "\x92\x86\xBA\xC5\xD1",
       std::nullopt},
      {"a literal question mark is exact", L"A?B", "A?B", std::nullopt},
      {"an accented letter is not best-fitted", L"SEX\r\nCAF\x00C9", "SEX\r\nCAF?", 8},
      {"the yen sign is not the backslash", L"AB\x00A5", "AB?", 2},
      {"an emoji after double-byte text", L"\x4E2D" L"A\xD83D\xDE00Z", "\x92\x86" "A?Z", 3, "\x92\x86" "A??Z"},
      {"the first of several", L"\x00E9\x00E9", "??", 0},
  };
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SetDlgItemTextW(hwnd, IDC_NGWORD, c.typed.c_str());
      std::optional<std::size_t> at = 99;
      const std::string read = dialog.window().ReadText(IDC_NGWORD, &at);
      EXPECT_TRUE(read == c.read || (!c.readAlso.empty() && read == c.readAlso)) << testing::PrintToString(read);
      EXPECT_EQ(at, c.inexactAt);
      // A pull brings the same to the member.
      EXPECT_TRUE(dialog.PullValues());
      EXPECT_EQ(dialog.ngWords.size(), dialog.window().GetText(IDC_NGWORD).size());
    }
    // Far into a long text, past the first piece looked at.
    const std::wstring longText = std::wstring(10000, L'A') + L"\r\n\x00C9";
    SetDlgItemTextW(hwnd, IDC_NGWORD, longText.c_str());
    std::optional<std::size_t> at;
    dialog.window().ReadText(IDC_NGWORD, &at);
    EXPECT_EQ(at, std::optional<std::size_t>(10002));
  }});
}

TEST_F(EditText, APushKeepsWhatTheBoxHoldsAndAddsOnlyAtTheEnd) {
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    const std::wstring typed = L"SEX\r\nCAF\x00C9";
    SetDlgItemTextW(hwnd, IDC_NGWORD, typed.c_str());
    ASSERT_TRUE(dialog.PullValues());
    ASSERT_EQ(dialog.ngWords, "SEX\r\nCAF?");
    // Unchanged member: the box keeps the letter the member cannot hold.
    dialog.PushValues();
    EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), typed);
    // Added to: appended after it, the caret after the new text.
    dialog.ngWords += "\r\nKLM\r\n";
    dialog.PushValues();
    EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), typed + L"\r\nKLM\r\n");
    DWORD from = 0;
    DWORD to = 0;
    SendDlgItemMessageW(hwnd, IDC_NGWORD, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, typed.size() + 7);
    EXPECT_EQ(to, typed.size() + 7);
    // Anything else replaces the text.
    dialog.ngWords = "ABC";
    dialog.PushValues();
    EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"ABC");
  }});
}

TEST_F(EditText, TheCaretGoesToTheEndWithTheEndInView) {
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    ui::Window& w = dialog.window();
    // Many lines in the NG WORD box: its last line comes into view.
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "WORD" + std::to_string(i) + "\r\n";
    w.SetText(IDC_NGWORD, lines);
    HWND ng = GetDlgItem(hwnd, IDC_NGWORD);
    ASSERT_EQ(SendMessageW(ng, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    w.SetSelection(IDC_NGWORD, lines.size(), lines.size());
    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(ng, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, lines.size());
    EXPECT_EQ(to, lines.size());
    RECT rect = {};
    SendMessageW(ng, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    const LRESULT caretAt = SendMessageW(ng, EM_POSFROMCHAR, lines.size() - 1, 0);
    EXPECT_GT(SendMessageW(ng, EM_GETFIRSTVISIBLELINE, 0, 0), 150);
    EXPECT_LT(static_cast<short>(HIWORD(caretAt)), rect.bottom) << "the last line is in view";

    // A long path: the file name at its end comes into view.
    const std::string path = "C:\\" + std::string(120, 'f') + "\\pw1000_lf.txt";
    w.SetText(IDC_PATH, path);
    HWND pathBox = GetDlgItem(hwnd, IDC_PATH);
    ASSERT_EQ(SendMessageW(pathBox, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    w.SetSelection(IDC_PATH, path.size(), path.size());
    SendMessageW(pathBox, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    const LRESULT lastAt = SendMessageW(pathBox, EM_POSFROMCHAR, path.size() - 1, 0);
    EXPECT_GT(SendMessageW(pathBox, EM_GETFIRSTVISIBLELINE, 0, 0), 60);
    EXPECT_GE(static_cast<short>(LOWORD(lastAt)), rect.left);
    EXPECT_LT(static_cast<short>(LOWORD(lastAt)), rect.right) << "the file name is in view";

    // Offsets are bytes of the text; double-byte characters count two.
    w.SetText(IDC_NGWORD, "\x83\x65\x83\x58" "AB");
    w.SetSelection(IDC_NGWORD, 2, 5);
    SendMessageW(ng, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(to, 3u);
  }});
}

TEST_F(EditText, ALiftedLimitTakesAMegabyteAndAFullBoxSaysSo) {
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    HWND ng = GetDlgItem(hwnd, IDC_NGWORD);
    EXPECT_LE(SendMessageW(ng, EM_GETLIMITTEXT, 0, 0), 65535) << "an edit starts with a small limit";
    dialog.window().LiftTextLimit(IDC_NGWORD);
    EXPECT_GE(static_cast<unsigned long long>(SendMessageW(ng, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEull);

    std::wstring words;
    while (words.size() < (std::size_t{1} << 20)) words += L"ABCDE\r\n";
    dialog.commands.clear();
    Paste(hwnd, ng, words);
    EXPECT_EQ(GetWindowTextLengthW(ng), static_cast<int>(words.size()));
    EXPECT_EQ(Commands(IDC_NGWORD, ui::Notification::kTextCut), 0);
    EXPECT_TRUE(dialog.PullValues());
    EXPECT_EQ(dialog.ngWords.size(), words.size());

    // A box that cannot take a paste whole tells the dialog.
    SetWindowTextW(ng, L"");
    SendMessageW(ng, EM_SETLIMITTEXT, 10, 0);
    Paste(hwnd, ng, L"0123456789ABCDEF");
    EXPECT_EQ(GetWindowTextLengthW(ng), 10);
    EXPECT_EQ(Commands(IDC_NGWORD, ui::Notification::kTextCut), 1);
  }});
}

TEST_F(EditText, EnterOnAFocusedPushButtonIsItsClick) {
  struct Case {
    const char* name;
    int focus;  // 0: where the dialog put it at start
    int clicked;
  };
  const Case cases[] = {
      {"Load(F1) right after start", 0, IDC_LOAD},
      {"DELETE PW(F5)", IDC_DELETE_PW, IDC_DELETE_PW},
      {">>", IDC_ADD_NG, IDC_ADD_NG},
      {"SAVE\\r\\nNGLOG", IDC_SAVE_NGLOG, IDC_SAVE_NGLOG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog d;
    RunSteps(d, {[&] {
                   HWND hwnd = DialogHwnd(d);
                   if (c.focus) d.window().SetFocus(c.focus);
                   ASSERT_EQ(GetDlgCtrlID(GetFocus()), c.clicked);
                   d.commands.clear();
                   PostKey(GetFocus(), VK_RETURN);
                   (void)hwnd;
                 },
                 [&] {
                   std::vector<std::pair<ui::ControlId, ui::Notification>> clicks;
                   for (const auto& command : d.commands)
                     if (command.second == ui::Notification::kClicked) clicks.push_back(command);
                   // Once, and never the OK command instead.
                   EXPECT_EQ(clicks, (std::vector<std::pair<ui::ControlId, ui::Notification>>{
                                         {c.clicked, ui::Notification::kClicked}}));
                   EXPECT_EQ(d.oks, 0);
                 }});
  }
}

}  // namespace
}  // namespace vng_test
