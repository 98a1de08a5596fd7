// Keys, the wheel and the scroll bar of the program's dialog under Wine:
// real WM_KEYDOWN, WM_MOUSEWHEEL and WM_VSCROLL messages through its own
// modal loop, the real cursor on either side of the boundary between the
// two halves, and a real thumb drag over a list past 16-bit positions.
#include <atomic>
#include <memory>
#include <thread>

#include "fixture.h"

namespace vng_test {
namespace {

// Differs from every text the tests expect a refresh to show, so finding it again proves that no
// refresh took place.
const std::wstring kUntouched = L"untouched";

// Text put straight into the PW box: a refresh replaces it, nothing else does.
void MarkView(HWND dialog) { SetDlgItemTextW(dialog, IDC_PW_VIEW, kUntouched.c_str()); }

// Selects the first occurrence of `shown` in the PW box as the box shows it.
void SelectInView(HWND dialog, const std::wstring& shown) {
  // The offset is found in the box's own text, where a line break counts as the two characters CR
  // LF. EM_SETSEL counts the same way, so a selection across rows needs no adjustment: "MN\r\nOP"
  // starts at 12 and ends at 18.
  const std::wstring text = ItemText(dialog, IDC_PW_VIEW);
  const std::size_t at = text.find(shown);
  // An ASSERT here leaves only this helper; the step that called it goes on, with the test already
  // failed.
  ASSERT_NE(at, std::wstring::npos) << testing::PrintToString(text);
  SendDlgItemMessageW(dialog, IDC_PW_VIEW, EM_SETSEL, at, at + shown.size());
}

TEST_F(WineCommands, EnterAddsTheSelectionWhenThePointerIsOnThePasswordSide) {
  // No letter or digit sequence used for a selection occurs twice, so the first match is the
  // intended one.
  const std::filesystem::path list =
      WriteBytes(L"list.txt", "ABCDEFGHIJKLMN\r\nOPQRSTUVWXYZ01\r\n23456789ABCDEF\r\n");
  enum Side { kOnBoundary, kPastBoundary };
  struct Case {
    const char* name;
    int focus;
    std::wstring select;  // as the box shows it; empty: no selection
    Side side;
    // Expected both in the dialog's member and in the box on screen.
    std::string ngWords;
    int fileDialogs;  // opened by Enter's own effect on a focused button
  };
  // The boundary pixel itself belongs to the password side; the next one does not. A selection
  // across rows is added with a bare LF between its parts and CR LF after the last. On the >>
  // button the key and the button both act, so KLM is added twice. In the NG WORD box Enter puts
  // in a line break and leaves the selection alone.
  const Case cases[] = {
      {"PW box, «KLM», pointer on the boundary", IDC_PW_VIEW, L"KLM", kOnBoundary, "KLM\r\n", 0},
      {"PW box, «KLM», pointer one pixel past it", IDC_PW_VIEW, L"KLM", kPastBoundary, "", 0},
      {"PW box, a selection over two rows", IDC_PW_VIEW, L"MN\r\nOP", kOnBoundary, "MN\nOP\r\n", 0},
      {"PW box, nothing selected", IDC_PW_VIEW, L"", kOnBoundary, "", 0},
      {"the >> button: once by the key, once by the button", IDC_ADD_NG, L"KLM", kOnBoundary, "KLM\r\nKLM\r\n", 0},
      {"NG WORD box, pointer on its side: a new line", IDC_NGWORD, L"KLM", kPastBoundary, "\r\n", 0},
      {"the Load(F1) button, nothing selected: the open dialog", IDC_LOAD, L"", kOnBoundary, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    RunOnList(dialog, list,
              {[&] {
                 // The focus is set before the selection because the dialog manager can select an
                 // edit's whole text when it gives it the focus, which would undo the selection
                 // made here.
                 HWND target = Focus(dialog, c.focus);
                 SendDlgItemMessageW(hwnd, IDC_PW_VIEW, EM_SETSEL, 0, 0);
                 if (!c.select.empty()) SelectInView(hwnd, c.select);
                 PointerAtClientX(hwnd, BoundaryX(hwnd) + (c.side == kOnBoundary ? 0 : 1));
                 // With fileDialogs at 0 the script is empty but still exists, which Answered()
                 // needs in the next step.
                 Answer(std::vector<BoxScript::Action>(static_cast<std::size_t>(c.fileDialogs), BoxScript::Cancel()));
                 PostKey(target, VK_RETURN);
               },
               [&] {
                 EXPECT_EQ(Answered().size(), static_cast<std::size_t>(c.fileDialogs));
                 EXPECT_EQ(dialog.m_strNgWords, c.ngWords);
                 // Widening byte by byte is enough because the expected words are plain ASCII.
                 EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), std::wstring(c.ngWords.begin(), c.ngWords.end()));
                 EXPECT_TRUE(IsWindowVisible(hwnd)) << "Enter never closes the window";
               }});
  }
}

TEST_F(WineCommands, PageKeysMoveTheViewWhicheverControlHasTheFocus) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  struct Press {
    WPARAM key;
    int focus;
    int row;  // CURRENT and the thumb afterwards
  };
  // The presses build on each other in one dialog. With 25 rows and ten in view the last first row
  // is 15: the walk goes 0, 10, 15, stays at 15, then 5, and stops at 0. The focus changes from
  // press to press to show that it does not matter.
  const Press presses[] = {
      {VK_NEXT, IDC_PW_VIEW, 10}, {VK_NEXT, IDC_NGWORD, 15}, {VK_NEXT, IDC_CURRENT, 15},
      {VK_PRIOR, IDC_LOAD, 5},    {VK_PRIOR, IDC_PW_VIEW, 0},
  };
  CVoridNGwordGUIDlg dialog;
  std::vector<Step> steps;
  for (const Press& p : presses) {
    // Each step keeps its own copy of p, because the steps run later, inside RunOnList, when this
    // loop is over. Press and check are separate steps since the key is only posted.
    steps.push_back([&, p] { PostKey(Focus(dialog, p.focus), p.key); });
    steps.push_back([&, p] {
      SCOPED_TRACE(testing::Message() << "key " << p.key << " in control " << p.focus);
      EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), std::to_wstring(p.row));
      EXPECT_EQ(ThumbPos(hwnd), p.row);
      const std::vector<std::wstring> lines = ViewLines(hwnd);
      ASSERT_EQ(lines.size(), 10u);
      EXPECT_EQ(lines[0], WRow(p.row));
      EXPECT_EQ(lines[9], p.row + 9 < 25 ? WRow(p.row + 9) : L"*");
    });
  }
  // At row 0 the Page Up key does nothing at all, not even a refresh.
  steps.push_back([&] {
    // Without the mark an unwanted refresh would go unseen, since it would draw the same rows
    // again.
    MarkView(hwnd);
    PostKey(Focus(dialog, IDC_NGWORD), VK_PRIOR);
  });
  steps.push_back([&] {
    EXPECT_EQ(ItemText(hwnd, IDC_PW_VIEW), kUntouched);
    EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"0");
  });
  RunOnList(dialog, list, std::move(steps));
}

// Ctrl as the keyboard state of this thread has it: the key state a
// real key press leaves, which a posted key-down cannot.
void HoldCtrl(bool down) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  // The high bit of a key's byte means that it is down. The other 255 bytes are written back as
  // they were read.
  state[VK_CONTROL] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

TEST_F(WineCommands, CtrlASelectsTheWholeNgWordTextSoThatTypingReplacesIt) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  CVoridNGwordGUIDlg dialog;
  // Shared by all the steps, so it lives outside them.
  HWND ng = nullptr;
  RunOnList(dialog, list,
            {[&] {
               ng = Focus(dialog, IDC_NGWORD);
               TypeInto(ng, L"ABC\r\nDEF");
             },
             [&] {
               // Ctrl must still count as down when the posted A is handled, which happens after
               // this step returns. It is therefore released in the next step, before any more
               // text is typed.
               HoldCtrl(true);
               PostKey(ng, 'A');
             },
             [&] {
               HoldCtrl(false);
               // Both start with values the check rejects, so a call that filled in nothing would
               // fail. For "ABC\r\nDEF" the selection must run from 0 to 8, line break included.
               DWORD from = 1, to = 0;
               SendMessageW(ng, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
               EXPECT_EQ(from, 0u);
               EXPECT_EQ(to, static_cast<DWORD>(GetWindowTextLengthW(ng)));
               TypeInto(ng, L"XYZ");
             },
             [&] {
               // Only the new text is left: had the selection missed any part, some of the old
               // letters would remain.
               EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"XYZ");
               EXPECT_EQ(dialog.m_strNgWords, "XYZ");
             }});
}

TEST_F(WineCommands, WheelMovesTheViewOnlyWithThePointerOnThePasswordSide) {
  const std::filesystem::path list = WriteList(L"list.txt", 40);
  struct Case {
    const char* name;
    int delta;
    int pointerFromBoundary;  // client x minus the boundary
    // The starting row is 10 and one move is a page of ten rows, so the result is 0, 10 or 20,
    // where 10 means that nothing moved.
    int row;
  };
  // -100000: left of the client area, which counts as the password side.
  const Case cases[] = {
      {"toward the user, on the boundary", -120, 0, 20},
      {"away, on the boundary", 120, 0, 0},
      {"toward the user, one pixel past", -120, 1, 10},
      {"away, one pixel past", 120, 1, 10},
      {"zero delta counts as away", 0, 0, 0},
      {"only the sign matters", -1, -100, 20},
      {"three notches are one move", -360, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    RunOnList(dialog, list,
              {[&] {
                 dialog.ScrollTo(10);
                 // Marked after ScrollTo, which would otherwise replace the mark when it shows the
                 // new rows.
                 MarkView(hwnd);
                 PointerAtClientX(hwnd, BoundaryX(hwnd) + c.pointerFromBoundary);
                 POINT at = {};
                 // Read back instead of computed, because Windows keeps the cursor on the screen
                 // and it may not be exactly where it was put. The message carries the same screen
                 // position as the real cursor.
                 GetCursorPos(&at);
                 HWND ng = Focus(dialog, IDC_NGWORD);
                 // The delta travels as 16 bits in the high word: -120 becomes 0xFF88 and is
                 // negative again when read as a signed short. The message goes to the NG WORD box
                 // in each case, so the pointer, not the focus, decides whether the view moves.
                 PostMessageW(ng, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), MAKELPARAM(at.x, at.y));
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), std::to_wstring(c.row));
                 EXPECT_EQ(ThumbPos(hwnd), c.row);
                 if (c.row == 10) {
                   EXPECT_EQ(ItemText(hwnd, IDC_PW_VIEW), kUntouched) << "no move, no refresh";
                 } else {
                   EXPECT_EQ(ViewLines(hwnd).at(0), WRow(c.row));
                 }
               }});
  }
}

TEST_F(WineCommands, ScrollBarMessagesMoveFromTheThumb) {
  const std::filesystem::path list = WriteList(L"list.txt", 40);
  struct Case {
    const char* name;
    int start;
    WORD code;
    WORD position;  // the notification's own 16-bit position, never used
    int row;
  };
  // With 40 rows the last first row is 30, so a page down from 25 stops there and not at 35. The
  // release at 25 and the track at 3 both leave row 10, which shows that the position in the
  // message is ignored.
  const Case cases[] = {
      {"line up", 10, SB_LINEUP, 0, 9},
      {"line down", 10, SB_LINEDOWN, 0, 11},
      {"line up at 0", 0, SB_LINEUP, 0, 0},
      {"page up from 4 stops at 0", 4, SB_PAGEUP, 0, 0},
      {"page up at 0 still refreshes", 0, SB_PAGEUP, 0, 0},
      {"page down", 10, SB_PAGEDOWN, 0, 20},
      {"page down stops at the last first row", 25, SB_PAGEDOWN, 0, 30},
      {"line down at the last first row", 30, SB_LINEDOWN, 0, 30},
      {"thumb released", 10, SB_THUMBPOSITION, 25, 10},
      {"top", 10, SB_TOP, 0, 10},
      {"bottom", 10, SB_BOTTOM, 0, 10},
      {"end of scroll", 10, SB_ENDSCROLL, 0, 10},
      {"thumb track outside a drag: the tracking position is the thumb", 10, SB_THUMBTRACK, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    RunOnList(dialog, list,
              {[&] {
                 // Puts the thumb at the starting row, from which the bar's moves are counted.
                 dialog.ScrollTo(static_cast<std::uint32_t>(c.start));
                 MarkView(hwnd);
                 // The code is the low word and the position the high word. The lParam names the
                 // scroll bar, as it does when a scroll bar control sends the message itself.
                 PostMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(c.code, c.position),
                              reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_PW_SCROLL)));
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), std::to_wstring(c.row));
                 EXPECT_EQ(ThumbPos(hwnd), c.row);
                 // The mark is gone even where the row did not change, such as a line up at 0.
                 EXPECT_EQ(ViewLines(hwnd).at(0), WRow(c.row)) << "every scroll-bar code refreshes";
               }});
  }
}

TEST_F(WineCommands, TypedCurrentMovesTheViewButNotTheThumb) {
  const std::filesystem::path list = WriteList(L"list.txt", 40);
  CVoridNGwordGUIDlg dialog;
  RunOnList(dialog, list,
            {[&] { PostKey(Focus(dialog, IDC_PW_VIEW), VK_NEXT); },
             [&] {
               ASSERT_EQ(ThumbPos(hwnd), 10);
               HWND current = Focus(dialog, IDC_CURRENT);
               // The whole number is selected so that the 7 replaces "10" instead of being added
               // to it.
               SendMessageW(current, EM_SETSEL, 0, -1);
               PostMessageW(current, WM_CHAR, L'7', 1);
             },
             [&] {
               EXPECT_EQ(dialog.m_nCurrent, 7u);
               EXPECT_EQ(ViewLines(hwnd).at(0), WRow(7));
               EXPECT_EQ(ViewLines(hwnd).at(9), WRow(16));
               EXPECT_EQ(ThumbPos(hwnd), 10) << "the thumb stays";
               // The bare code is enough as the wParam: the position in its high word is then 0.
               PostMessageW(hwnd, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_PW_SCROLL)));
             },
             [&] {
               // Counting from the typed row would have given 8.
               EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"11") << "one line down from the thumb, not from 7";
               EXPECT_EQ(ViewLines(hwnd).at(0), WRow(11));
             }});
}

TEST_F(WineCommands, DraggedThumbShowsRowsPastSixteenBits) {
  // Well past 65535, the largest 16-bit position. The highest row number is 199999, so each row
  // still has 14 characters.
  constexpr int kRows = 100000;
  const std::filesystem::path list = WriteList(L"big.txt", kRows);
  CVoridNGwordGUIDlg dialog;
  std::thread drag;
  // Atomic because the dragging thread is given its address while the steps read it on the
  // dialog's thread. The row list needs no such care, since only the steps touch it.
  std::atomic<bool> released{false};
  std::vector<std::uint32_t> rowsWhileDragging;
  RunOnList(dialog, list,
            {[&] {
               ASSERT_EQ(ItemText(hwnd, IDC_TOTAL), std::to_wstring(kRows));
               // Dragging needs a thread of its own: while the scroll bar tracks the mouse, its
               // loop holds the dialog's thread.
               drag = DragThumbPastEnd(GetDlgItem(hwnd, IDC_PW_SCROLL), &released);
             },
             [&] {
               // Runs inside the tracking loop while the thumb moves.
               if (rowsWhileDragging.empty() || rowsWhileDragging.back() != dialog.m_nCurrent) {
                 rowsWhileDragging.push_back(dialog.m_nCurrent);
               }
               // Puts this same step back in the queue until the button is up, so the final checks
               // cannot run in the middle of the drag.
               if (!released) RunStepAgain();
             },
             [&] {
               // The last first row is 99990, which leaves a full window of ten rows down to
               // 99999.
               EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), std::to_wstring(kRows - 10)) << "dragged past the end";
               EXPECT_EQ(ThumbPos(hwnd), kRows - 10);
               const std::vector<std::wstring> lines = ViewLines(hwnd);
               ASSERT_EQ(lines.size(), 10u);
               EXPECT_EQ(lines[0], WRow(kRows - 10));
               EXPECT_EQ(lines[9], WRow(kRows - 1));
             }});
  // Joined once the dialog has closed: destroying a std::thread that is still joinable ends the
  // program.
  if (drag.joinable()) drag.join();
  // The view followed the drag, through rows a 16-bit position cannot name.
  EXPECT_GT(rowsWhileDragging.size(), 2u);
  bool past16Bits = false;
  for (std::size_t i = 1; i < rowsWhileDragging.size(); ++i) {
    // The thumb is pulled one way only, so a smaller row would mean that a position had wrapped,
    // as 65536 does to 0 in 16 bits.
    EXPECT_GE(rowsWhileDragging[i], rowsWhileDragging[i - 1]);
    // The final row 99990 is left out, because reaching the end does not show that the rows on the
    // way there were drawn. Only a row from 65536 to 99989 counts.
    past16Bits = past16Bits || (rowsWhileDragging[i] > 0xFFFF && rowsWhileDragging[i] < kRows - 10u);
  }
  EXPECT_TRUE(past16Bits) << "no row between 65536 and the end was shown while dragging";
}

}  // namespace
}  // namespace vng_test
