// The main window: bound values, the ten-row view on the PW box, and every
// command the buttons, keys, wheel and dropped files reach.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/pass_history.h"
#include "filter/ng_pass.h"
#include "filter/ng_words.h"
#include "filter/pass_counts.h"
#include "list/save_result.h"
#include "ui/dialog.h"
#include "view/ten_row_view.h"

class CVoridNGwordGUIDlg : public ui::Dialog {
 public:
  CVoridNGwordGUIDlg();

  // The message kinds the dialog's map tells apart.
  enum class MessageKind { kPaint, kQueryDragIcon, kClicked, kChanged, kTextCut, kVScroll, kDropFiles };

  // What a message brings along; a handler reads the part its kind uses.
  struct MessageArgs {
    ui::ScrollCode scrollCode = ui::ScrollCode::kEndScroll;
    const std::vector<std::filesystem::path>* files = nullptr;
    ui::IconHandle icon = nullptr;  // kQueryDragIcon: the handler's answer
  };

  using Handler = void (CVoridNGwordGUIDlg::*)(MessageArgs&);

  struct MessageMapEntry {
    MessageKind kind;
    ui::ControlId id;  // 0 for messages of the window itself
    Handler handler;
  };

  // Searched in order; the first entry for the message's kind and id runs.
  static std::span<const MessageMapEntry> MessageMap();

  bool PreTranslateMessage(const ui::InputMessage& msg) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaint() override;
  ui::IconHandle OnQueryDragIcon() override;

  // The view (the PW box and its scroll bar).
  void RefreshView();
  void ScrollTo(std::uint32_t firstRow);
  void ResetForNewList();
  // No list loaded: an empty PW box, the scroll bar at 0 with no range, row 0.
  void ShowNoList();

  // The commands.
  void OnLoad();
  void LoadFromPath(const std::filesystem::path& path);
  void OnDeletePw();
  void OnSaveNewPw();
  void OnSaveHazure();
  void OnSaveNgLog();
  void AddSelectionToNgWords();
  // The system menu's two commands (also F6 and F8).
  void OnPreview();
  void OnUndo();
  bool canUndo() const noexcept { return !history_.empty(); }
  const vng_app::PassHistory& history() const noexcept { return history_; }
  // Shows the message and returns true when the NG WORD text holds a
  // character the code page cannot hold: such a text must not be applied.
  bool RefuseInexactNgWords();

  // Bound to controls, in the order the data exchange visits them (except
  // m_hIcon, which is the window's icon).
  ui::ScrollBar m_scrollPw;
  ui::Edit m_editPw;
  ui::Text m_strPath;
  ui::Text m_strNgWords;
  std::uint32_t m_nCurrent = 0;
  std::uint32_t m_nTotal = 0;
  ui::IconHandle m_hIcon = nullptr;
  std::uint32_t m_nDeleted = 0;
  // Byte offset in m_strNgWords of the first character the box holds that
  // the code page cannot (read there as '?'); set by every pull.
  std::optional<std::size_t> m_ngWordsInexactAt;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(ui::ControlId id, ui::Notification code) override;
  void OnVScroll(ui::ControlId id, ui::ScrollCode code) override;
  void OnDropFiles(const std::vector<std::filesystem::path>& files) override;
  bool OnSysCommand(ui::SystemCommandId id) override;

 private:
  bool Dispatch(MessageKind kind, ui::ControlId id, MessageArgs& args);

  // Handlers as the message map calls them.
  void HandlePaint(MessageArgs& args);
  void HandleQueryDragIcon(MessageArgs& args);
  void HandleLoad(MessageArgs& args);
  void HandleDeletePw(MessageArgs& args);
  void HandleSaveNewPw(MessageArgs& args);
  void HandleNgWordChanged(MessageArgs& args);
  void HandleNgWordCut(MessageArgs& args);
  void HandlePwScroll(MessageArgs& args);
  void HandleAddNg(MessageArgs& args);
  void HandleCurrentChanged(MessageArgs& args);
  void HandleDeletedChanged(MessageArgs& args);
  void HandleSaveHazure(MessageArgs& args);
  void HandleSaveNgLog(MessageArgs& args);
  void HandleDropFiles(MessageArgs& args);

  // After a load: the path box shows the end of the path (the file name).
  void ShowPathEnd();

  // Save dialog, then the save, then its message.
  template <typename Save>
  void SaveCommand(Save save);

  vng::ViewPosition Position() const;
  // The pointer is over the password half of the window (its client x at
  // most the template's boundary between the halves).
  bool PointerOnPasswordSide() const;
  // The undo item is greyed exactly when there is nothing to take back.
  void UpdateUndoItem();
  // Loading replaces the entries the history points at.
  void ForgetHistory();
  // The text compiled for a pass or a preview; the last one is kept, so a
  // pass after its preview does not compile the same words again.
  const vng::PreparedPass& PreparedFor(const ui::Text& text);

  vng_app::PassHistory history_;
  std::optional<vng::PreparedPass> prepared_;
};

namespace vng_app {

// The one filter entry every file dialog shows.
inline constexpr std::u8string_view kFilterName = u8"ALL File(*.*)";
inline constexpr std::u8string_view kFilterPattern = u8"*.*";
// Dialog-unit x of the boundary between the password half and the NG WORD half.
inline constexpr int kPasswordSideRightDlu = 105;

inline constexpr ui::Message kOpenFailedMessage = u8"パスワードファイルを開けません";
inline constexpr ui::Message kTableFailedMessage = u8"メモリ確保に失敗しました";
inline constexpr ui::Message kFlagsFailedMessage = u8"フラグ用メモリの確保に失敗";
inline constexpr ui::Message kReadFailedMessage = u8"パスワードファイルを読み込めませんでした";
// The NG WORD box could not take all of a paste or of typed text.
inline constexpr ui::Message kNgWordsCutMessage = u8"NGワードの欄に入りきらない文字があったため、入力の一部が切り捨てられました";
inline constexpr ui::Message kCreateFailedMessage = u8"ファイルを作成できませんでした";
inline constexpr ui::Message kWriteFailedMessage = u8"ファイルの書き込みに失敗しました";
inline constexpr ui::Message kSavedMessage = u8"保存しました";

// The system menu's items of the program's own, after a separator.
inline constexpr ui::SystemCommandId kPreviewCommand = 0x0010;
inline constexpr ui::SystemCommandId kUndoCommand = 0x0020;
inline constexpr ui::Message kPreviewItemText = u8"削除の試算(F6)";
inline constexpr ui::Message kUndoItemText = u8"直前の削除を取り消す(F8)";

// "15バイトを超えるNGワードがあります（N行目）" for 1-based line N.
std::u8string TooLongMessage(std::uint32_t line);
// "使えない文字を含むNGワードがあります（N行目）" for 1-based line N.
std::u8string InexactCharacterMessage(std::uint32_t line);
// After a load whose text a Ctrl-Z ended on line N with M bytes after it
// not read: "N行目のCtrl-Zでテキストが終わっています。その後のMバイトは読み込まれていません".
std::u8string TextCutMessage(std::uint64_t line, std::uint64_t unreadBytes);

// The preview's message for a text cut into lines and the counts of its dry
// run: how many entries it would delete and leave, the words that would
// delete the most with their counts, how many would delete nothing. quote
// turns a word into message text.
inline constexpr std::size_t kPreviewTopWords = 10;
std::u8string PreviewMessage(const std::vector<vng::NgWordLine>& lines, const vng::PassCounts& counts,
                             const std::function<std::u8string(const ui::Text&)>& quote);

}  // namespace vng_app
