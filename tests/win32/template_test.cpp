// The dialog template as built into the exe and as the dialog manager
// creates it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "test_dialog.h"

namespace vng_test {
namespace {

// Checks the dialog twice against one table of expected controls: first the raw template resource,
// decoded field by field, then the live window that the dialog manager builds from it. Both tests
// walk kControls by position, so its rows must stay in template order, which is also the order of
// the child windows and of the tab stops. A text of "0" marks a count box that is empty in the
// template and filled when the dialog starts, so the two tests expect different text there.
struct ExpectedControl {
  // The labels share the id -1, so a control is matched by its position and not looked up by id.
  int id;
  const wchar_t* cls;
  DWORD style;  // without WS_CHILD | WS_VISIBLE, which every control has
  const wchar_t* text;
  // The RECT's right and bottom hold width and height, not edges: {41, 5, 129, 12} ends at x 170.
  RECT du;  // x, y, width, height in dialog units
};

constexpr DWORD kEdit = ES_LEFT | WS_BORDER | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | WS_GROUP;

const ExpectedControl kControls[] = {
    {IDC_LOAD, L"Button", kButton, L"Load(F1)", {5, 5, 36, 12}},
    {IDC_PATH, L"Edit", kEdit | ES_AUTOHSCROLL, L"", {41, 5, 129, 12}},
    {IDC_PW_VIEW, L"Edit", kEdit | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_WANTRETURN, L"", {5, 38, 65, 85}},
    {IDC_PW_SCROLL, L"ScrollBar", SBS_VERT, L"", {70, 38, 10, 85}},
    {-1, L"Static", kLabel, L"PW", {6, 21, 9, 8}},
    {IDC_NGWORD, L"Edit", kEdit | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, L"", {110, 31, 60, 93}},
    {-1, L"Static", kLabel, L"NG WORD", {110, 23, 29, 8}},
    {IDC_CURRENT, L"Edit", kEdit, L"0", {42, 125, 39, 12}},
    {-1, L"Static", kLabel, L"TOTAL", {19, 141, 21, 8}},
    {-1, L"Static", kLabel, L"CURRENT", {11, 127, 29, 8}},
    {IDC_TOTAL, L"Edit", kEdit | ES_READONLY, L"0", {42, 139, 39, 12}},
    {IDC_ADD_NG, L"Button", kButton, L">>", {84, 71, 21, 20}},
    {IDC_DELETE_PW, L"Button", kButton, L"DELETE PW(F5)", {110, 124, 55, 15}},
    {IDC_SAVE_NEWPW, L"Button", kButton, L"SAVE NEW-PW", {110, 141, 55, 14}},
    {-1, L"Static", kLabel, L"DELETED", {11, 155, 29, 8}},
    {IDC_DELETED, L"Edit", kEdit | ES_READONLY | ES_AUTOHSCROLL, L"0", {42, 153, 39, 12}},
    {IDC_SAVE_HAZURE, L"Button", kButton | BS_MULTILINE, L"SAVE\r\nHAZURE", {110, 156, 27, 22}},
    {-1, L"Static", kLabel, L"0123456789ABCD", {8, 30, 57, 8}},
    {IDC_SAVE_NGLOG, L"Button", kButton | BS_MULTILINE, L"SAVE\r\nNGLOG", {140, 156, 25, 22}},
};

// DS_SETFONT is what makes the template carry the point size, weight, italic, charset and face
// name that are read after the caption.
constexpr DWORD kDialogStyle =
    DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kDialogExStyle = WS_EX_ACCEPTFILES | WS_EX_APPWINDOW | WS_EX_CLIENTEDGE;
const wchar_t kCaption[] = L"voridNGwordGUI (2022/01/29)";
const wchar_t kFontFace[] = L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF";  // ＭＳ ゴシック

// The template resource read field by field (the extended template layout).
struct Reader {
  // Every read moves p forward, so fields must be taken in layout order, and those not checked
  // must still be read to be skipped.
  const BYTE* p;
  WORD Word() {
    WORD v;
    // Copying the bytes avoids any demand on the alignment of p.
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
  }
  DWORD Dword() {
    DWORD v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  BYTE Byte() { return *p++; }
  // A string, or an ordinal written as L"#n".
  std::wstring SzOrOrdinal() {
    // The first word decides the form: 0 is an empty string and takes one word, 0xFFFF announces
    // an ordinal in the next word (0xFFFF 0x0080 gives "#128"), and anything else is the first
    // character.
    WORD first = Word();
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    std::wstring s;
    // The loop also consumes the terminating zero, leaving p at the next field.
    for (WORD c = first; c != 0; c = Word()) s.push_back(static_cast<wchar_t>(c));
    return s;
  }
  // Padding is counted from the start of the template, not from the address: offset 90 moves to
  // 92, and 92 stays.
  void Align4(const BYTE* base) {
    while ((p - base) % 4 != 0) ++p;
  }
};

TEST(Template, ResourceHoldsEveryFieldAsWritten) {
  // A null module means the running test program, so this reads the template linked into it, not
  // the one in the GUI exe.
  HRSRC res = FindResourceExW(nullptr, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(IDD_MAIN_DIALOG),
                              MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
  ASSERT_NE(res, nullptr) << "IDD_MAIN_DIALOG under the Japanese language";
  const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
  Reader r{base};
  EXPECT_EQ(r.Word(), 1);       // dlgVer
  EXPECT_EQ(r.Word(), 0xFFFF);  // extended template
  r.Dword();                    // helpID
  EXPECT_EQ(r.Dword(), kDialogExStyle);
  EXPECT_EQ(r.Dword(), kDialogStyle);
  const WORD count = r.Word();
  // Fatal, because the loop below decodes one item per table row and would read past the last item
  // if the template had fewer.
  ASSERT_EQ(count, std::size(kControls));
  // Position 0, 0, then the size of 176 by 183 dialog units.
  EXPECT_EQ(r.Word(), 0);
  EXPECT_EQ(r.Word(), 0);
  EXPECT_EQ(r.Word(), 176);
  EXPECT_EQ(r.Word(), 183);
  EXPECT_EQ(r.SzOrOrdinal(), L"");  // no menu
  EXPECT_EQ(r.SzOrOrdinal(), L"");  // the standard dialog class
  EXPECT_EQ(r.SzOrOrdinal(), kCaption);
  EXPECT_EQ(r.Word(), 20);  // points
  EXPECT_EQ(r.Word(), 0);   // weight
  EXPECT_EQ(r.Byte(), 0);   // italic
  EXPECT_EQ(r.Byte(), 1);   // charset
  EXPECT_EQ(r.SzOrOrdinal(), kFontFace);

  // The predefined window classes are stored as ordinals from 0x80 (128) on; the names let them be
  // compared with the table.
  const std::wstring classOrdinals[] = {L"#128", L"#129", L"#130", L"#131"};
  const std::wstring classNames[] = {L"Button", L"Edit", L"Static", L"ListBox"};
  for (const ExpectedControl& want : kControls) {
    SCOPED_TRACE(testing::Message() << "control " << want.id << " " << testing::PrintToString(std::wstring(want.text)));
    // Each item starts on a 4-byte boundary, while the strings before it can end on any even
    // offset.
    r.Align4(base);
    r.Dword();  // helpID
    const DWORD exStyle = r.Dword();
    const DWORD style = r.Dword();
    // Coordinates are signed 16-bit values, so they pass through short to keep a negative one
    // negative.
    const short x = static_cast<short>(r.Word());
    const short y = static_cast<short>(r.Word());
    const short cx = static_cast<short>(r.Word());
    const short cy = static_cast<short>(r.Word());
    // The extended layout has a 32-bit id, so a label's 0xFFFFFFFF turns into -1.
    const int id = static_cast<int>(r.Dword());
    std::wstring cls = r.SzOrOrdinal();
    for (int i = 0; i < 4; ++i) {
      if (cls == classOrdinals[i]) cls = classNames[i];
    }
    if (cls == L"#132") cls = L"ScrollBar";
    const std::wstring text = r.SzOrOrdinal();
    // The length in bytes of the creation data that follows; it is skipped so that the next item
    // is found.
    const WORD extra = r.Word();
    r.p += extra;
    EXPECT_EQ(exStyle, 0u);
    EXPECT_EQ(style, want.style | WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(x, want.du.left);
    EXPECT_EQ(y, want.du.top);
    EXPECT_EQ(cx, want.du.right);
    EXPECT_EQ(cy, want.du.bottom);
    EXPECT_EQ(id, want.id);
    // Window class names don't depend on case.
    EXPECT_EQ(lstrcmpiW(cls.c_str(), want.cls), 0) << testing::PrintToString(cls);
    const std::wstring wantText = std::wcscmp(want.text, L"0") == 0 ? L"" : want.text;  // "0" is pushed, not in the template
    EXPECT_EQ(text, wantText);
  }
}

// Edit borders may come back as a client edge: the dialog manager gives
// bordered edits the sunken look.
bool HasBorder(HWND control) {
  return (GetWindowLongPtrW(control, GWL_STYLE) & WS_BORDER) != 0 ||
         (GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
}

TEST(Template, CreatedDialogMatchesTheTable) {
  TestDialog dialog;
  RunSteps(dialog, {[&] {
    HWND hwnd = DialogHwnd(dialog);
    EXPECT_EQ(WindowText(hwnd), kCaption);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // Only the listed bits are compared, since the system adds others of its own, such as
    // WS_CLIPSIBLINGS.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE),
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE));
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0u);
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & kDialogExStyle, kDialogExStyle);
    // This bit is not in the template's extended style; it comes from DS_MODALFRAME.
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME) << "modal frame";

    LOGFONTW font = {};
    HFONT hfont = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    ASSERT_NE(hfont, nullptr);
    GetObjectW(hfont, sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, kFontFace);
    HDC screen = GetDC(nullptr);
    // A negative height asks for character height rather than cell height. At 96 dpi, 20 points
    // are 20 * 96 / 72 = 26.7, so -27.
    EXPECT_EQ(font.lfHeight, -MulDiv(20, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);

    // The client area is the template's 176 x 183 units.
    RECT units = {0, 0, 176, 183};
    // The rectangle starts at 0, so its right and bottom become the expected client size in
    // pixels.
    MapDialogRect(hwnd, &units);
    RECT client = {};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);

    std::size_t index = 0;
    // The first child and its successors come in creation order, which is template order.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++index) {
      // Stops before a surplus child would index past the table.
      ASSERT_LT(index, std::size(kControls));
      const ExpectedControl& want = kControls[index];
      SCOPED_TRACE(testing::Message() << "control #" << index << " id " << want.id);
      EXPECT_EQ(GetDlgCtrlID(child), want.id);
      wchar_t cls[32] = {};
      GetClassNameW(child, cls, 32);
      EXPECT_EQ(lstrcmpiW(cls, want.cls), 0) << testing::PrintToString(std::wstring(cls));
      const DWORD childStyle = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
      // The border bit is left out because it may have become a client edge; HasBorder accepts
      // either.
      const DWORD checked = (want.style & ~WS_BORDER) | WS_CHILD | WS_VISIBLE;
      // This proves that the wanted bits are set but lets extra ones pass, so tab stop and group
      // are compared exactly below.
      EXPECT_EQ(childStyle & checked, checked);
      EXPECT_EQ(childStyle & WS_TABSTOP, want.style & WS_TABSTOP);
      EXPECT_EQ(childStyle & WS_GROUP, want.style & WS_GROUP);
      if (want.style & WS_BORDER) {
        EXPECT_TRUE(HasBorder(child));
      }
      if (lstrcmpiW(want.cls, L"Button") == 0) {
        // BS_PUSHBUTTON is 0, so the bit test above can't see it; the whole type field has to be
        // compared.
        EXPECT_EQ(childStyle & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
      }
      // Here the "0" is expected as written, because the counts have been pushed into their boxes
      // by now.
      EXPECT_EQ(WindowText(child), want.text);

      // The dialog manager converts position and size each on its own.
      RECT mapped = want.du;
      MapDialogRect(hwnd, &mapped);
      // Adding the rounded parts can differ from converting the edge. With a base unit of 7, the
      // "PW" label's x 6 and width 9 become 11 and 16, so 27, while 15 units at once give 26.
      const RECT expected = {mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
      RECT actual = {};
      GetWindowRect(child, &actual);
      // Two points are converted, the corners of the rectangle, from screen to client coordinates.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&actual), 2);
      EXPECT_EQ(actual.left, expected.left);
      EXPECT_EQ(actual.top, expected.top);
      EXPECT_EQ(actual.right, expected.right);
      EXPECT_EQ(actual.bottom, expected.bottom);
    }
    // Catches missing children, which the loop itself would not notice.
    EXPECT_EQ(index, std::size(kControls));

    // Tab order: the tab stops in template order, starting at "Load(F1)",
    // which has the focus after initialisation.
    std::vector<int> tabOrder;
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    for (HWND item = first; item; item = GetNextDlgTabItem(hwnd, item, FALSE)) {
      tabOrder.push_back(GetDlgCtrlID(item));
      // The search wraps round at the end, so the walk stops when the next item is the first
      // again; the cap of 30 ends it if that never happens.
      if (GetNextDlgTabItem(hwnd, item, FALSE) == first || tabOrder.size() > 30) break;
    }
    // Twelve of the nineteen controls: the six labels and the scroll bar have no WS_TABSTOP.
    const std::vector<int> wantOrder = {IDC_LOAD,    IDC_PATH,      IDC_PW_VIEW,    IDC_NGWORD,
                                        IDC_CURRENT, IDC_TOTAL,     IDC_ADD_NG,     IDC_DELETE_PW,
                                        IDC_SAVE_NEWPW, IDC_DELETED, IDC_SAVE_HAZURE, IDC_SAVE_NGLOG};
    EXPECT_EQ(tabOrder, wantOrder);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_LOAD);
    // The id is in the low word; the high word carries a flag and is masked off.
    EXPECT_EQ(SendMessageW(hwnd, DM_GETDEFID, 0, 0) & 0xFFFF, IDOK) << "no default push button of ours";
  }});
}

}  // namespace
}  // namespace vng_test
