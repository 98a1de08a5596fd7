// The program's dialog under Wine never changes what the user typed,
// pasted or sees: a pasted megabyte of NG words reaches the pass whole and
// gives the batch command's result, text the code page cannot hold is
// refused, an added selection is a line of its own with the caret after
// it, a load that ends with no list shows no rows, the path box shows the
// file name, Enter on the focused Load button right after start opens the
// Load dialog, and the font draws every glyph of a row inside the PW box.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "filter/ng_filter.h"
#include "fixture.h"
#include "list/test_hooks.h"
#include "list/text_file.h"

namespace vng_test {
namespace {

void Paste(HWND owner, HWND box, const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(owner));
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

std::vector<std::wstring> BoxTexts(const std::vector<Box>& boxes) {
  std::vector<std::wstring> texts;
  for (const Box& b : boxes) texts.push_back(b.text);
  return texts;
}

// Runs the batch command on the list with the NG text as one pass and
// returns its HAZURE file (nullopt when it did not run to the end).
std::optional<std::string> BatchHazure(const std::filesystem::path& list, const std::filesystem::path& words,
                                       const std::filesystem::path& hazure) {
  std::wstring command = L"\"" + std::filesystem::path(VNG_BATCH_EXE).wstring() + L"\" \"" + list.wstring() +
                         L"\" -w \"" + words.wstring() + L"\" --hazure \"" + hazure.wstring() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (code != 0) return std::nullopt;
  std::ifstream in(hazure, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The entries of the list the window marks, as the HAZURE file holds them.
std::string MarkedRows() {
  const vng::PasswordList& list = vng::ThePasswordList();
  std::string rows;
  for (std::uint32_t i = 0; i < list.entryCount(); ++i) {
    if (!list.flag(i)) continue;
    std::string_view entry = list.entry(i);
    const bool lf = !entry.empty() && entry.back() == '\n';
    rows.append(entry.substr(0, entry.size() - (lf ? 1 : 0)));
    if (lf) rows += "\r\n";
  }
  return rows;
}

TEST_F(WineCommands, PastedAndTypedNgWordsGiveTheBatchCommandsPass) {
  // One entry in three holds an "A" word; entry 7 only the last word.
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    file += i % 3 == 0 ? "QA" : "QB";
    file += std::to_string(10000 + i).substr(1);
    file += "QQQQQQQQ\r\n";
  }
  const std::filesystem::path list = WriteBytes(L"list.txt", file);
  std::wstring pasted;
  for (int i = 0; pasted.size() < (std::size_t{1} << 20); ++i) {
    pasted += L"A" + std::to_wstring(10000 + i % 10000).substr(1) + L"\r\n";
  }
  pasted += L"B0007";
  const std::wstring typed = L"B0010\r\nQB001\r\n3,0\r\nA0,nnn";
  struct Case {
    const char* name;
    std::wstring text;
    bool paste;
  };
  const Case cases[] = {{"a pasted megabyte", pasted, true}, {"typed words", typed, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    HWND hwnd = nullptr;
    RunSteps(dialog, {[&] {
                        hwnd = DialogHwnd(dialog);
                        dialog.LoadFromPath(list);
                        HWND ng = Focus(dialog, IDC_NGWORD);
                        if (c.paste) {
                          Paste(hwnd, ng, c.text);
                        } else {
                          TypeInto(ng, c.text);
                        }
                      },
                      [&] { PostKey(GetDlgItem(hwnd, IDC_NGWORD), VK_F5); },
                      [&] {
                        const std::string bytes(c.text.begin(), c.text.end());
                        ASSERT_EQ(dialog.m_strNgWords.size(), bytes.size()) << "the box kept the text whole";
                        ASSERT_TRUE(dialog.m_strNgWords == bytes);
                        const std::filesystem::path words = WriteBytes(L"words.txt", bytes);
                        const std::optional<std::string> hazure = BatchHazure(list, words, Path(L"hazure.txt"));
                        ASSERT_TRUE(hazure.has_value()) << "the batch command did not run";
                        EXPECT_EQ(MarkedRows(), *hazure);
                        EXPECT_NE(*hazure, "");
                        EXPECT_EQ(ItemText(hwnd, IDC_DELETED), std::to_wstring(std::count(hazure->begin(), hazure->end(), '\n')));
                      }});
  }
}

TEST_F(WineCommands, NgTextTheCodePageCannotHoldIsRefusedWithItsLine) {
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring message;
  };
  const Case cases[] = {
      {"an accented letter", L"SEX\r\nCAF\x00C9", Widen(u8"使えない文字を含むNGワードがあります（2行目）")},
      {"an emoji on the first line", L"\xD83D\xDE00\r\nPASS", Widen(u8"使えない文字を含むNGワードがあります（1行目）")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoridNGwordGUIDlg dialog;
    std::string logBefore;
    RunOnList(dialog, list,
              {[&] {
                 logBefore = vng::TheNgLog().text();
                 Paste(hwnd, Focus(dialog, IDC_NGWORD), c.text);
               },
               // A push after it (a page down) keeps what the box holds.
               [&] { PostKey(GetDlgItem(hwnd, IDC_NGWORD), VK_NEXT); },
               [&] {
                 AnswerOk(1);
                 PostKey(GetDlgItem(hwnd, IDC_NGWORD), VK_F5);
               },
               [&] {
                 EXPECT_EQ(BoxTexts(Answered()), std::vector<std::wstring>{c.message});
                 EXPECT_EQ(ItemText(hwnd, IDC_DELETED), L"0");
                 EXPECT_EQ(vng::TheNgLog().text(), logBefore) << "nothing logged";
                 EXPECT_EQ(ItemText(hwnd, IDC_NGWORD), c.text) << "the box kept the character";
                 EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"10");
               }});
  }
}

// Typed «SEX» without a line break, the pointer on the password side, Enter
// in the NG WORD box: the selection is added on a line of its own, Enter
// then starts a new line at the end, and the next word goes there.
TEST_F(WineCommands, AnAddedSelectionIsItsOwnLineAndTheNextWordGoesBelowIt) {
  const std::filesystem::path list = WriteBytes(L"list.txt", "ABCDEFGHIJKLMN\r\nOPQRSTUVWXYZ01\r\n");
  CVoridNGwordGUIDlg dialog;
  HWND hwnd = nullptr;
  HWND ng = nullptr;
  std::wstring many;
  for (int i = 0; i < 40; ++i) many += L"W" + std::to_wstring(i) + L"\r";
  RunSteps(dialog, {[&] {
                      hwnd = DialogHwnd(dialog);
                      dialog.LoadFromPath(list);
                      ng = Focus(dialog, IDC_NGWORD);
                      TypeInto(ng, many + L"SEX");
                    },
                    [&] {
                      // The caret back at the start, as a click there would put it.
                      SendMessageW(ng, EM_SETSEL, 0, 0);
                      SendMessageW(ng, EM_SCROLLCARET, 0, 0);
                      SendDlgItemMessageW(hwnd, IDC_PW_VIEW, EM_SETSEL, 10, 13);
                      PointerAtClientX(hwnd, BoundaryX(hwnd));
                      PostKey(ng, VK_RETURN);
                    },
                    [&] { TypeInto(ng, L"LOVE"); },
                    [&] {
                      std::string want;
                      for (int i = 0; i < 40; ++i) {
                        want += 'W';
                        want += std::to_string(i);
                        want += "\r\n";
                      }
                      want += "SEX\r\nKLM\r\n\r\nLOVE";
                      EXPECT_EQ(dialog.m_strNgWords, want);
                      EXPECT_GT(SendMessageW(ng, EM_GETFIRSTVISIBLELINE, 0, 0), 20) << "the end of the text is in view";
                    }});
}

TEST_F(WineCommands, ALoadThatEndsWithNoListShowsNoRows) {
  const std::filesystem::path old = WriteList(L"old.txt", 25, 500);
  const std::filesystem::path list = WriteList(L"list.txt", 25);
  CVoridNGwordGUIDlg dialog;
  RunOnList(dialog, old,
            {[&] { PostKey(GetDlgItem(hwnd, IDC_PW_VIEW), VK_NEXT); },
             [&] {
               ASSERT_EQ(ThumbPos(hwnd), 10);
               AnswerOk(1);
               vng::test_hooks::FailReadsAfter(100);
               dialog.LoadFromPath(list);
               vng::test_hooks::FailReadsAfter(std::nullopt);
             },
             [&] {
               EXPECT_EQ(BoxTexts(Answered()),
                         std::vector<std::wstring>{Widen(u8"パスワードファイルを読み込めませんでした")});
               EXPECT_EQ(ItemText(hwnd, IDC_PW_VIEW), L"");
               EXPECT_EQ(ItemText(hwnd, IDC_TOTAL), L"0");
               EXPECT_EQ(ItemText(hwnd, IDC_CURRENT), L"0");
               EXPECT_EQ(ThumbPos(hwnd), 0);
               int low = -1;
               int high = -1;
               GetScrollRange(GetDlgItem(hwnd, IDC_PW_SCROLL), SB_CTL, &low, &high);
               EXPECT_EQ(high, 0);
             }});
}

TEST_F(WineCommands, ThePathBoxShowsTheFileNameAfterALoad) {
  const std::filesystem::path folder = Path(std::wstring(60, L'f'));
  std::filesystem::create_directories(folder);
  const std::filesystem::path list = folder / L"pw1000_lf.txt";
  std::ofstream(list, std::ios::binary) << "ABC\r\n";
  CVoridNGwordGUIDlg dialog;
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    dialog.LoadFromPath(list);
    HWND path = GetDlgItem(hwnd, IDC_PATH);
    const std::wstring shown = ItemText(hwnd, IDC_PATH);
    ASSERT_EQ(shown, list.wstring());
    RECT rect = {};
    SendMessageW(path, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    const LRESULT last = SendMessageW(path, EM_POSFROMCHAR, shown.size() - 1, 0);
    EXPECT_GT(SendMessageW(path, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_LT(static_cast<short>(LOWORD(last)), rect.right) << "the file name is in view";
  }});
}

TEST_F(WineCommands, EnterOnTheFocusedLoadButtonRightAfterStartOpensTheLoadDialog) {
  CVoridNGwordGUIDlg dialog;
  std::unique_ptr<BoxScript> script;
  HWND hwnd = nullptr;
  RunSteps(dialog, {[&] {
                      hwnd = DialogHwnd(dialog);
                      ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDC_LOAD) << "the focus as the dialog put it";
                      script = std::make_unique<BoxScript>(hwnd, std::vector<BoxScript::Action>{BoxScript::Cancel()});
                      PostKey(GetFocus(), VK_RETURN);
                    },
                    [&] {
                      if (script && !script->finished()) RunStepAgain();
                    },
                    [&] {
                      ASSERT_NE(script, nullptr);
                      ExpectNoBoxLeft(hwnd);
                      ASSERT_EQ(script->seen().size(), 1u);
                      EXPECT_EQ(script->seen()[0].filter, L"ALL File(*.*)");
                      EXPECT_TRUE(IsWindowVisible(hwnd));
                    }});
}

// The PW box drawn into a bitmap of our own: pixels of the cell of one
// character of a row.
class DrawnBox {
 public:
  explicit DrawnBox(HWND box) : box_(box) {
    GetClientRect(box, &client_);
    HDC screen = GetDC(box);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, client_.right, client_.bottom);
    ReleaseDC(box, screen);
    old_ = SelectObject(dc_, bitmap_);
    SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~DrawnBox() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // Dark pixels in the cell of the character at `index` of the box's text,
  // from its top to where the next line starts.
  int DarkPixelsOf(int index) const {
    const LRESULT at = SendMessageW(box_, EM_POSFROMCHAR, index, 0);
    const LRESULT next = SendMessageW(box_, EM_POSFROMCHAR, index + 1, 0);
    const int x0 = static_cast<short>(LOWORD(at));
    const int y0 = static_cast<short>(HIWORD(at));
    const int x1 = static_cast<short>(LOWORD(next));
    TEXTMETRICW metrics = {};
    HDC dc = GetDC(box_);
    HGDIOBJ font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box_, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, font);
    ReleaseDC(box_, dc);
    int dark = 0;
    for (int y = y0; y < y0 + metrics.tmHeight && y < client_.bottom; ++y) {
      for (int x = x0; x < x1; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++dark;
      }
    }
    return dark;
  }

 private:
  HWND box_;
  RECT client_ = {};
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Rows of every printable ASCII character, then of every half-width
// katakana, each cell checked for pixels of its glyph; a row of spaces shows
// what an empty cell holds. A glyph that the box cuts off (the underscore
// drawn below the line) leaves its cell as empty as a space.
TEST_F(WineCommands, EveryGlyphOfARowIsDrawnInsideThePwBox) {
  struct Set {
    const char* name;
    unsigned first, last;  // byte values of the code page
  };
  const Set sets[] = {{"printable ASCII", 0x21, 0x7E}, {"half-width katakana", 0xA1, 0xDF}};
  constexpr int kRow = 14;
  for (const Set& set : sets) {
    SCOPED_TRACE(set.name);
    std::string glyphs;
    for (unsigned b = set.first; b <= set.last; ++b) glyphs += static_cast<char>(b);
    std::string file = std::string(kRow, ' ') + "\r\n";
    for (std::size_t at = 0; at < glyphs.size(); at += kRow) {
      std::string row = glyphs.substr(at, kRow);
      row.resize(kRow, ' ');
      file += row + "\r\n";
    }
    const std::filesystem::path list = WriteBytes(L"glyphs.txt", file);
    CVoridNGwordGUIDlg dialog;
    RunSteps(dialog, {[&] {
      HWND hwnd = DialogHwnd(dialog);
      dialog.LoadFromPath(list);
      const DrawnBox drawn(GetDlgItem(hwnd, IDC_PW_VIEW));
      // Shown rows are joined by CR LF: row r, column c is at r * 16 + c.
      const int blank = std::max(drawn.DarkPixelsOf(3), drawn.DarkPixelsOf(10));
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const int index = static_cast<int>((1 + i / kRow) * (kRow + 2) + i % kRow);
        EXPECT_GT(drawn.DarkPixelsOf(index), blank)
            << "no pixels of byte 0x" << std::hex << (static_cast<unsigned>(glyphs[i]) & 0xFF) << " inside the box";
      }
    }});
  }
}

}  // namespace
}  // namespace vng_test
