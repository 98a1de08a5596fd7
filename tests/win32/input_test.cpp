// Messages through the modal loop: keys and the wheel reach the dialog's
// pre-translation first, then the dialog manager; commands, scroll-bar and
// drop messages reach their handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "test_dialog.h"

namespace vng_test {
namespace {

using Kind = ui::InputMessage::Kind;

// Enter is posted in the first step and judged in the second, after the loop has handled it. A
// result of kLeftOpen shows that nothing in the dialog ended the run, since the harness passes
// that value only once the steps run out.
TEST(ModalLoop, EnterInThePathBoxGoesToOkAndLeavesTheWindowOpen) {
  TestDialog dialog;
  HWND pathBox = nullptr;
  const int result = RunSteps(dialog, {[&] {
                                         pathBox = GetDlgItem(DialogHwnd(dialog), IDC_PATH);
                                         dialog.window().SetFocus(IDC_PATH);
                                         PostKey(pathBox, VK_RETURN);
                                       },
                                       [&] {
                                         EXPECT_EQ(dialog.oks, 1);
                                         EXPECT_EQ(dialog.cancels, 0);
                                         EXPECT_TRUE(IsWindowVisible(DialogHwnd(dialog)));
                                       }});
  EXPECT_EQ(result, kLeftOpen);
  ASSERT_FALSE(dialog.inputs.empty());
  EXPECT_EQ(dialog.inputs[0].kind, Kind::kKeyDown);
  EXPECT_EQ(dialog.inputs[0].key, VK_RETURN);
  EXPECT_EQ(dialog.inputs[0].target, IDC_PATH);
}

// Both ways of closing must lead to one cancel and the same result, so the cases differ only in
// the message they post.
TEST(ModalLoop, EscapeAndTheCloseBoxEndTheRunThroughCancel) {
  struct Case {
    const char* name;
    std::function<void(HWND dialog)> close;
  };
  const Case cases[] = {
      {"Esc in the NG WORD box", [](HWND d) { PostKey(GetDlgItem(d, IDC_NGWORD), VK_ESCAPE); }},
      {"close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog dialog;
    // Kept outside the step because the dialog cannot give its handle once the window is detached.
    HWND hwnd = nullptr;
    const int result = RunSteps(dialog, {[&] {
                                           hwnd = DialogHwnd(dialog);
                                           dialog.window().SetFocus(IDC_NGWORD);
                                           // Only posted, so the empty step that follows gives the
                                           // loop a turn to act on it; without that step the
                                           // harness would end the run with kLeftOpen first.
                                           c.close(hwnd);
                                         },
                                         [] {}});
    // 2 is the value of IDCANCEL.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(dialog.cancels, 1);
    EXPECT_FALSE(IsWindow(hwnd)) << "the window is destroyed when the run ends";
    EXPECT_FALSE(dialog.hasWindow()) << "and detached from the dialog";
  }
}

// The steps post input and check its effect on the box one step later; what the dialog recorded
// over the whole run is compared at the end, entry by entry.
TEST(ModalLoop, PreTranslationSeesKeysAndWheelBeforeTheControls) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
                      HWND hwnd = DialogHwnd(dialog);
                      dialog.window().SetFocus(IDC_NGWORD);
                      HWND ng = GetDlgItem(hwnd, IDC_NGWORD);
                      PostKey(ng, VK_F5);
                      // The focus is in the NG WORD box, yet the record must name IDC_LOAD: the
                      // target follows the message's window, not the focus.
                      PostKey(GetDlgItem(hwnd, IDC_LOAD), VK_PRIOR);
                      // The delta is the signed high word: -120 travels as 0xFF88 and must be read
                      // back as -120, not 65416.
                      PostMessageW(ng, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
                      // Posted to the dialog itself rather than to a control, so the wanted target
                      // is 0.
                      PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
                      PostMessageW(ng, WM_SYSKEYDOWN, VK_F10, 0);
                    },
                    [&] {
                      // A consumed key never reaches the box; a passed one does.
                      dialog.consumeKeys = true;
                      HWND ng = GetDlgItem(DialogHwnd(dialog), IDC_NGWORD);
                      // If this key got through, the loop would translate it into a character of
                      // its own and the box would hold two letters.
                      PostMessageW(ng, WM_KEYDOWN, 'A', 1);
                      PostMessageW(ng, WM_CHAR, 'A', 1);
                    },
                    [&] {
                      EXPECT_EQ(ItemText(DialogHwnd(dialog), IDC_NGWORD), L"A") << "only the WM_CHAR typed";
                      dialog.consumeKeys = false;
                      // Emptied so that the next step can expect exactly one line break.
                      dialog.window().SetText(IDC_NGWORD, "");
                      PostKey(GetDlgItem(DialogHwnd(dialog), IDC_NGWORD), VK_RETURN);
                    },
                    [&] {
                      EXPECT_EQ(ItemText(DialogHwnd(dialog), IDC_NGWORD), L"\r\n")
                          << "Enter after the pre-translation starts a new line in the NG WORD box";
                      EXPECT_EQ(dialog.oks, 0);
                    }});
  struct Want {
    Kind kind;
    int key;
    int delta;
    int target;
  };
  // The records wanted, in posting order. The key-ups, the F10 system key and the posted WM_CHAR
  // have no row, so recording one of them would fail the count below.
  const Want want[] = {
      {Kind::kKeyDown, VK_F5, 0, IDC_NGWORD},   {Kind::kKeyDown, VK_PRIOR, 0, IDC_LOAD},
      {Kind::kMouseWheel, 0, -120, IDC_NGWORD}, {Kind::kMouseWheel, 0, 240, 0},
      {Kind::kKeyDown, 'A', 0, IDC_NGWORD},     {Kind::kKeyDown, VK_RETURN, 0, IDC_NGWORD},
  };
  // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
  ASSERT_EQ(dialog.inputs.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dialog.inputs[i].kind, want[i].kind);
    EXPECT_EQ(dialog.inputs[i].key, want[i].key);
    EXPECT_EQ(dialog.inputs[i].wheelDelta, want[i].delta);
    EXPECT_EQ(dialog.inputs[i].target, want[i].target);
  }
}

TEST(ModalLoop, ButtonsEditsAndTheScrollBarReachTheirHandlers) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
                      HWND hwnd = DialogHwnd(dialog);
                      // Drops what was raised before this step, so the flags below cannot be set
                      // by the dialog's start.
                      dialog.commands.clear();
                      SendDlgItemMessageW(hwnd, IDC_DELETE_PW, BM_CLICK, 0, 0);
                      SetDlgItemTextW(hwnd, IDC_CURRENT, L"5");
                      HWND bar = GetDlgItem(hwnd, IDC_PW_SCROLL);
                      SendMessageW(hwnd, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
                      // The high word carries the thumb position 3; the check below compares only
                      // the control and the code.
                      SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), reinterpret_cast<LPARAM>(bar));
                      // The scroll bar is not a tab stop and no other control scrolls the dialog.
                      SendMessageW(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
                      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0)), dialog.icon);
                    }});
  bool clicked = false;
  bool changed = false;
  for (const auto& [id, code] : dialog.commands) {
    clicked = clicked || (id == IDC_DELETE_PW && code == ui::Notification::kClicked);
    changed = changed || (id == IDC_CURRENT && code == ui::Notification::kChange);
  }
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(changed);
  // Three WM_VSCROLL were sent; the one without a scroll bar handle must leave no record.
  ASSERT_EQ(dialog.scrolls.size(), 2u);
  EXPECT_EQ(dialog.scrolls[0], std::make_pair(IDC_PW_SCROLL, ui::ScrollCode::kLineDown));
  EXPECT_EQ(dialog.scrolls[1], std::make_pair(IDC_PW_SCROLL, ui::ScrollCode::kThumbTrack));
}

TEST(ModalLoop, DroppedFilesArriveInOrderWithTheirWideNames) {
  // The second name is outside code page 932.
  const std::vector<std::filesystem::path> names = {L"C:\\pw\\first.txt", L"C:\\pw\\\x00E4\x00F6.txt",
                                                    L"C:\\pw\\\x30C6\x30B9\x30C8.txt"};
  TestDialog dialog;
  RunSteps(dialog, {[&] { PostMessageW(DialogHwnd(dialog), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0); },
                    [] {}});
  ASSERT_EQ(dialog.dropped.size(), names.size());
  // Compared as wide text, so a name that had gone through the code page would show up here.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(dialog.dropped[i].wstring(), names[i].wstring());
}

}  // namespace
}  // namespace vng_test
