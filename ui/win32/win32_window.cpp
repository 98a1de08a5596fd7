/*
 * Carries out a dialog's window calls on its Win32 controls, converting between the program's ANSI
 * byte offsets and the wide characters the controls hold. SetText keeps a DisplayText in
 * displayed_ for a read-only multi-line box; reading and selecting use it while the box still
 * shows exactly that text, and otherwise convert what the box holds. Ending the dialog and asking
 * for default handling just record state here, which the modal loop and the dialog procedure act
 * on afterwards.
 */
#include "ui/win32/win32_window.h"

#include <utility>
#include <vector>

#include "ui/platform.h"

namespace ui::win32 {
namespace {

std::wstring WindowTextW(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  // One extra element holds the terminating null. The length asked for beforehand may be larger
  // than the real one, so the string is then cut to the count copied.
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void SetWindowTextIfChanged(HWND hwnd, const std::wstring& text) {
  // Setting the same text again would only move the caret and flicker.
  if (WindowTextW(hwnd) != text) SetWindowTextW(hwnd, text.c_str());
}

class Win32PaintContext final : public PaintContext {
 public:
  Win32PaintContext(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}
  void EraseIconBackground() override {
    // Has the dialog fill the background in the same device context the icon is drawn into, so
    // this must come before DrawIcon.
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc_), 0);
  }
  Size SystemIconSize() const override { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }
  void DrawIcon(int x, int y, IconHandle icon) override { ::DrawIcon(dc_, x, y, static_cast<HICON>(icon)); }

 private:
  HWND hwnd_;
  HDC dc_;
};

}  // namespace

bool Win32Window::IsEditClass(HWND control) noexcept {
  wchar_t cls[16] = {};
  // The class name is compared without regard to case. A name too long for the buffer is cut to 15
  // characters, which still cannot equal "Edit".
  return control && GetClassNameW(control, cls, 16) != 0 && lstrcmpiW(cls, L"Edit") == 0;
}

bool Win32Window::IsDisplayBox(HWND control) const noexcept {
  if (!IsEditClass(control)) return false;
  // The style is read afresh on each call, so a box switched to or from read-only is treated by
  // its present state.
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  return (style & ES_MULTILINE) != 0 && (style & ES_READONLY) != 0;
}

Text Win32Window::ReadText(ControlId id, std::optional<std::size_t>* inexactAt) const {
  if (inexactAt) *inexactAt = std::nullopt;
  HWND control = Item(id);
  if (!control) return {};
  const std::wstring shown = WindowTextW(control);
  if (IsDisplayBox(control)) {
    auto it = displayed_.find(id);
    // Returns the original bytes, since the box cannot tell them: "a\nb" is shown as "a\r\nb", and
    // converting that back would add a CR. If the box was changed some other way, the comparison
    // fails and its own text is converted.
    if (it != displayed_.end() && it->second.shown() == shown) return it->second.text();
  }
  return WideToAnsi(shown, inexactAt);
}

void Win32Window::SetText(ControlId id, const Text& text) {
  HWND control = Item(id);
  if (!control) return;
  if (IsDisplayBox(control)) {
    DisplayText display(text);
    SetWindowTextIfChanged(control, display.shown());
    // Stored even when the box was left alone: "a\nb" and "a\r\nb" look the same on screen but
    // have different byte offsets.
    displayed_[id] = std::move(display);
    return;
  }
  const std::wstring shown = WindowTextW(control);
  const Text current = WideToAnsi(shown);
  // The member still holds what a pull read: the box keeps what it shows,
  // characters the code page cannot hold included.
  if (current == text) return;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const bool editableBox = IsEditClass(control) && (style & ES_MULTILINE) != 0 && (style & ES_READONLY) == 0;
  // With "ab" in the box and "abc" to set, just "c" is inserted at the end. An empty box or a text
  // that differs earlier is replaced whole. The prefix is measured in ANSI bytes, while the
  // insertion point below is counted in wide characters; the two differ once a double-byte
  // character occurs.
  if (editableBox && !current.empty() && text.size() > current.size() && text.compare(0, current.size(), current) == 0) {
    // Only added to: append, so the rest of the box stays as the user left it.
    const std::wstring tail = AnsiToWide(std::string_view(text).substr(current.size()));
    SendMessageW(control, EM_SETSEL, shown.size(), shown.size());
    SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(tail.c_str()));
    return;
  }
  SetWindowTextW(control, AnsiToWide(text).c_str());
}

void Win32Window::SetSelection(ControlId id, std::size_t start, std::size_t end) {
  HWND control = Item(id);
  if (!control) return;
  const std::wstring shown = WindowTextW(control);
  std::size_t from = shown.size();
  std::size_t to = shown.size();
  auto it = displayed_.find(id);
  if (IsDisplayBox(control) && it != displayed_.end() && it->second.shown() == shown) {
    // The arguments are byte offsets. For "a\nb", bytes 2 to 3 select shown positions 3 to 4,
    // because the line break takes two places on screen.
    from = it->second.ToShownPos(start);
    to = it->second.ToShownPos(end);
  } else {
    from = AnsiOffsetToWidePos(shown, start);
    to = AnsiOffsetToWidePos(shown, end);
  }
  // Setting the selection does not scroll the box, so the second message brings the caret into
  // view.
  SendMessageW(control, EM_SETSEL, from, to);
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
}

void Win32Window::LiftTextLimit(ControlId id) {
  // Zero asks for the largest limit the control has.
  if (HWND control = Item(id)) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
}

void Win32Window::GetSelection(ControlId id, std::size_t& start, std::size_t& end) const {
  start = end = 0;
  HWND control = Item(id);
  if (!control) return;
  DWORD from = 0;
  DWORD to = 0;
  // The message's return value has 16 bits for each end; the pointers also deliver positions
  // beyond 65535.
  SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const std::wstring shown = WindowTextW(control);
  if (IsDisplayBox(control)) {
    auto it = displayed_.find(id);
    if (it != displayed_.end() && it->second.shown() == shown) {
      start = it->second.ToByteOffset(from);
      end = it->second.ToByteOffset(to);
      return;
    }
  }
  // Counts the ANSI bytes before each position: after one double-byte character, wide position 1
  // becomes offset 2.
  start = WidePosToAnsiOffset(shown, from);
  end = WidePosToAnsiOffset(shown, to);
}

void Win32Window::SetScrollRange(ControlId id, int minPos, int maxPos, bool redraw) {
  ::SetScrollRange(Item(id), SB_CTL, minPos, maxPos, redraw ? TRUE : FALSE);
}

void Win32Window::SetScrollPos(ControlId id, int pos, bool redraw) {
  ::SetScrollPos(Item(id), SB_CTL, pos, redraw ? TRUE : FALSE);
}

int Win32Window::GetScrollPos(ControlId id) const { return ::GetScrollPos(Item(id), SB_CTL); }

int Win32Window::GetScrollTrackPos(ControlId id) const {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  // Asks the bar for the thumb position during a drag, which is 32 bits wide here but 16 in the
  // scroll message itself.
  info.fMask = SIF_TRACKPOS;
  if (!GetScrollInfo(Item(id), SB_CTL, &info)) return 0;
  return info.nTrackPos;
}

void Win32Window::SetFocus(ControlId id) {
  // Through the dialog manager, so the default-button look and an edit's
  // selection follow as they do for Tab.
  HWND control = Item(id);
  // The final TRUE marks the first argument as a control handle; with FALSE it would be read as a
  // direction to move in.
  if (control) SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

ControlId Win32Window::GetFocus() const {
  HWND focus = ::GetFocus();
  // Climbs to the dialog's direct child, so focus in the edit part of a combo box reports the
  // combo box's id. Focus on the dialog itself, in another window or nowhere gives 0.
  while (focus && focus != hwnd_) {
    HWND parent = GetParent(focus);
    if (parent == hwnd_) return GetDlgCtrlID(focus);
    focus = parent;
  }
  return 0;
}

void Win32Window::ShowMessage(Message text) {
  const std::wstring body = Utf8ToWide(text);
  const std::wstring caption = Utf8ToWide(AppName());
  // Returns once the user closes the box. Messages are still dispatched meanwhile, so handlers of
  // this dialog can run before the call ends.
  MessageBoxW(hwnd_, body.c_str(), caption.c_str(), MB_OK);
}

std::optional<std::filesystem::path> Win32Window::AskFile(const FileDialogRequest& request) {
  std::wstring filter = Utf8ToWide(request.filterName);
  filter.push_back(L'\0');
  filter += Utf8ToWide(request.filterPattern);
  // The filter is a list of null-terminated name and pattern pairs closed by one more null, which
  // c_str() supplies. Both strings must outlive the dialog call, as ofn holds bare pointers to
  // them.
  filter.push_back(L'\0');
  // Room for a long path; the dialog starts with an empty name.
  std::vector<wchar_t> file(32768, L'\0');

  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  if (request.explorer) ofn.Flags |= OFN_EXPLORER;
  if (request.fileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (request.hideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (request.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;

  const BOOL chosen = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancelling and a failure of the dialog both give no path.
  if (!chosen) return std::nullopt;
  return std::filesystem::path(std::wstring(file.data()));
}

Text Win32Window::PathToText(const std::filesystem::path& path) const { return WideToAnsi(path.wstring()); }

Point Win32Window::CursorClientPos() const {
  POINT pt = {};
  GetCursorPos(&pt);
  // The result is relative to the client area's top left corner, so a pointer above or to the left
  // of it gives negative values.
  ScreenToClient(hwnd_, &pt);
  return {pt.x, pt.y};
}

int Win32Window::DialogUnitsToPixelsX(int dialogUnits) const {
  // Just the right edge carries the value. The scale follows the dialog's font: at an average
  // character width of 6 pixels, 8 units become 12 pixels.
  RECT rect = {0, 0, dialogUnits, 0};
  MapDialogRect(hwnd_, &rect);
  return rect.right;
}

void Win32Window::BeginWaitCursor() {
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  // Calls nest. Begin, Begin, End, End takes the count through 1, 2, 1, 0: the first saves the old
  // cursor and the last puts it back. An inner call must not save, or it would store the wait
  // cursor as the one to restore.
  if (waitCount_++ == 0) {
    cursorBeforeWait_ = ::SetCursor(wait);
  } else {
    ::SetCursor(wait);
  }
}

void Win32Window::EndWaitCursor() {
  // An End without a Begin is ignored, which keeps the count from going below zero.
  if (waitCount_ == 0) return;
  if (--waitCount_ == 0) ::SetCursor(cursorBeforeWait_ ? cursorBeforeWait_ : LoadCursorW(nullptr, IDC_ARROW));
}

void Win32Window::SetIcon(IconHandle icon, bool big) {
  // The window does not take ownership of the icon, so it must stay valid while the window uses
  // it.
  SendMessageW(hwnd_, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

bool Win32Window::IsIconic() const { return ::IsIconic(hwnd_) != FALSE; }

Size Win32Window::ClientSize() const {
  RECT rect = {};
  GetClientRect(hwnd_, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void Win32Window::Paint(const std::function<void(PaintContext&)>& fn) {
  PAINTSTRUCT ps = {};
  HDC dc = BeginPaint(hwnd_, &ps);
  Win32PaintContext context(hwnd_, dc);
  // The context wraps a device context that EndPaint releases, so fn must not keep a reference to
  // it.
  fn(context);
  EndPaint(hwnd_, &ps);
}

void Win32Window::EndDialog(int result) {
  // The window is not destroyed here, so the calling handler can go on using its controls.
  // RunModal tests the flag before fetching the next message; a second call before then replaces
  // the result.
  ended_ = true;
  result_ = result;
  // Wakes the modal loop if the call came from outside a dispatched message.
  PostMessageW(hwnd_, WM_NULL, 0, 0);
}

// The window's own copy of the system menu; the standard one stays as it is.
void Win32Window::AppendSystemMenuSeparator() {
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

// The id needs its low four bits clear, since DialogProc masks them off: 0x0012 would arrive as
// 0x0010 and match no handler for 0x0012.
void Win32Window::AppendSystemMenuItem(SystemCommandId id, Message text) {
  const std::wstring caption = Utf8ToWide(text);
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), caption.c_str());
}

void Win32Window::EnableSystemMenuItem(SystemCommandId id, bool enabled) {
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
    EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

// Goes through wide text, as Windows converts each code page to and from UTF-16.
std::u8string Win32Window::TextToMessage(const Text& text) const { return WideToUtf8(AnsiToWide(text)); }

bool Win32Window::DefaultPreTranslate(const InputMessage& msg) {
  if (!msg.native) return false;
  MSG* native = const_cast<MSG*>(static_cast<const MSG*>(msg.native));
  // Enter is tried before the dialog manager, which would otherwise pick the button by its own
  // rule.
  if (native->message == WM_KEYDOWN && native->wParam == VK_RETURN && ClickFocusedButton()) return true;
  // When this returns true the message has already been dispatched, so the loop must skip it or it
  // would be handled twice.
  return IsDialogMessageW(hwnd_, native) != FALSE;
}

bool Win32Window::ClickFocusedButton() {
  // Enter on a focused push button is its click, also where the dialog
  // manager sends it to the default id instead (a template without a
  // default button, before the first Tab).
  HWND focus = ::GetFocus();
  if (!focus || GetParent(focus) != hwnd_ || !IsWindowEnabled(focus)) return false;
  wchar_t cls[16] = {};
  if (GetClassNameW(focus, cls, 16) == 0 || lstrcmpiW(cls, L"Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK;
  // Check boxes, radio buttons and group boxes share the "Button" class; for them Enter is left to
  // the dialog manager.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return false;
  // Sends the same command a mouse click produces, so OK and Cancel reach OnOK and OnCancel. The
  // handler has finished by the time this returns.
  SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
  return true;
}

// Nothing is scrolled here. DialogProc takes the flag once the handler returns and answers FALSE,
// which passes the message on to the dialog manager; painting works the same way.
void Win32Window::DefaultVScroll(ControlId, ScrollCode) { defaultRequested_ = true; }

void Win32Window::DefaultPaint() { defaultRequested_ = true; }

}  // namespace ui::win32
