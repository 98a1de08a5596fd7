/*
 * Plays the window side of a dialog in memory. Calls from the dialog change plain fields and, for
 * the most part, add a line to a shared event log, while the input methods update those fields
 * first and then call the dialog's handlers directly, on the same stack. A handler can therefore
 * call back into the double before the input method returns. Start must come before any input,
 * since it attaches the window and runs the initialisation. The platform class wraps one such
 * window in a modal run, driven by a script that is kept process-wide.
 */
#include "tests/double/window_double.h"

#include <algorithm>

#include "res/resource.h"

namespace vng_test {
namespace {

// Copies the UTF-8 code units one for one, so log lines hold UTF-8 bytes whatever the code page.
std::string Narrow(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The template's name of a control, as the event log shows it; a number
// for an id the template does not have.
std::string ControlName(ui::ControlId id) {
  static const struct {
    ui::ControlId id;
    const char* name;
  } kNames[] = {
      {IDC_LOAD, "IDC_LOAD"},         {IDC_PATH, "IDC_PATH"},
      {IDC_PW_VIEW, "IDC_PW_VIEW"},   {IDC_PW_SCROLL, "IDC_PW_SCROLL"},
      {IDC_NGWORD, "IDC_NGWORD"},     {IDC_CURRENT, "IDC_CURRENT"},
      {IDC_TOTAL, "IDC_TOTAL"},       {IDC_ADD_NG, "IDC_ADD_NG"},
      {IDC_DELETE_PW, "IDC_DELETE_PW"}, {IDC_SAVE_NEWPW, "IDC_SAVE_NEWPW"},
      {IDC_DELETED, "IDC_DELETED"},   {IDC_SAVE_HAZURE, "IDC_SAVE_HAZURE"},
      {IDC_SAVE_NGLOG, "IDC_SAVE_NGLOG"},
  };
  for (const auto& n : kNames) {
    if (n.id == id) return n.name;
  }
  return std::to_string(id);
}

// One script for the whole process, created empty on first use. It stays in place across modal
// runs until SetModalScript replaces it.
ModalScript& Script() {
  static ModalScript script;
  return script;
}

// Writes what is painted straight into the window double, so it holds only a reference and must
// not outlive the Paint call that makes it.
class PaintDouble : public ui::PaintContext {
 public:
  explicit PaintDouble(WindowDouble& window) : window_(window) {}
  void EraseIconBackground() override {
    ++window_.iconBackgroundErases;
    window_.events.push_back("EraseIconBackground");
  }
  ui::Size SystemIconSize() const override { return window_.systemIconSize; }
  void DrawIcon(int x, int y, ui::IconHandle icon) override {
    window_.drawnIcons.push_back({x, y, icon});
    window_.events.push_back("DrawIcon " + std::to_string(x) + " " + std::to_string(y));
  }

 private:
  WindowDouble& window_;
};

}  // namespace

// Only fills in the tables; the dialog learns of the window in Start. An id left out of kinds_
// raises no change notification from SetText, and Enter on it counts as OK.
WindowDouble::WindowDouble(ui::Dialog& dialog) : dialog_(dialog) {
  for (ui::ControlId id : {IDC_LOAD, IDC_ADD_NG, IDC_DELETE_PW, IDC_SAVE_NEWPW, IDC_SAVE_HAZURE, IDC_SAVE_NGLOG})
    kinds_[id] = ControlKind::kButton;
  for (ui::ControlId id : {IDC_PATH, IDC_CURRENT, IDC_TOTAL, IDC_DELETED}) kinds_[id] = ControlKind::kSingleLineEdit;
  for (ui::ControlId id : {IDC_PW_VIEW, IDC_NGWORD}) kinds_[id] = ControlKind::kWantReturnEdit;
  kinds_[IDC_PW_SCROLL] = ControlKind::kScrollBar;
  scrollBars[IDC_PW_SCROLL] = {};
}

// Detaches only if the dialog still points here, so a window attached later in its place is left
// alone.
WindowDouble::~WindowDouble() {
  if (dialog_.hasWindow() && &dialog_.window() == this) dialog_.Attach(nullptr);
}

// Attach has to come first because the initialisation already calls back into the window. The
// focus is set on the field directly, so no SetFocus line appears in the log.
void WindowDouble::Start() {
  dialog_.Attach(this);
  if (dialog_.HandleInitDialog()) focus = IDC_LOAD;
}

std::optional<WindowDouble::ControlKind> WindowDouble::KindOf(ui::ControlId id) const {
  const auto it = kinds_.find(id);
  if (it == kinds_.end()) return std::nullopt;
  return it->second;
}

// An unknown id gives nullopt, which equals neither kind, so the answer is false.
bool WindowDouble::IsEdit(ui::ControlId id) const {
  const auto kind = KindOf(id);
  return kind == ControlKind::kSingleLineEdit || kind == ControlKind::kWantReturnEdit;
}

// ---- user input -------------------------------------------------------

void WindowDouble::Type(ui::ControlId id, const ui::Text& text) {
  // Newly typed text is taken as fully representable, so an offset left by an earlier TypeInexact
  // must go before the handler reads the box.
  inexact.erase(id);
  texts[id] = text;
  selections[id] = {text.size(), text.size()};
  events.push_back("Typed " + ControlName(id) + " " + text);
  // Sent last: the handler may read the text and the selection back, and must find the new ones.
  dialog_.HandleCommand(id, ui::Notification::kChange);
}

void WindowDouble::TypeInexact(ui::ControlId id, const ui::Text& text, std::size_t inexactAt) {
  inexact[id] = inexactAt;
  texts[id] = text;
  selections[id] = {text.size(), text.size()};
  events.push_back("Typed " + ControlName(id) + " " + text + " (inexact at " + std::to_string(inexactAt) + ")");
  dialog_.HandleCommand(id, ui::Notification::kChange);
}

// Only the notification is sent; the stored text stays as it was and nothing is logged.
void WindowDouble::CutText(ui::ControlId id) { dialog_.HandleCommand(id, ui::Notification::kTextCut); }

// Stored as given, without the clamping that SetSelection does, and neither logged nor notified.
void WindowDouble::Select(ui::ControlId id, std::size_t start, std::size_t end) { selections[id] = {start, end}; }

void WindowDouble::Click(ui::ControlId id) { dialog_.HandleCommand(id, ui::Notification::kClicked); }

bool WindowDouble::KeyDown(int key, bool ctrl) {
  ui::InputMessage msg;
  msg.kind = ui::InputMessage::Kind::kKeyDown;
  msg.key = key;
  msg.ctrl = ctrl;
  // The target is whatever has the focus now, so a test sets the focus before pressing the key.
  msg.target = focus;
  return dialog_.PreTranslateMessage(msg);
}

bool WindowDouble::Wheel(int delta) {
  ui::InputMessage msg;
  msg.kind = ui::InputMessage::Kind::kMouseWheel;
  msg.wheelDelta = delta;
  msg.target = focus;
  return dialog_.PreTranslateMessage(msg);
}

void WindowDouble::ScrollBar(ui::ScrollCode code) { dialog_.HandleVScroll(IDC_PW_SCROLL, code); }

void WindowDouble::DragThumb(int trackPos) {
  // Only the tracking position moves. The thumb's own pos stays until the dialog answers with
  // SetScrollPos.
  scrollBars[IDC_PW_SCROLL].trackPos = trackPos;
  dialog_.HandleVScroll(IDC_PW_SCROLL, ui::ScrollCode::kThumbTrack);
}

void WindowDouble::Drop(const std::vector<std::filesystem::path>& files) { dialog_.HandleDropFiles(files); }

bool WindowDouble::ChooseSystemMenuItem(ui::SystemCommandId id) {
  const SystemMenuItem* item = MenuItem(id);
  if (!item || !item->enabled) return false;
  events.push_back("SysCommand " + std::to_string(id));
  // A command the dialog does not handle is recorded as left to the platform; the return value is
  // still true, because the item could be chosen.
  if (!dialog_.HandleSysCommand(id)) defaultSysCommands.push_back(id);
  return true;
}

// ---- queries ------------------------------------------------------------

std::vector<std::string> WindowDouble::EventsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& e : events)
    if (e.compare(0, prefix.size(), prefix) == 0) found.push_back(e);
  return found;
}

// Reads without logging, unlike ReadText, so a test's own checks leave the event log unchanged.
std::string WindowDouble::Text(ui::ControlId id) const {
  const auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

// The pointer goes into the systemMenu vector, so appending another item may invalidate it.
const SystemMenuItem* WindowDouble::MenuItem(ui::SystemCommandId id) const {
  for (const SystemMenuItem& item : systemMenu)
    if (!item.separator && item.id == id) return &item;
  return nullptr;
}

// ---- ui::Window ---------------------------------------------------------

ui::Text WindowDouble::ReadText(ui::ControlId id, std::optional<std::size_t>* inexactAt) const {
  events.push_back("GetText " + ControlName(id));
  if (inexactAt) {
    const auto it = inexact.find(id);
    *inexactAt = it == inexact.end() ? std::nullopt : std::optional<std::size_t>(it->second);
  }
  return Text(id);
}

void WindowDouble::SetText(ui::ControlId id, const ui::Text& text) {
  // Logged before the comparison below, so a call that changes nothing still shows in the log.
  events.push_back("SetText " + ControlName(id) + " " + text);
  const std::string current = Text(id);
  // As the real layer does: the text a box already reads as leaves it
  // alone, selection and all.
  if (current == text) return;
  // With "ab" in the box, "abc" counts as appended and the selection becomes 3, 3; "xbc" replaces
  // and gives 0, 0. An empty box always takes the replacing path.
  const bool appended = id == IDC_NGWORD && !current.empty() && text.compare(0, current.size(), current) == 0;
  texts[id] = text;
  if (appended) {
    // Added to the end: what the box held stays, the caret ends after it.
    selections[id] = {text.size(), text.size()};
  } else {
    // A replaced text drops the selection and whatever the box held.
    selections[id] = {0, 0};
    inexact.erase(id);
  }
  // Like a real edit, setting the text raises its change notification.
  if (IsEdit(id)) dialog_.HandleCommand(id, ui::Notification::kChange);
}

// The stored selection is clamped to the text but the log keeps the request: 0 to 10 on a
// three-byte text stores 0, 3 and logs "0 10".
void WindowDouble::SetSelection(ui::ControlId id, std::size_t start, std::size_t end) {
  const std::size_t size = Text(id).size();
  selections[id] = {std::min(start, size), std::min(end, size)};
  events.push_back("SetSelection " + ControlName(id) + " " + std::to_string(start) + " " + std::to_string(end));
}

void WindowDouble::LiftTextLimit(ui::ControlId id) {
  liftedLimits.push_back(id);
  events.push_back("LiftTextLimit " + ControlName(id));
}

void WindowDouble::GetSelection(ui::ControlId id, std::size_t& start, std::size_t& end) const {
  const auto it = selections.find(id);
  start = it == selections.end() ? 0 : it->second.first;
  end = it == selections.end() ? 0 : it->second.second;
}

void WindowDouble::SetScrollRange(ui::ControlId id, int minPos, int maxPos, bool) {
  ScrollBarState& bar = scrollBars[id];
  bar.minPos = minPos;
  bar.maxPos = maxPos;
  // std::clamp needs its upper bound not below the lower one, so a range such as 0 to -1 is
  // treated as 0 to 0 here, while maxPos itself keeps -1.
  bar.pos = std::clamp(bar.pos, minPos, std::max(minPos, maxPos));
  events.push_back("SetScrollRange " + std::to_string(minPos) + " " + std::to_string(maxPos));
}

void WindowDouble::SetScrollPos(ui::ControlId id, int pos, bool) {
  ScrollBarState& bar = scrollBars[id];
  // The thumb stays within the range, as on a real scroll bar.
  bar.pos = std::clamp(pos, bar.minPos, std::max(bar.minPos, bar.maxPos));
  // Logs the position asked for, not the clamped one: 9 in a range of 0 to 5 is stored as 5 and
  // logged as 9.
  events.push_back("SetScrollPos " + std::to_string(pos));
}

int WindowDouble::GetScrollPos(ui::ControlId id) const {
  const auto it = scrollBars.find(id);
  return it == scrollBars.end() ? 0 : it->second.pos;
}

int WindowDouble::GetScrollTrackPos(ui::ControlId id) const {
  const auto it = scrollBars.find(id);
  return it == scrollBars.end() ? 0 : it->second.trackPos;
}

void WindowDouble::SetFocus(ui::ControlId id) {
  focus = id;
  events.push_back("SetFocus " + ControlName(id));
}

ui::ControlId WindowDouble::GetFocus() const { return focus; }

// Adds to messages and captions together, so the same index in both belongs to one box.
void WindowDouble::ShowMessage(ui::Message text) {
  messages.emplace_back(text);
  captions.push_back(ui::AppName());
  events.push_back("ShowMessage " + Narrow(text));
}

std::optional<std::filesystem::path> WindowDouble::AskFile(const ui::FileDialogRequest& request) {
  fileRequests.push_back(request);
  events.push_back(request.save ? "AskFile save" : "AskFile open");
  // With no answers left, the dialog sees the same result as a cancel.
  if (fileAnswers.empty()) return std::nullopt;
  std::optional<std::filesystem::path> answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

ui::Text WindowDouble::PathToText(const std::filesystem::path& path) const {
  // Stands in for the ANSI conversion: marks the text so a test can tell
  // the shown path from the path object the file is opened by.
  return "text:" + Narrow(path.u8string());
}

ui::Point WindowDouble::CursorClientPos() const { return cursor; }

// Multiplies before the integer division, which drops the fraction: 7 units at 10 / 3 give 23
// pixels.
int WindowDouble::DialogUnitsToPixelsX(int dialogUnits) const { return dialogUnits * dluNumerator / dluDenominator; }

void WindowDouble::BeginWaitCursor() {
  ++waitBegins;
  events.push_back("BeginWait");
}

void WindowDouble::EndWaitCursor() {
  ++waitEnds;
  events.push_back("EndWait");
}

void WindowDouble::SetIcon(ui::IconHandle icon, bool big) {
  iconsSet.emplace_back(icon, big);
  events.push_back(big ? "SetIcon big" : "SetIcon small");
}

bool WindowDouble::IsIconic() const { return iconic; }

ui::Size WindowDouble::ClientSize() const { return clientSize; }

void WindowDouble::Paint(const std::function<void(ui::PaintContext&)>& fn) {
  events.push_back("BeginPaint");
  PaintDouble context(*this);
  fn(context);
  events.push_back("EndPaint");
}

// Records the result without stopping anything; the script runs on, and a later call overwrites
// the value.
void WindowDouble::EndDialog(int result) {
  endResult = result;
  events.push_back("EndDialog " + std::to_string(result));
}

void WindowDouble::AppendSystemMenuSeparator() {
  systemMenu.push_back({0, {}, true, true});
  events.push_back("SystemMenu separator");
}

void WindowDouble::AppendSystemMenuItem(ui::SystemCommandId id, ui::Message text) {
  systemMenu.push_back({id, std::u8string(text), false, true});
  events.push_back("SystemMenu " + std::to_string(id) + " " + Narrow(text));
}

// An id that is not in the menu changes nothing but is still logged.
void WindowDouble::EnableSystemMenuItem(ui::SystemCommandId id, bool enabled) {
  for (SystemMenuItem& item : systemMenu)
    if (!item.separator && item.id == id) item.enabled = enabled;
  events.push_back("EnableSystemMenu " + std::to_string(id) + (enabled ? " on" : " off"));
}

std::u8string WindowDouble::TextToMessage(const ui::Text& text) const {
  return std::u8string(text.begin(), text.end());
}

// Reached when the dialog passes a message on. True means the key was consumed here; wheel
// messages and other keys are counted, logged and returned as false.
bool WindowDouble::DefaultPreTranslate(const ui::InputMessage& msg) {
  ++defaultPreTranslates;
  events.push_back("DefaultPreTranslate");
  if (msg.kind != ui::InputMessage::Kind::kKeyDown) return false;
  if (msg.key == kEscapeKey) {
    dialog_.OnCancel();
    return true;
  }
  if (msg.key != ui::keys::kReturn) return false;
  // Enter as the dialog manager routes it: a focused button is pressed, a
  // want-return box keeps the key, anything else is the OK command.
  const auto kind = KindOf(focus);
  if (kind == ControlKind::kWantReturnEdit) return false;
  if (kind == ControlKind::kButton) {
    dialog_.HandleCommand(focus, ui::Notification::kClicked);
  } else {
    dialog_.OnOK();
  }
  return true;
}

void WindowDouble::DefaultVScroll(ui::ControlId, ui::ScrollCode code) {
  defaultVScrolls.push_back(code);
  events.push_back("DefaultVScroll");
}

void WindowDouble::DefaultPaint() {
  ++defaultPaints;
  events.push_back("DefaultPaint");
}

// Takes effect from the next modal run; an empty function means no script.
void SetModalScript(ModalScript script) { Script() = std::move(script); }

// The script runs to its end between initialisation and detaching. If nothing called EndDialog the
// result is -1. The window lives on this stack frame, so the dialog is detached before it goes.
int DoublePlatform::RunModal(ui::Dialog& dialog) {
  WindowDouble window(dialog);
  window.Start();
  if (Script()) Script()(window);
  dialog.Attach(nullptr);
  return window.endResult.value_or(-1);
}

// The handle is the address of a map entry made on first request. Map entries do not move when
// others are added, so an id keeps its handle as long as the platform object lives.
ui::IconHandle DoublePlatform::LoadAppIcon(int resourceId) { return &icons_[resourceId]; }

std::u8string DoublePlatform::AppName() { return u8"voridNGwordGUI"; }

}  // namespace vng_test
