// ui::Window over a real Win32 dialog. Created and attached by RunModal;
// tests reach the HWND through hwnd().
#pragma once

#include <map>

#include "ui/win32/text_codec.h"
#include "ui/win32/windows_headers.h"
#include "ui/window.h"

namespace ui::win32 {

class Win32Window final : public Window {
 public:
  Win32Window() = default;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void Bind(HWND hwnd) noexcept { hwnd_ = hwnd; }
  HWND hwnd() const noexcept { return hwnd_; }

  bool ended() const noexcept { return ended_; }
  int result() const noexcept { return result_; }
  bool waiting() const noexcept { return waitCount_ > 0; }

  // Set by DefaultPaint / DefaultVScroll while a handler runs: the dialog
  // procedure then leaves the message to the dialog manager.
  bool TakeDefaultRequest() noexcept {
    const bool requested = defaultRequested_;
    defaultRequested_ = false;
    return requested;
  }

  Text ReadText(ControlId id, std::optional<std::size_t>* inexactAt) const override;
  void SetText(ControlId id, const Text& text) override;
  void GetSelection(ControlId id, std::size_t& start, std::size_t& end) const override;
  void SetSelection(ControlId id, std::size_t start, std::size_t end) override;
  void LiftTextLimit(ControlId id) override;

  void SetScrollRange(ControlId id, int minPos, int maxPos, bool redraw) override;
  void SetScrollPos(ControlId id, int pos, bool redraw) override;
  int GetScrollPos(ControlId id) const override;
  int GetScrollTrackPos(ControlId id) const override;

  void SetFocus(ControlId id) override;
  ControlId GetFocus() const override;

  void ShowMessage(Message text) override;
  std::optional<std::filesystem::path> AskFile(const FileDialogRequest& request) override;
  Text PathToText(const std::filesystem::path& path) const override;

  Point CursorClientPos() const override;
  int DialogUnitsToPixelsX(int dialogUnits) const override;

  void BeginWaitCursor() override;
  void EndWaitCursor() override;

  void SetIcon(IconHandle icon, bool big) override;
  bool IsIconic() const override;
  Size ClientSize() const override;
  void Paint(const std::function<void(PaintContext&)>& fn) override;

  void EndDialog(int result) override;

  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(SystemCommandId id, Message text) override;
  void EnableSystemMenuItem(SystemCommandId id, bool enabled) override;
  std::u8string TextToMessage(const Text& text) const override;

  bool DefaultPreTranslate(const InputMessage& msg) override;
  void DefaultVScroll(ControlId id, ScrollCode code) override;
  void DefaultPaint() override;

 private:
  HWND Item(ControlId id) const noexcept { return GetDlgItem(hwnd_, id); }
  // Read-only multi-line boxes: shown with CR LF line breaks, read back as
  // the text they were given.
  bool IsDisplayBox(HWND control) const noexcept;
  static bool IsEditClass(HWND control) noexcept;
  // Enter's click on a focused push button; false when none has the focus.
  bool ClickFocusedButton();

  HWND hwnd_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
  bool defaultRequested_ = false;
  int waitCount_ = 0;
  HCURSOR cursorBeforeWait_ = nullptr;
  std::map<ControlId, DisplayText> displayed_;
};

}  // namespace ui::win32
