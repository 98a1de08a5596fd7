// Modal dialog base with data exchange: members bound to controls, copied
// into them by PushValues() and back by PullValues().
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/window.h"

namespace ui {

class Dialog;

// A member that stands for a control (no value of its own).
class ControlWrapper {
 public:
  void Attach(Window* window, ControlId id) noexcept {
    window_ = window;
    id_ = id;
  }
  bool attached() const noexcept { return window_ != nullptr; }
  ControlId id() const noexcept { return id_; }

 protected:
  Window* window_ = nullptr;
  ControlId id_ = 0;
};

class ScrollBar : public ControlWrapper {
 public:
  void SetScrollRange(int minPos, int maxPos, bool redraw = true);
  void SetScrollPos(int pos, bool redraw = true);
  int GetScrollPos() const;
  int GetTrackPos() const;
};

class Edit : public ControlWrapper {
 public:
  void SetWindowText(const Text& text);
  Text GetWindowText() const;
  void GetSel(std::size_t& start, std::size_t& end) const;
};

// One run of the dialog's data-exchange table in one direction. A pull
// stops at the first numeric box that does not hold an unsigned 32-bit
// decimal number: the number message is shown, the focus moves there, and
// the bindings after it are left alone.
class DataExchange {
 public:
  enum class Direction { kPush, kPull };

  DataExchange(Window& window, Direction direction) : window_(window), direction_(direction) {}

  Direction direction() const noexcept { return direction_; }
  bool failed() const noexcept { return failed_; }
  ControlId failedControl() const noexcept { return failedControl_; }

  void Control(ControlId id, ControlWrapper& wrapper);
  // inexactAt, when given, is set on a pull as Window::ReadText says.
  void Text(ControlId id, ui::Text& value, std::optional<std::size_t>* inexactAt = nullptr);
  void UInt32(ControlId id, std::uint32_t& value);

 private:
  Window& window_;
  Direction direction_;
  bool failed_ = false;
  ControlId failedControl_ = 0;
};

// Text of the number message a pull shows.
inline constexpr Message kNumberMessage = u8"0 以上の整数を入力してください";

// Unsigned 32-bit decimal as the numeric boxes accept it (blanks around the
// digits allowed, nothing else).
bool ParseUInt32(const Text& text, std::uint32_t& value);

class Dialog {
 public:
  explicit Dialog(int templateId) : templateId_(templateId) {}
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  virtual ~Dialog() = default;

  int templateId() const noexcept { return templateId_; }

  // Runs the dialog modally on the installed platform (ui/platform.h).
  int DoModal();

  // The window layer attaches its window before initialisation and detaches
  // it when the run ends.
  void Attach(Window* window) noexcept { window_ = window; }
  Window& window() const noexcept { return *window_; }
  bool hasWindow() const noexcept { return window_ != nullptr; }

  // Members into controls / controls into members. Change notifications
  // raised while either runs are dropped (see HandleCommand).
  void PushValues();
  bool PullValues();  // false when a numeric box refused its text
  bool exchanging() const noexcept { return exchanging_; }

  // Entry points for the window layer: the rules every dialog shares,
  // then the virtual handlers below.
  bool HandleInitDialog();
  void HandleCommand(ControlId id, Notification code);
  void HandleVScroll(ControlId id, ScrollCode code);
  void HandleDropFiles(const std::vector<std::filesystem::path>& files);
  // A command chosen in the system menu; false leaves it to the platform.
  bool HandleSysCommand(SystemCommandId id);

  // Base: the window's default pre-translation; true when it consumed the message.
  virtual bool PreTranslateMessage(const InputMessage& msg);
  // Base: attaches the wrappers and pushes the members; true = focus to the
  // first tab stop.
  virtual bool OnInitDialog();
  virtual void OnOK();      // base: ends the run with 1
  virtual void OnCancel();  // base: ends the run with 2
  virtual void OnPaint();   // base: the window's default painting
  virtual IconHandle OnQueryDragIcon();

 protected:
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnCommand(ControlId id, Notification code);
  virtual void OnVScroll(ControlId id, ScrollCode code);  // base: the default handling
  virtual void OnDropFiles(const std::vector<std::filesystem::path>& files);
  virtual bool OnSysCommand(SystemCommandId id);  // base: false, the platform's handling

 private:
  bool Exchange(DataExchange::Direction direction);
  int templateId_;
  Window* window_ = nullptr;
  bool exchanging_ = false;
};

}  // namespace ui
