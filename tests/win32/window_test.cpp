// The rest of ui::Window on the real dialog: message boxes, file dialogs,
// painting, icons, cursor, scroll bar and unit conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"
#include "test_dialog.h"
#include "tests/support/temp_dir.h"
#include "ui/win32/text_codec.h"

namespace vng_test {
namespace {

// Drives ui::Window and its helpers on a live dialog and checks the outcome with direct Win32
// calls or with what TestDialog recorded. The work is done in steps passed to RunSteps; where a
// test needs the window to change state between two checks, it uses separate steps. Calls that
// open a modal box have a BoxScript set up beforehand to answer it. Results needed after the
// dialog is gone are copied to variables outside the steps.
TEST(Window, MessageBoxIsOwnedByTheDialogWithTheExeNameAsCaption) {
  TestDialog dialog;
  std::vector<Box> boxes;
  HWND ownerSeen = nullptr;
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    BoxScript script(hwnd, {[&](const Box& box) {
                       // The owner has to be read while the box exists, so it is taken inside the
                       // script.
                       ownerSeen = GetWindow(box.hwnd, GW_OWNER);
                       EXPECT_EQ(GetDlgItem(box.hwnd, IDCANCEL), nullptr) << "an OK button only";
                       EXPECT_EQ(GetDlgItem(box.hwnd, 0x0014), nullptr) << "no icon";  // the box's icon control
                       BoxScript::Press(box.hwnd, IDOK);
                     }});
    // Blocks until the box is closed, so the script must already be in place to press OK.
    dialog.window().ShowMessage(u8"保存しました");
    boxes = script.Wait();
    EXPECT_EQ(ownerSeen, hwnd);
  }});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, ModuleStem());
  // The UTF-8 message given above must arrive as these six UTF-16 units.
  EXPECT_EQ(boxes[0].text, L"\x4FDD\x5B58\x3057\x307E\x3057\x305F");
  EXPECT_EQ(ui::win32::WideToUtf8(boxes[0].caption), ui::AppName());
}

TEST(Window, FileDialogsShowTheFilterAndAnEmptyNameAndReturnTheWidePath) {
  // A folder and names outside ASCII, one of them outside code page 932.
  const TempDir temp;
  const std::filesystem::path dir = temp.dir() / L"vng win32 \x30C6\x30B9\x30C8";
  std::filesystem::create_directories(dir);
  const std::filesystem::path existing = dir / L"pw \x00E4.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // dialog looks for it.
  std::ofstream(existing) << "ABC\n";
  struct Case {
    const char* name;
    ui::FileDialogRequest request;
    std::filesystem::path typed;  // empty: cancel
  };
  ui::FileDialogRequest open;
  open.filterName = u8"ALL File(*.*)";
  open.filterPattern = u8"*.*";
  open.fileMustExist = true;
  // Copied from open to keep the same filter; only the three flags below differ.
  ui::FileDialogRequest save = open;
  save.save = true;
  save.fileMustExist = false;
  save.overwritePrompt = true;
  // The save case names a file that doesn't exist, so no overwrite question comes up and one box
  // per case is the right count.
  const Case cases[] = {
      {"open an existing file", open, existing},
      {"open, cancelled", open, {}},
      {"save under a new name", save, dir / L"new \x30C6.txt"},
      {"save, cancelled", save, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog for each case, so no state carries over.
    TestDialog dialog;
    std::vector<Box> boxes;
    std::optional<std::filesystem::path> chosen;
    RunSteps(dialog, {[&] {
      BoxScript script(DialogHwnd(dialog), {c.typed.empty() ? BoxScript::Cancel() : BoxScript::Choose(c.typed)});
      chosen = dialog.window().AskFile(c.request);
      boxes = script.Wait();
    }});
    // Fatal, because boxes[0] is read next.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].filter, L"ALL File(*.*)");
    EXPECT_EQ(boxes[0].fileName, L"");
    if (c.typed.empty()) {
      // Cancel gives no path at all, not an empty one.
      EXPECT_FALSE(chosen.has_value());
    } else {
      ASSERT_TRUE(chosen.has_value());
      // Compared as wide text, so a detour through code page 932 would show as a lost U+00E4.
      EXPECT_EQ(chosen->wstring(), c.typed.wstring());
    }
  }
  // The bytes expected below hold only under this code page, so another one stops the test here.
  ASSERT_EQ(GetACP(), 932u);
  TestDialog dialog;
  RunSteps(dialog, {[&] {
    // The path box gets the ANSI form of a path; "テ" is in code page 932.
    EXPECT_EQ(dialog.window().PathToText(L"C:\\\x30C6.txt"), "C:\\\x83\x65.txt");
  }});
}

// The procedure that RecordIconErase replaced; it must be set before that one forwards a message.
WNDPROC g_dialogProc = nullptr;
int g_iconErase = 0;
// Counts icon erasures and passes every message on, so the dialog behaves as before.
LRESULT CALLBACK RecordIconErase(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // wParam carries the device context to erase in; a message without one is not counted.
  if (message == WM_ICONERASEBKGND && wParam != 0) ++g_iconErase;
  return CallWindowProcW(g_dialogProc, hwnd, message, wParam, lParam);
}

bool SameColour(COLORREF a, int r, int g, int b) {
  // A failed GetPixel returns CLR_INVALID, which reads as 255, 255, 255 and so matches neither
  // colour used below.
  return GetRValue(a) == r && GetGValue(a) == g && GetBValue(a) == b;
}

// Three steps: paint normally and minimise, paint as an icon and restore, then check the restored
// state and unhook the window procedure.
TEST(Window, PaintDrawsTheIconAndMinimizedPaintGoesThroughIt) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
                      HWND hwnd = DialogHwnd(dialog);
                      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)), dialog.icon);
                      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)), dialog.icon);
                      EXPECT_FALSE(dialog.window().IsIconic());
                      // Paint the icon at (40, 40) and read the screen back: the
                      // padlock's yellow body and the red bar across it.
                      InvalidateRect(hwnd, nullptr, FALSE);
                      // A paint DC draws only within the update region, hence the invalidation of
                      // the whole client area just before.
                      dialog.window().Paint([&](ui::PaintContext& dc) {
                        const ui::Size size = dc.SystemIconSize();
                        EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXICON));
                        EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYICON));
                        dc.DrawIcon(40, 40, dialog.icon);
                      });
                      HDC dc = GetDC(hwnd);
                      // Column 8, row 20 of the icon, offset by the 40, 40 it was drawn at.
                      EXPECT_TRUE(SameColour(GetPixel(dc, 40 + 8, 40 + 20), 255, 255, 0));
                      EXPECT_TRUE(SameColour(GetPixel(dc, 40 + 16, 40 + 16), 255, 0, 0));
                      ReleaseDC(hwnd, dc);
                      // Hooked before minimising, so that no icon erasure is missed.
                      g_dialogProc = reinterpret_cast<WNDPROC>(
                          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordIconErase)));
                      ShowWindow(hwnd, SW_MINIMIZE);
                    },
                    [&] {
                      HWND hwnd = DialogHwnd(dialog);
                      EXPECT_TRUE(dialog.window().IsIconic());
                      // A minimized window has no client area left to invalidate,
                      // so the paint message is sent as the system would.
                      dialog.iconPaints = 0;
                      SendMessageW(hwnd, WM_PAINT, 0, 0);
                      // The counter was reset just before, so this is the one paint sent by hand.
                      EXPECT_EQ(dialog.iconPaints, 1);
                      // At least one, because this counter is not reset and minimising may already
                      // have caused an erasure.
                      EXPECT_GE(g_iconErase, 1) << "the icon background is erased with the paint DC";
                      RECT update = {};
                      // FALSE means that no update region is left; an unvalidated window would be
                      // asked to paint again and again.
                      EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE)) << "the paint was validated";
                      ShowWindow(hwnd, SW_RESTORE);
                    },
                    [&] {
                      EXPECT_FALSE(dialog.window().IsIconic());
                      // Puts the original procedure back before the dialog ends.
                      SetWindowLongPtrW(DialogHwnd(dialog), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialogProc));
                    }});
}

TEST(Window, WaitCursorNestsAndRestoresTheCursor) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    // A known starting cursor, so that the restore at the end can be told from the wait cursor.
    SetCursor(arrow);
    {
      ui::WaitCursor outer(dialog.window());
      EXPECT_EQ(GetCursor(), wait);
      {
        ui::WaitCursor inner(dialog.window());
        EXPECT_EQ(GetCursor(), wait);
      }
      EXPECT_EQ(GetCursor(), wait) << "still inside the outer wait";
      // While waiting the dialog keeps the wait cursor when asked for one.
      SetCursor(arrow);
      // Sent in the form the system uses: the window in wParam, hit-test code and mouse message in
      // lParam.
      SendMessageW(DialogHwnd(dialog), WM_SETCURSOR, reinterpret_cast<WPARAM>(DialogHwnd(dialog)),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      EXPECT_EQ(GetCursor(), wait);
    }
    // Both waits have ended, and the cursor from before the outer one is back.
    EXPECT_EQ(GetCursor(), arrow);
    dialog.window().EndWaitCursor();  // one end too many does nothing
    EXPECT_EQ(GetCursor(), arrow);
  }});
}

TEST(Window, ScrollBarKeepsFullThirtyTwoBitPositions) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
    dialog.scroll.SetScrollRange(0, 1000000);
    // 70000 doesn't fit in 16 bits; cut down it would read back as 4464.
    dialog.scroll.SetScrollPos(70000);
    EXPECT_EQ(dialog.scroll.GetScrollPos(), 70000);
    // The range is read straight from the control, so the wrapper's setter is not checked by its
    // own getter.
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(GetDlgItem(DialogHwnd(dialog), IDC_PW_SCROLL), SB_CTL, &info);
    EXPECT_EQ(info.nMax, 1000000);
    dialog.scroll.SetScrollPos(2000000);
    EXPECT_EQ(dialog.scroll.GetScrollPos(), 1000000) << "clamped to the range";
    // Outside a drag the tracking position follows the thumb.
    EXPECT_EQ(dialog.scroll.GetTrackPos(), 1000000);
  }});
}

TEST(Window, DraggedThumbReportsTheFullTrackingPosition) {
  // A range past 16 bits: the notification's own position would wrap.
  constexpr int kMax = 1000000;
  TestDialog dialog;
  // Declared outside the steps so that it can be joined once the dialog has closed.
  std::thread drag;
  RunSteps(dialog, {[&] {
                      dialog.scroll.SetScrollRange(0, kMax);
                      dialog.scroll.SetScrollPos(0);
                      // The drag comes from another thread, because a scroll bar runs its own
                      // message loop while the thumb is held.
                      drag = DragThumbPastEnd(GetDlgItem(DialogHwnd(dialog), IDC_PW_SCROLL));
                    },
                    [&] {
                      // The step repeats until the last notification is the end of the scroll, so
                      // the dialog isn't closed in mid-drag.
                      if (dialog.scrolls.empty() || dialog.scrolls.back().second != ui::ScrollCode::kEndScroll) {
                        RunStepAgain();
                      }
                    }});
  // A std::thread destroyed while still joinable ends the program, so this comes before any fatal
  // check.
  drag.join();
  ASSERT_FALSE(dialog.trackPositions.empty()) << "no thumb-track notification";
  EXPECT_EQ(dialog.trackPositions.back(), kMax) << "dragged past the end";
  // Cut to 16 bits, 1000000 would have been 16960.
  EXPECT_GT(dialog.trackPositions.back(), 0xFFFF);
  // Starts at 1 to compare neighbours; a position that wrapped would show as a step back.
  for (std::size_t i = 1; i < dialog.trackPositions.size(); ++i) {
    EXPECT_GE(dialog.trackPositions[i], dialog.trackPositions[i - 1]);
  }
}

TEST(Window, UnitsCursorAndClientSizeAreInDialogPixels) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    ui::Window& w = dialog.window();
    const ui::Size client = w.ClientSize();
    // 176 is the template's width, so the conversion must agree with the client area the dialog
    // manager made.
    EXPECT_EQ(client.cx, w.DialogUnitsToPixelsX(176));
    EXPECT_GT(w.DialogUnitsToPixelsX(105), 0);
    RECT pw = {};
    GetWindowRect(GetDlgItem(hwnd, IDC_PW_VIEW), &pw);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&pw), 2);
    // The PW box sits at x 5 in the template.
    EXPECT_EQ(pw.left, w.DialogUnitsToPixelsX(5));

    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    // SetCursorPos takes screen coordinates, so the client origin is added here and
    // CursorClientPos has to take it off again.
    SetCursorPos(origin.x + 30, origin.y + 40);
    const ui::Point p = w.CursorClientPos();
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
  }});
}

}  // namespace
}  // namespace vng_test
