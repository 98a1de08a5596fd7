// The program's own dialog on the real window layer: start-up state, OK
// ignored, cancel releasing the list, the minimized icon, and the view's
// rows in the real PW box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/voridngwordgui_dlg.h"
#include "harness.h"
#include "list/password_list.h"
#include "resource.h"
#include "tests/support/temp_dir.h"

namespace vng_test {
namespace {

// A password file of the given rows in `folder`, CR LF ends.
std::filesystem::path WritePasswordFile(const TempDir& folder, const char* name, int rows) {
  std::string bytes;
  // Gives 14-character rows that tell their own index: row 9 is PASSWORD100009. The number keeps
  // six digits up to 900000 rows.
  for (int i = 0; i < rows; ++i) bytes += "PASSWORD" + std::to_string(100000 + i) + "\r\n";
  return folder.Write(name, bytes);
}

TEST(AppDialog, StartsWithItsIconValuesAndFocusThenEscReleasesTheList) {
  const TempDir folder;
  ASSERT_EQ(vng::LoadPasswordFile(WritePasswordFile(folder, "esc.txt", 12)).result, vng::LoadResult::kLoaded);
  // Without this, the last check of the test would also pass for a list that had never been
  // loaded.
  ASSERT_TRUE(vng::ThePasswordList().loaded());
  CVoridNGwordGUIDlg dialog;
  // A null icon must stop the test here, since the comparisons below would accept null on both
  // sides.
  ASSERT_NE(dialog.m_hIcon, nullptr) << "IDI_MAIN_ICON from the exe's resources";
  // Kept outside the steps because the handle is still needed after the dialog has ended, to see
  // that its window is gone.
  HWND hwnd = nullptr;
  const int result = RunSteps(dialog, {[&] {
                                         hwnd = DialogHwnd(dialog);
                                         EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)),
                                                   dialog.m_hIcon);
                                         EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)),
                                                   dialog.m_hIcon);
                                         // GetFocus only sees windows of the calling thread's
                                         // message queue, so this step has to run on the dialog's
                                         // own thread.
                                         EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_LOAD);
                                         // The boxes start at 0 even though a list of 12 entries
                                         // was loaded before the dialog opened.
                                         for (int id : {IDC_CURRENT, IDC_TOTAL, IDC_DELETED}) {
                                           EXPECT_EQ(ItemText(hwnd, id), L"0") << id;
                                         }
                                         EXPECT_EQ(ItemText(hwnd, IDC_PATH), L"");
                                         EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"");
                                         EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0)),
                                                   dialog.m_hIcon);
                                         PostKey(GetFocus(), VK_ESCAPE);
                                       },
                                       [] {}});
  // 2 is IDCANCEL, the command that Esc gives in a dialog.
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(vng::ThePasswordList().loaded()) << "cancel releases the list";
}

TEST(AppDialog, EnterInThePathBoxOverTheNgWordSideChangesNothing) {
  CVoridNGwordGUIDlg dialog;
  const int result = RunSteps(dialog, {[&] {
                                         HWND hwnd = DialogHwnd(dialog);
                                         // Pointer over the NG WORD half.
                                         RECT ng = {};
                                         GetWindowRect(GetDlgItem(hwnd, IDC_NGWORD), &ng);
                                         // GetWindowRect and SetCursorPos both use screen
                                         // coordinates, so no conversion is needed. This moves the
                                         // real pointer of the desktop.
                                         SetCursorPos(ng.left + 20, ng.top + 20);
                                         SetDlgItemTextW(hwnd, IDC_PATH, L"C:\\typed.txt");
                                         dialog.window().SetFocus(IDC_PATH);
                                         // In a dialog, Enter in a single-line edit box arrives as
                                         // the default button's command or IDOK. The effects are
                                         // checked in the next step, once the posted key has been
                                         // through the message loop.
                                         PostKey(GetDlgItem(hwnd, IDC_PATH), VK_RETURN);
                                       },
                                       [&] {
                                         HWND hwnd = DialogHwnd(dialog);
                                         EXPECT_TRUE(IsWindowVisible(hwnd));
                                         // The typed path must stay as it was and the NG WORD box
                                         // empty, so Enter neither loads nor clears anything.
                                         EXPECT_EQ(ItemText(hwnd, IDC_PATH), L"C:\\typed.txt");
                                         EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), L"");
                                         EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_PATH);
                                       }});
  EXPECT_EQ(result, kLeftOpen) << "OK never closes the window";
}

TEST(AppDialog, MinimizedPaintErasesTheIconBackground) {
  // The counter and the saved procedure are static because a lambda has to be free of captures to
  // convert to a WNDPROC.
  static int erases = 0;
  static WNDPROC base = nullptr;
  // A static keeps its value when the test is repeated in one process, so the count starts over
  // here.
  erases = 0;
  CVoridNGwordGUIDlg dialog;
  RunSteps(dialog, {[&] {
                      HWND hwnd = DialogHwnd(dialog);
                      // SetWindowLongPtrW returns the procedure it replaces. The hook hands each
                      // message on to it, so the dialog behaves as before and is merely watched.
                      base = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                          hwnd, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                            // wParam carries the device context to erase; a message without one is
                            // not counted.
                            if (m == WM_ICONERASEBKGND && w != 0) ++erases;
                            return CallWindowProcW(base, h, m, w, l);
                          })));
                      ShowWindow(hwnd, SW_MINIMIZE);
                    },
                    [&] {
                      HWND hwnd = DialogHwnd(dialog);
                      // A failed ASSERT leaves only this lambda, not the whole test, so later
                      // steps can still run.
                      ASSERT_TRUE(IsIconic(hwnd));
                      // Minimizing may itself have caused erases, so only the difference across
                      // the WM_PAINT sent below is compared. SendMessageW returns after the
                      // message is handled, which makes the count final by the next line.
                      const int before = erases;
                      SendMessageW(hwnd, WM_PAINT, 0, 0);
                      EXPECT_EQ(erases, before + 1);
                      ShowWindow(hwnd, SW_RESTORE);
                    },
                    [&] {
                      HWND hwnd = DialogHwnd(dialog);
                      EXPECT_FALSE(IsIconic(hwnd));
                      const int before = erases;
                      SendMessageW(hwnd, WM_PAINT, 0, 0);
                      EXPECT_EQ(erases, before) << "restored: the normal dialog paint";
                      // The dialog gets its own procedure back before it is torn down, so the hook
                      // sees none of the closing messages.
                      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
                    }});
}

TEST(AppDialog, LoadedRowsShowAsLinesOfThePwBox) {
  CVoridNGwordGUIDlg dialog;
  const TempDir folder;
  const std::filesystem::path file = WritePasswordFile(folder, "rows.txt", 25);
  RunSteps(dialog, {[&] {
                      HWND hwnd = DialogHwnd(dialog);
                      // Loading happens inside a step because the results are read from the
                      // dialog's controls, which exist only while it is open.
                      dialog.LoadFromPath(file);
                      EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), L"25");
                      HWND pw = GetDlgItem(hwnd, IDC_PW_VIEW);
                      // A line break after the tenth row would make the edit control report an
                      // eleventh, empty line.
                      EXPECT_EQ(SendMessageW(pw, EM_GETLINECOUNT, 0, 0), 10);
                      // EM_GETLINE reads the buffer's capacity from its first WORD, so that is set
                      // before the call: 31 of the 32 characters.
                      wchar_t line[32] = {};
                      *reinterpret_cast<WORD*>(line) = 31;
                      // Lines count from 0, so 9 is the tenth row. The control adds no terminating
                      // null, hence the string is built from the returned length.
                      const LRESULT n = SendMessageW(pw, EM_GETLINE, 9, reinterpret_cast<LPARAM>(line));
                      EXPECT_EQ(std::wstring(line, static_cast<std::size_t>(n)), L"PASSWORD100009");
                      // Page Down through the real loop moves the view and the thumb.
                      PostKey(GetDlgItem(hwnd, IDC_NGWORD), VK_NEXT);
                    },
                    [&] {
                      HWND hwnd = DialogHwnd(dialog);
                      // One page takes the first row from 0 to 10, still below the limit of 15 for
                      // 25 entries, so this is a full page.
                      EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"10");
                      EXPECT_EQ(GetScrollPos(GetDlgItem(hwnd, IDC_PW_SCROLL), SB_CTL), 10);
                      HWND pw = GetDlgItem(hwnd, IDC_PW_VIEW);
                      wchar_t line[32] = {};
                      *reinterpret_cast<WORD*>(line) = 31;
                      const LRESULT n = SendMessageW(pw, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
                      // The top line is now entry 10, which follows directly on the last line of
                      // the previous page.
                      EXPECT_EQ(std::wstring(line, static_cast<std::size_t>(n)), L"PASSWORD100010");
                    }});
  // The list is program-wide, not a local of this test, so it is released here to keep the 25 rows
  // from reaching later tests in the same process.
  vng::ReleaseList();
}

}  // namespace
}  // namespace vng_test
