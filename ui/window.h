// What dialog code sees of its window. ui/win32 implements it on the real
// Win32 dialog; the tests implement it with a recording double. Nothing here
// names a platform type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Control contents: 8-bit text in the system ANSI code page.
using Text = std::string;
// The program's own messages: UTF-8, shown through the wide API.
using Message = std::u8string_view;

using ControlId = int;
using IconHandle = void*;

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int cx = 0;
  int cy = 0;
};

// Same values as the platform's scroll codes.
enum class ScrollCode : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8,
};

// Same values as the platform's virtual-key codes.
namespace keys {
inline constexpr int kReturn = 0x0D;
inline constexpr int kA = 0x41;
inline constexpr int kPageUp = 0x21;
inline constexpr int kPageDown = 0x22;
inline constexpr int kF1 = 0x70;
inline constexpr int kF5 = 0x74;
inline constexpr int kF6 = 0x75;
inline constexpr int kF8 = 0x77;
}  // namespace keys

// A command of the program's own in the window's system menu. Below 0xF000
// and with the low four bits clear: the platform keeps both for its own
// commands.
using SystemCommandId = int;

// A message seen by the dialog's pre-translation, before any control.
struct InputMessage {
  enum class Kind { kKeyDown, kMouseWheel, kOther };
  Kind kind = Kind::kOther;
  int key = 0;                    // kKeyDown: virtual-key code (plain key-down only)
  bool ctrl = false;              // kKeyDown: Ctrl was held down with it
  int wheelDelta = 0;             // kMouseWheel: signed delta
  ControlId target = 0;           // control it is aimed at, 0 for the dialog itself
  const void* native = nullptr;   // the platform's own message, for the default handling
};

// kTextCut: an edit refused text typed or pasted because it was full.
enum class Notification { kClicked, kChange, kTextCut, kOther };

struct FileDialogRequest {
  bool save = false;                 // save dialog, else open dialog
  std::u8string filterName;          // shown name of the one filter entry
  std::u8string filterPattern;       // its pattern
  bool explorer = true;
  bool fileMustExist = false;
  bool hideReadOnly = true;
  bool overwritePrompt = false;      // save: ask before replacing a file
};

class PaintContext {
 public:
  virtual ~PaintContext() = default;
  // Sends the window the icon-background-erase message with this context.
  virtual void EraseIconBackground() = 0;
  virtual Size SystemIconSize() const = 0;
  virtual void DrawIcon(int x, int y, IconHandle icon) = 0;
};

class Window {
 public:
  virtual ~Window() = default;

  // Text of a control as the program set it or the user typed it. For the
  // PW box, it is exactly what SetText was given, whatever the control
  // needs for display. A character the code page cannot hold exactly (none
  // is ever replaced by a look-alike) reads as '?'; inexactAt, when given,
  // gets the byte offset of the first such one, or nullopt.
  virtual Text ReadText(ControlId id, std::optional<std::size_t>* inexactAt) const = 0;
  Text GetText(ControlId id) const { return ReadText(id, nullptr); }
  // Setting the text the control already reads as changes nothing in it;
  // a text that only adds to the end of an editable box's text is appended,
  // so what the box held (even characters the code page cannot) stays.
  virtual void SetText(ControlId id, const Text& text) = 0;
  // Selection of an edit control as byte offsets into GetText(id); a
  // double-byte character is never split.
  virtual void GetSelection(ControlId id, std::size_t& start, std::size_t& end) const = 0;
  // Selects bytes start .. end of GetText(id) (offsets past the end mean
  // the end) and scrolls the box so that the caret, at end, is in view.
  virtual void SetSelection(ControlId id, std::size_t start, std::size_t end) = 0;
  // Lets an edit hold as much text as the control can.
  virtual void LiftTextLimit(ControlId id) = 0;

  virtual void SetScrollRange(ControlId id, int minPos, int maxPos, bool redraw) = 0;
  virtual void SetScrollPos(ControlId id, int pos, bool redraw) = 0;
  virtual int GetScrollPos(ControlId id) const = 0;
  // Full 32-bit position while the thumb is dragged.
  virtual int GetScrollTrackPos(ControlId id) const = 0;

  virtual void SetFocus(ControlId id) = 0;
  virtual ControlId GetFocus() const = 0;

  // Modal box owned by the dialog: the text, an OK button, no icon, the
  // application's name as caption. Returns when it is closed.
  virtual void ShowMessage(Message text) = 0;
  // nullopt when cancelled. The dialog starts with an empty file name.
  virtual std::optional<std::filesystem::path> AskFile(const FileDialogRequest& request) = 0;
  // A path as ANSI text for the path box.
  virtual Text PathToText(const std::filesystem::path& path) const = 0;

  // Cursor position in the dialog's client coordinates, pixels.
  virtual Point CursorClientPos() const = 0;
  // Horizontal dialog units to pixels with the dialog's own conversion.
  virtual int DialogUnitsToPixelsX(int dialogUnits) const = 0;

  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

  virtual void SetIcon(IconHandle icon, bool big) = 0;
  virtual bool IsIconic() const = 0;
  virtual Size ClientSize() const = 0;
  // Runs fn between the platform's begin and end of painting.
  virtual void Paint(const std::function<void(PaintContext&)>& fn) = 0;

  virtual void EndDialog(int result) = 0;

  // The window's system menu: the program's items go after the standard
  // ones, in the order appended. A greyed item cannot be chosen.
  virtual void AppendSystemMenuSeparator() = 0;
  virtual void AppendSystemMenuItem(SystemCommandId id, Message text) = 0;
  virtual void EnableSystemMenuItem(SystemCommandId id, bool enabled) = 0;

  // Control text as a message, for a message that quotes what the user typed.
  virtual std::u8string TextToMessage(const Text& text) const = 0;

  // The base behaviour a dialog falls back on.
  virtual bool DefaultPreTranslate(const InputMessage& msg) = 0;
  virtual void DefaultVScroll(ControlId id, ScrollCode code) = 0;
  virtual void DefaultPaint() = 0;
};

// Shows the wait cursor for as long as it lives, on every path out.
class WaitCursor {
 public:
  explicit WaitCursor(Window& window) : window_(window) { window_.BeginWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { window_.EndWaitCursor(); }

 private:
  Window& window_;
};

}  // namespace ui
