// The system menu's own items of the program's dialog under Wine: the real
// menu's items and their state, F6 and F8 and the menu commands through
// the real modal loop, the preview in a real message box, and files saved
// through the real save dialogs after a pass taken back.
#include "filter/ng_filter.h"
#include "fixture.h"

namespace vng_test {
namespace {

struct MenuLine {
  UINT id = 0;
  UINT state = 0;  // GetMenuState by position
  std::wstring text;
};

std::vector<MenuLine> SystemMenuLines(HWND dialog) {
  std::vector<MenuLine> lines;
  HMENU menu = GetSystemMenu(dialog, FALSE);
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MenuLine line;
    line.id = GetMenuItemID(menu, i);
    line.state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    line.text = text;
    lines.push_back(line);
  }
  return lines;
}

bool UndoGreyed(HWND dialog) {
  return (GetMenuState(GetSystemMenu(dialog, FALSE), vng_app::kUndoCommand, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

std::vector<std::wstring> MaskedRows(HWND dialog) {
  std::vector<std::wstring> rows;
  for (const std::wstring& line : ViewLines(dialog)) rows.push_back(line == L"**************" ? L"*" : L"-");
  return rows;
}

// Replaces the NG WORD text as typing over a selection of all of it would.
void RetypeNgWords(CVoridNGwordGUIDlg& dialog, std::wstring_view text) {
  HWND ng = Focus(dialog, IDC_NGWORD);
  SendMessageW(ng, EM_SETSEL, 0, -1);
  TypeInto(ng, text);
}

TEST_F(WineCommands, TheSystemMenuEndsWithTheTwoItemsAfterASeparator) {
  CVoridNGwordGUIDlg dialog;
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    const std::vector<MenuLine> lines = SystemMenuLines(hwnd);
    ASSERT_GE(lines.size(), 4u) << "the standard items come first";
    const std::size_t n = lines.size();
    EXPECT_NE(lines[n - 3].state & MF_SEPARATOR, 0u);
    EXPECT_EQ(lines[n - 2].id, static_cast<UINT>(vng_app::kPreviewCommand));
    EXPECT_EQ(lines[n - 2].text, Widen(vng_app::kPreviewItemText));
    EXPECT_EQ(lines[n - 2].state & MF_GRAYED, 0u);
    EXPECT_EQ(lines[n - 1].id, static_cast<UINT>(vng_app::kUndoCommand));
    EXPECT_EQ(lines[n - 1].text, Widen(vng_app::kUndoItemText));
    EXPECT_NE(lines[n - 1].state & MF_GRAYED, 0u) << "nothing to take back yet";
    // The standard items are still there and still work.
    bool hasClose = false;
    for (const MenuLine& l : lines) hasClose = hasClose || l.id == SC_CLOSE;
    EXPECT_TRUE(hasClose);
  }});
}

// F6 posted to a control and the menu command sent as the menu sends it
// both show the preview in one real message box and change nothing.
TEST_F(WineCommands, F6AndTheMenuCommandShowThePreviewAndChangeNothing) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  using Trigger = std::function<void(CVoridNGwordGUIDlg&)>;
  const Trigger f6 = [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_NGWORD), VK_F6); };
  const Trigger f6OnLoad = [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_LOAD), VK_F6); };
  const Trigger menu = [](CVoridNGwordGUIDlg& d) {
    PostMessageW(DialogHwnd(d), WM_SYSCOMMAND, vng_app::kPreviewCommand, 0);
  };
  const std::u8string preview =
      u8"削除される件数: 2\n残る件数: 23\n\n削除の多いNGワード:\n100003（1行目）: 1 件\n"
      u8"100007（2行目）: 1 件\n\n何も削除しないNGワード: 1 語";
  struct Case {
    const char* name;
    Trigger trigger;
    std::wstring ngText;
    std::u8string message;
  };
  const Case cases[] = {
      {"F6 in the NG WORD box", f6, L"100003\r\n100007\r\nZZZ", preview},
      {"F6 on the Load button", f6OnLoad, L"100003\r\n100007\r\nZZZ", preview},
      {"the system menu's item", menu, L"100003\r\n100007\r\nZZZ", preview},
      {"a word over 15 bytes: the Delete command's refusal", f6, L"100003\r\nPASSWORD1000070X",
       u8"15バイトを超えるNGワードがあります（2行目）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    std::string logBefore;
    std::vector<std::wstring> rowsBefore;
    RunOnList(dialog, list,
              {[&] { TypeInto(Focus(dialog, IDC_NGWORD), c.ngText); },
               [&] {
                 logBefore = vng::TheNgLog().text();
                 rowsBefore = ViewLines(hwnd);
                 AnswerOk(1);
                 c.trigger(dialog);
               },
               [&] {
                 const std::vector<Box> boxes = Answered();
                 ASSERT_EQ(boxes.size(), 1u);
                 EXPECT_EQ(boxes[0].caption, ModuleStem());
                 EXPECT_EQ(boxes[0].text, Widen(c.message));
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"0");
                 EXPECT_EQ(ViewLines(hwnd), rowsBefore);
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore);
                 EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), c.ngText);
                 EXPECT_TRUE(UndoGreyed(hwnd)) << "a preview is nothing to take back";
               }});
  }
}

// F8 posted to a control and the menu command sent as the menu sends it
// both take back the last pass; the item greys again when nothing is left.
TEST_F(WineCommands, F8AndTheMenuCommandTakeBackTheLastPass) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  struct Case {
    const char* name;
    std::function<void(CVoridNGwordGUIDlg&)> undo;
  };
  const Case cases[] = {
      {"F8 in the NG WORD box", [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_NGWORD), VK_F8); }},
      {"F8 on the Load button", [](CVoridNGwordGUIDlg& d) { PostKey(Focus(d, IDC_LOAD), VK_F8); }},
      {"the system menu's item",
       [](CVoridNGwordGUIDlg& d) { PostMessageW(DialogHwnd(d), WM_SYSCOMMAND, vng_app::kUndoCommand, 0); }},
  };
  const std::vector<std::wstring> none(10, L"-");
  std::vector<std::wstring> first = none;  // rows 3 and 7
  first[3] = first[7] = L"*";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    std::string logBefore;
    RunOnList(dialog, list,
              {[&] {
                 logBefore = vng::TheNgLog().text();
                 TypeInto(Focus(dialog, IDC_NGWORD), L"100003\r\n100007");
               },
               [&] { PostKey(Focus(dialog, IDC_NGWORD), VK_F5); },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"2");
                 EXPECT_FALSE(UndoGreyed(hwnd));
                 RetypeNgWords(dialog, L"n,P");
                 PostKey(Focus(dialog, IDC_NGWORD), VK_F5);
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"25");
                 EXPECT_EQ(MaskedRows(hwnd), std::vector<std::wstring>(10, L"*"));
                 c.undo(dialog);
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"2");
                 EXPECT_EQ(MaskedRows(hwnd), first);
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore + "100003\r\n100007\r\n");
                 EXPECT_FALSE(UndoGreyed(hwnd));
                 c.undo(dialog);
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"0");
                 EXPECT_EQ(MaskedRows(hwnd), none);
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore);
                 EXPECT_TRUE(UndoGreyed(hwnd));
                 c.undo(dialog);
               },
               [&] {
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"0");
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore);
                 EXPECT_TRUE(IsWindowVisible(hwnd));
               }});
  }
}

// NEW-PW, HAZURE and NGLOG saved through the real save dialogs after one
// F5, and again after a second F5 taken back by F8: the same bytes.
TEST_F(WineCommands, FilesSavedAfterAPassTakenBackEqualThoseBeforeIt) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  const int buttons[] = {IDC_SAVE_NEWPW, IDC_SAVE_HAZURE, IDC_SAVE_NGLOG};
  const std::wstring names[] = {L"new-pw", L"hazure", L"nglog"};
  const auto file = [&](int k, const wchar_t* when) { return Path(names[k] + L" " + when + L".txt"); };

  CVoridNGwordGUIDlg dialog;
  std::vector<Step> steps;
  // One save through its dialog and the "saved" box.
  const auto save = [&](int k, const wchar_t* when) {
    steps.push_back([&, k, when] {
      Answer({BoxScript::Choose(file(k, when)), BoxScript::Ok()});
      PostMessageW(GetDlgItem(hwnd, buttons[k]), BM_CLICK, 0, 0);
    });
    steps.push_back([&] { EXPECT_EQ(Answered().size(), 2u); });
  };
  steps.push_back([&] { TypeInto(Focus(dialog, IDC_NGWORD), L"100003\r\n100017"); });
  steps.push_back([&] { PostKey(Focus(dialog, IDC_NGWORD), VK_F5); });
  for (int k = 0; k < 3; ++k) save(k, L"one");
  steps.push_back([&] {
    EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"2");
    RetypeNgWords(dialog, L"10000n");
    PostKey(Focus(dialog, IDC_NGWORD), VK_F5);
  });
  steps.push_back([&] {
    EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"11");
    PostKey(Focus(dialog, IDC_NGWORD), VK_F8);
  });
  for (int k = 0; k < 3; ++k) save(k, L"undone");
  RunOnList(dialog, list, std::move(steps));

  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::PrintToString(names[k]));
    const std::string one = ReadBytes(file(k, L"one"));
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(ReadBytes(file(k, L"undone")), one);
  }
  EXPECT_NE(ReadBytes(file(1, L"one")).find(Row(17)), std::string::npos);
}

}  // namespace
}  // namespace vng_test
