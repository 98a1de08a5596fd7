// Push and pull through the real controls, the number message, and the PW
// box that shows LF rows while keeping the bytes it was given.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "test_dialog.h"
#include "ui/win32/text_codec.h"

namespace vng_test {
namespace {

// "テスト" and half-width "ｱ" in code page 932.
const std::string kTesuto = "\x83\x65\x83\x58\x83\x67";
const std::string kHalfA = "\xB1";

class Exchange : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "the Windows suites run with LC_ALL=ja_JP.UTF-8"; }
  int Changes() const {
    int n = 0;
    for (const auto& [id, code] : dialog.commands) n += code == ui::Notification::kChange;
    return n;
  }
  TestDialog dialog;
};

TEST_F(Exchange, PushWritesEveryBoundValueAndPullReadsThemBack) {
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    dialog.path = "C:\\" + kTesuto + "\\pw.txt";
    dialog.ngWords = "ABC\r\n3,nnn";
    dialog.current = 4294967295u;
    dialog.total = 25;
    dialog.deleted = 7;
    dialog.PushValues();
    EXPECT_EQ(ItemText(hwnd, IDC_PATH), L"C:\\\x30C6\x30B9\x30C8\\pw.txt");
    EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"ABC\r\n3,nnn");
    EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"4294967295");
    EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), L"25");
    EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"7");
    EXPECT_EQ(Changes(), 0) << "change notifications of a push are dropped";

    // What the user types arrives at the next pull, as ANSI bytes.
    SetDlgItemTextW(hwnd, IDC_PATH, L"D:\\\xFF71.txt");
    SetDlgItemTextW(hwnd, IDC_CURRENT, L" 12 ");
    EXPECT_EQ(Changes(), 2) << "typing outside an exchange notifies";
    EXPECT_TRUE(dialog.PullValues());
    EXPECT_EQ(dialog.path, "D:\\" + kHalfA + ".txt");
    EXPECT_EQ(dialog.ngWords, "ABC\r\n3,nnn");
    EXPECT_EQ(dialog.current, 12u);
    EXPECT_EQ(dialog.total, 25u);
    EXPECT_EQ(Changes(), 2);
  }});
}

TEST_F(Exchange, PullRefusesANonNumberWithTheMessageAndFocusesTheBox) {
  struct Case {
    const wchar_t* typed;
  };
  const Case cases[] = {{L"abc"}, {L""}, {L"-1"}, {L"4294967296"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
    TestDialog d;
    std::vector<Box> boxes;
    bool pulled = true;
    RunSteps(d, {[&] {
                   HWND hwnd = DialogHwnd(d);
                   d.current = 3;
                   d.total = 10;
                   d.PushValues();
                   SetDlgItemTextW(hwnd, IDC_CURRENT, c.typed);
                   SetDlgItemTextW(hwnd, IDC_TOTAL, L"99");
                   d.commands.clear();
                   // Text typed while the number message is up raises a change
                   // that must not run a handler inside the pull.
                   BoxScript script(hwnd, {[hwnd](const Box& box) {
                                      SetWindowTextW(GetDlgItem(hwnd, IDC_NGWORD), L"typed meanwhile");
                                      BoxScript::Press(box.hwnd, IDOK);
                                    }});
                   pulled = d.PullValues();
                   boxes = script.Wait();
                   EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"typed meanwhile");
                   for (const auto& [id, code] : d.commands) {
                     EXPECT_FALSE(id == IDC_NGWORD && code == ui::Notification::kChange) << "handler ran inside the pull";
                   }
                 },
                 [&] {
                   EXPECT_EQ(d.window().GetFocus(), IDC_CURRENT);
                   EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CURRENT);
                 }});
    EXPECT_FALSE(pulled);
    EXPECT_EQ(d.current, 3u);
    EXPECT_EQ(d.total, 10u) << "bindings after the refused box keep their values";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, ModuleStem());
    EXPECT_EQ(boxes[0].text, L"0 \x4EE5\x4E0A\x306E\x6574\x6570\x3092\x5165\x529B\x3057\x3066\x304F\x3060\x3055\x3044");
  }
}

TEST_F(Exchange, PwBoxShowsRowsAsLinesAndReturnsTheBytesGiven) {
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    ui::Window& w = dialog.window();
    const std::string rows = "ABCDEFGHIJKLMN\n" + kTesuto + "XY\n**************\n*";
    w.SetText(IDC_PW_VIEW, rows);
    EXPECT_EQ(ItemText(hwnd, IDC_PW_VIEW),
              L"ABCDEFGHIJKLMN\r\n\x30C6\x30B9\x30C8XY\r\n**************\r\n*");
    EXPECT_EQ(SendDlgItemMessageW(hwnd, IDC_PW_VIEW, EM_GETLINECOUNT, 0, 0), 4);
    EXPECT_EQ(w.GetText(IDC_PW_VIEW), rows);
    EXPECT_EQ(dialog.pw.GetWindowText(), rows);
    // A text that already has CR LF is shown as it is and read back as given.
    w.SetText(IDC_PW_VIEW, "A\r\nB");
    EXPECT_EQ(ItemText(hwnd, IDC_PW_VIEW), L"A\r\nB");
    EXPECT_EQ(w.GetText(IDC_PW_VIEW), "A\r\nB");
    // Editable boxes keep bare LF bytes as they are.
    w.SetText(IDC_NGWORD, "KLM\nNOP\r\n");
    EXPECT_EQ(w.GetText(IDC_NGWORD), "KLM\nNOP\r\n");
  }});
}

TEST_F(Exchange, SelectionIsByteOffsetsOfTheTextGiven) {
  // Shown: "AB" CR LF "テスト" "ｱ" CR LF "*"; positions are UTF-16 units.
  const std::string text = "AB\n" + kTesuto + kHalfA + "\n*";
  struct Case {
    int from, to;
    std::size_t start, end;
  };
  const Case cases[] = {
      {0, 2, 0, 2},    // "AB"
      {1, 5, 1, 5},    // "B", the line break, "テ"
      {4, 7, 3, 9},    // "テスト": three double-byte characters
      {5, 8, 5, 10},   // "スト" and "ｱ"
      {3, 4, 2, 3},    // between CR and LF: back to the LF's byte
      {2, 10, 2, 11},  // a selection over the row break keeps the LF
      {11, 11, 12, 12},
      {0, -1, 0, 12},  // everything
  };
  RunSteps(dialog, {[&] {
    HWND pwBox = GetDlgItem(DialogHwnd(dialog), IDC_PW_VIEW);
    dialog.window().SetText(IDC_PW_VIEW, text);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "EM_SETSEL " << c.from << ", " << c.to);
      SendMessageW(pwBox, EM_SETSEL, c.from, c.to);
      std::size_t start = 99;
      std::size_t end = 99;
      dialog.pw.GetSel(start, end);
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
    }
    // An editable box maps its own text: "テスト" selected in the NG WORD box.
    dialog.window().SetText(IDC_NGWORD, "a" + kTesuto);
    SendDlgItemMessageW(DialogHwnd(dialog), IDC_NGWORD, EM_SETSEL, 1, 4);
    std::size_t start = 0;
    std::size_t end = 0;
    dialog.window().GetSelection(IDC_NGWORD, start, end);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 7u);
  }});
}

TEST(DisplayText, EveryBoundaryMapsBackToACharacterStart) {
  ASSERT_EQ(GetACP(), 932u);
  // A trailing lead byte with nothing after it counts as one character.
  const std::string text = "\n\n" + kTesuto + "\r\nZ\x83";
  const ui::win32::DisplayText display(text);
  EXPECT_EQ(display.shown(), L"\r\n\r\n\x30C6\x30B9\x30C8\r\nZ" + ui::win32::AnsiToWide("\x83"));
  std::size_t previous = 0;
  for (std::size_t pos = 0; pos <= display.shown().size() + 2; ++pos) {
    const std::size_t byte = display.ToByteOffset(pos);
    EXPECT_GE(byte, previous) << pos;
    EXPECT_LE(byte, text.size());
    // Never the second byte of a double-byte character.
    EXPECT_FALSE(byte > 4 && byte < 8 && (byte - 2) % 2 == 1) << pos;
    previous = byte;
  }
  EXPECT_EQ(display.ToByteOffset(display.shown().size()), text.size());
}

TEST(DisplayText, ARowEndingInALeadByteKeepsItsLineBreak) {
  ASSERT_EQ(GetACP(), 932u);
  // A password whose last byte is a lead byte (a line some other program
  // cut inside a character): the line break after it is no second byte,
  // so the next row still starts a line, after CR LF and a bare LF alike.
  const std::string lead = "\x83";
  const std::string text = "AB" + lead + "\r\nh\r\n" + lead + "\nZ";
  const ui::win32::DisplayText display(text);
  const std::wstring shownLead = ui::win32::AnsiToWide(lead);
  EXPECT_EQ(display.shown(), L"AB" + shownLead + L"\r\nh\r\n" + shownLead + L"\r\nZ");
  EXPECT_EQ(display.ToByteOffset(display.shown().find(L'h')), 5u);
  EXPECT_EQ(display.ToShownPos(text.size() - 1), display.shown().size() - 1);
}

}  // namespace
}  // namespace vng_test
