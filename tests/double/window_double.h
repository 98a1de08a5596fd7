// A recording stand-in for the window layer: keeps what the dialog sets,
// answers what it asks from values a test sets, and feeds it user input the
// way the real window delivers it (change notifications from edits, keys
// and the wheel through the pre-translation first, Esc and Enter on to the
// default dialog handling).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace vng_test {

inline constexpr int kEscapeKey = 0x1B;

// Everything the dialog did to the window, in order, as short lines such
// as "SetText IDC_CURRENT 7", "ShowMessage 保存しました", "BeginWait".
using EventLog = std::vector<std::string>;

struct ScrollBarState {
  int minPos = 0;
  int maxPos = 0;
  int pos = 0;
  int trackPos = 0;
};

// One line of the system menu after the standard items.
struct SystemMenuItem {
  ui::SystemCommandId id = 0;  // 0 for the separator
  std::u8string text;
  bool separator = false;
  bool enabled = true;
};

struct DrawnIcon {
  int x = 0;
  int y = 0;
  ui::IconHandle icon = nullptr;
};

class WindowDouble : public ui::Window {
 public:
  // Controls of the main template, by kind; the double needs them to act
  // as the dialog manager would (which boxes notify, what Enter does).
  explicit WindowDouble(ui::Dialog& dialog);
  ~WindowDouble() override;

  // Attaches the window and runs the dialog's initialisation; the focus
  // goes to the first tab stop when it asks for that.
  void Start();

  // ---- user input ---------------------------------------------------
  // Text typed into a box: the text changes, the box notifies.
  void Type(ui::ControlId id, const ui::Text& text);
  // Typed text that holds a character the code page cannot: it reads as
  // text, with the first such character at byte offset inexactAt.
  void TypeInexact(ui::ControlId id, const ui::Text& text, std::size_t inexactAt);
  // The box refused text because it was full.
  void CutText(ui::ControlId id);
  void Select(ui::ControlId id, std::size_t start, std::size_t end);
  void Click(ui::ControlId id);
  // A key-down aimed at the focused control, with Ctrl held or not; the
  // dialog's pre-translation sees it first. Returns whether it was consumed.
  bool KeyDown(int key, bool ctrl = false);
  bool Wheel(int delta);
  void ScrollBar(ui::ScrollCode code);
  // Dragging the thumb: the scroll bar reports this tracking position.
  void DragThumb(int trackPos);
  void Drop(const std::vector<std::filesystem::path>& files);
  void PaintNow() { dialog_.OnPaint(); }
  // An item of the program's own chosen in the system menu, as the platform
  // delivers it: an item that is missing or greyed cannot be chosen, and
  // false comes back without the dialog being asked.
  bool ChooseSystemMenuItem(ui::SystemCommandId id);

  // ---- what the window answers --------------------------------------
  // Answers for the file dialogs, used in order; nullopt is a cancel.
  std::deque<std::optional<std::filesystem::path>> fileAnswers;
  ui::Point cursor{100, 100};
  // Horizontal dialog units to pixels: dlu * dluNumerator / dluDenominator.
  int dluNumerator = 10;
  int dluDenominator = 3;
  bool iconic = false;
  ui::Size clientSize{616, 663};
  ui::Size systemIconSize{32, 32};

  // ---- what the dialog did -------------------------------------------
  std::map<ui::ControlId, ui::Text> texts;
  std::map<ui::ControlId, std::pair<std::size_t, std::size_t>> selections;
  // Byte offset of the first character the code page cannot hold, per box.
  std::map<ui::ControlId, std::size_t> inexact;
  // Boxes the dialog let hold as much text as they can.
  std::vector<ui::ControlId> liftedLimits;
  std::map<ui::ControlId, ScrollBarState> scrollBars;
  ui::ControlId focus = 0;
  std::vector<std::u8string> messages;
  std::vector<std::u8string> captions;
  std::vector<ui::FileDialogRequest> fileRequests;
  int waitBegins = 0;
  int waitEnds = 0;
  std::vector<std::pair<ui::IconHandle, bool>> iconsSet;  // (icon, big)
  int iconBackgroundErases = 0;
  std::vector<DrawnIcon> drawnIcons;
  int defaultPaints = 0;
  std::vector<ui::ScrollCode> defaultVScrolls;
  int defaultPreTranslates = 0;
  std::optional<int> endResult;
  std::vector<SystemMenuItem> systemMenu;
  // System commands the dialog left to the platform.
  std::vector<ui::SystemCommandId> defaultSysCommands;
  mutable EventLog events;

  // Lines of the log that start with prefix, in order.
  std::vector<std::string> EventsStartingWith(const std::string& prefix) const;
  std::string Text(ui::ControlId id) const;
  // The item with this id, nullptr if there is none.
  const SystemMenuItem* MenuItem(ui::SystemCommandId id) const;

  // ---- ui::Window ----------------------------------------------------
  ui::Text ReadText(ui::ControlId id, std::optional<std::size_t>* inexactAt) const override;
  void SetText(ui::ControlId id, const ui::Text& text) override;
  void GetSelection(ui::ControlId id, std::size_t& start, std::size_t& end) const override;
  void SetSelection(ui::ControlId id, std::size_t start, std::size_t end) override;
  void LiftTextLimit(ui::ControlId id) override;
  void SetScrollRange(ui::ControlId id, int minPos, int maxPos, bool redraw) override;
  void SetScrollPos(ui::ControlId id, int pos, bool redraw) override;
  int GetScrollPos(ui::ControlId id) const override;
  int GetScrollTrackPos(ui::ControlId id) const override;
  void SetFocus(ui::ControlId id) override;
  ui::ControlId GetFocus() const override;
  void ShowMessage(ui::Message text) override;
  std::optional<std::filesystem::path> AskFile(const ui::FileDialogRequest& request) override;
  ui::Text PathToText(const std::filesystem::path& path) const override;
  ui::Point CursorClientPos() const override;
  int DialogUnitsToPixelsX(int dialogUnits) const override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetIcon(ui::IconHandle icon, bool big) override;
  bool IsIconic() const override;
  ui::Size ClientSize() const override;
  void Paint(const std::function<void(ui::PaintContext&)>& fn) override;
  void EndDialog(int result) override;
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(ui::SystemCommandId id, ui::Message text) override;
  void EnableSystemMenuItem(ui::SystemCommandId id, bool enabled) override;
  // Stands in for the code-page conversion: the bytes as they are.
  std::u8string TextToMessage(const ui::Text& text) const override;
  bool DefaultPreTranslate(const ui::InputMessage& msg) override;
  void DefaultVScroll(ui::ControlId id, ui::ScrollCode code) override;
  void DefaultPaint() override;

 private:
  enum class ControlKind { kButton, kSingleLineEdit, kWantReturnEdit, kScrollBar };
  std::optional<ControlKind> KindOf(ui::ControlId id) const;
  bool IsEdit(ui::ControlId id) const;

  ui::Dialog& dialog_;
  std::map<ui::ControlId, ControlKind> kinds_;
};

// What DoublePlatform::RunModal does with the window it makes: the test's
// script acts on it between initialisation and the end of the run.
using ModalScript = std::function<void(WindowDouble&)>;
void SetModalScript(ModalScript script);

// The platform of the native test executables and the window benchmark: a
// modal run on a WindowDouble (driven by the modal script), a distinct
// stable handle per icon id, and the program's name.
class DoublePlatform final : public ui::Platform {
 public:
  int RunModal(ui::Dialog& dialog) override;
  ui::IconHandle LoadAppIcon(int resourceId) override;
  std::u8string AppName() override;

 private:
  std::map<int, int> icons_;
};

}  // namespace vng_test
