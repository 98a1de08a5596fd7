/*
 * Moves values between a dialog's controls and its fields, and passes window events on to
 * overridable handlers. ScrollBar and Edit forward their calls to the window with their control
 * id. PushValues and PullValues both run DoDataExchange; the direction held by the DataExchange
 * decides whether a field is written to its control or read from it. A number that can't be parsed
 * ends the rest of that pass.
 */
#include "ui/dialog.h"

#include "ui/platform.h"

namespace ui {

void ScrollBar::SetScrollRange(int minPos, int maxPos, bool redraw) {
  window_->SetScrollRange(id_, minPos, maxPos, redraw);
}
void ScrollBar::SetScrollPos(int pos, bool redraw) { window_->SetScrollPos(id_, pos, redraw); }
int ScrollBar::GetScrollPos() const { return window_->GetScrollPos(id_); }
int ScrollBar::GetTrackPos() const { return window_->GetScrollTrackPos(id_); }

void Edit::SetWindowText(const Text& text) { window_->SetText(id_, text); }
Text Edit::GetWindowText() const { return window_->GetText(id_); }
void Edit::GetSel(std::size_t& start, std::size_t& end) const { window_->GetSelection(id_, start, end); }

// Accepts one run of decimal digits with blanks around it: " 42 " gives 42, while "", "-1" and "4
// 2" return false. value is written only on success, so a caller keeps its old number.
bool ParseUInt32(const Text& text, std::uint32_t& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && blank(text[i])) ++i;
  if (i == n || text[i] < '0' || text[i] > '9') return false;
  std::uint64_t v = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so v never exceeds 4294967295 before the next multiplication and
    // can't wrap: 4294967296 is refused at its last digit.
    if (v > 0xFFFFFFFFull) return false;
    ++i;
  }
  while (i < n && blank(text[i])) ++i;
  if (i != n) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

void DataExchange::Control(ControlId id, ControlWrapper& wrapper) {
  if (failed_) return;
  // DoDataExchange runs on every push and pull, so a wrapper is attached only once.
  if (!wrapper.attached()) wrapper.Attach(&window_, id);
}

void DataExchange::Text(ControlId id, ui::Text& value, std::optional<std::size_t>* inexactAt) {
  if (failed_) return;
  if (direction_ == Direction::kPush) {
    window_.SetText(id, value);
  } else {
    value = window_.ReadText(id, inexactAt);
  }
}

void DataExchange::UInt32(ControlId id, std::uint32_t& value) {
  if (failed_) return;
  if (direction_ == Direction::kPush) {
    window_.SetText(id, std::to_string(value));
    return;
  }
  std::uint32_t parsed = 0;
  if (ParseUInt32(window_.GetText(id), parsed)) {
    value = parsed;
    return;
  }
  // Later calls of this pass now return at once: fields already pulled keep their new values, the
  // rest their old ones.
  failed_ = true;
  failedControl_ = id;
  window_.ShowMessage(kNumberMessage);
  window_.SetFocus(id);
}

int Dialog::DoModal() { return RunModal(*this); }

bool Dialog::Exchange(DataExchange::Direction direction) {
  DataExchange dx(*window_, direction);
  // The number message box runs a message loop: notifications arriving
  // then must not re-enter the handlers either.
  const bool outer = exchanging_;
  exchanging_ = true;
  DoDataExchange(dx);
  // Restores the earlier value instead of false, so a nested exchange leaves the outer one
  // guarded.
  exchanging_ = outer;
  return !dx.failed();
}

void Dialog::PushValues() { Exchange(DataExchange::Direction::kPush); }
bool Dialog::PullValues() { return Exchange(DataExchange::Direction::kPull); }

bool Dialog::HandleInitDialog() { return OnInitDialog(); }

void Dialog::HandleCommand(ControlId id, Notification code) {
  // Only change notifications are dropped during an exchange; other codes still reach OnCommand.
  if (code == Notification::kChange && exchanging_) return;
  OnCommand(id, code);
}

void Dialog::HandleVScroll(ControlId id, ScrollCode code) { OnVScroll(id, code); }

void Dialog::HandleDropFiles(const std::vector<std::filesystem::path>& files) { OnDropFiles(files); }

bool Dialog::HandleSysCommand(SystemCommandId id) { return OnSysCommand(id); }

bool Dialog::PreTranslateMessage(const InputMessage& msg) { return window_->DefaultPreTranslate(msg); }

bool Dialog::OnInitDialog() {
  PushValues();
  return true;
}

void Dialog::OnOK() { window_->EndDialog(1); }
void Dialog::OnCancel() { window_->EndDialog(2); }
void Dialog::OnPaint() { window_->DefaultPaint(); }
IconHandle Dialog::OnQueryDragIcon() { return nullptr; }

void Dialog::DoDataExchange(DataExchange&) {}
void Dialog::OnCommand(ControlId, Notification) {}
void Dialog::OnVScroll(ControlId id, ScrollCode code) { window_->DefaultVScroll(id, code); }
void Dialog::OnDropFiles(const std::vector<std::filesystem::path>&) {}
bool Dialog::OnSysCommand(SystemCommandId) { return false; }

}  // namespace ui
