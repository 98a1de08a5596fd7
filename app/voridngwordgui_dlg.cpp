#include "app/voridngwordgui_dlg.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "filter/ng_filter.h"
#include "filter/ng_pass.h"
#include "filter/pass_counts.h"
#include "list/password_list.h"
#include "res/resource.h"
#include "ui/app.h"

namespace vng_app {

namespace {

// The window's text boxes, the shown-only ones too (their text can be copied).
constexpr std::array<ui::ControlId, 6> kTextBoxes = {IDC_PATH, IDC_PW_VIEW, IDC_NGWORD, IDC_CURRENT, IDC_TOTAL, IDC_DELETED};

std::u8string LineMessage(std::u8string_view head, std::uint32_t line) {
  std::u8string text(head);
  text += u8"（";
  for (char c : std::to_string(line)) text += static_cast<char8_t>(c);
  text += u8"行目）";
  return text;
}

}  // namespace

std::u8string TooLongMessage(std::uint32_t line) { return LineMessage(u8"15バイトを超えるNGワードがあります", line); }

std::u8string InexactCharacterMessage(std::uint32_t line) {
  return LineMessage(u8"使えない文字を含むNGワードがあります", line);
}

std::u8string TextCutMessage(std::uint64_t line, std::uint64_t unreadBytes) {
  std::u8string text;
  for (char c : std::to_string(line)) text += static_cast<char8_t>(c);
  text += u8"行目のCtrl-Zでテキストが終わっています。その後の";
  for (char c : std::to_string(unreadBytes)) text += static_cast<char8_t>(c);
  text += u8"バイトは読み込まれていません";
  return text;
}

std::u8string PreviewMessage(const std::vector<vng::NgWordLine>& lines, const vng::PassCounts& counts,
                             const std::function<std::u8string(const ui::Text&)>& quote) {
  const auto number = [](std::uint64_t n) {
    const std::string digits = std::to_string(n);
    return std::u8string(digits.begin(), digits.end());
  };
  // A pass that did not reach any entry counted no word.
  const auto matches = [&](std::size_t k) { return k < counts.words.size() ? counts.words[k].matches : 0; };
  std::vector<std::size_t> order;
  std::size_t idle = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (matches(k) == 0) {
      ++idle;
    } else {
      order.push_back(k);
    }
  }
  // Most first; equal counts in the order of the text.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return matches(a) > matches(b); });
  if (order.size() > kPreviewTopWords) order.resize(kPreviewTopWords);

  std::u8string text = u8"削除される件数: " + number(counts.matched) + u8"\n";
  text += u8"残る件数: " + number(counts.remaining - counts.matched) + u8"\n\n";
  text += u8"削除の多いNGワード:\n";
  if (order.empty()) text += u8"（なし）\n";
  for (const std::size_t k : order) {
    text += quote(lines[k].text) + u8"（" + number(lines[k].lineNumber) + u8"行目）: " + number(matches(k)) +
            u8" 件\n";
  }
  text += u8"\n何も削除しないNGワード: " + number(idle) + u8" 語";
  return text;
}

}  // namespace vng_app

namespace {

ui::FileDialogRequest FileRequest(bool save) {
  ui::FileDialogRequest request;
  request.save = save;
  request.filterName = vng_app::kFilterName;
  request.filterPattern = vng_app::kFilterPattern;
  request.explorer = true;
  // A save must be able to name a new file, so only the open dialog insists.
  request.fileMustExist = !save;
  request.hideReadOnly = true;
  request.overwritePrompt = save;
  return request;
}

vng::ScrollRequest ToRequest(ui::ScrollCode code) {
  switch (code) {
    case ui::ScrollCode::kLineUp:
      return vng::ScrollRequest::kLineUp;
    case ui::ScrollCode::kLineDown:
      return vng::ScrollRequest::kLineDown;
    case ui::ScrollCode::kPageUp:
      return vng::ScrollRequest::kPageUp;
    case ui::ScrollCode::kPageDown:
      return vng::ScrollRequest::kPageDown;
    case ui::ScrollCode::kThumbTrack:
      return vng::ScrollRequest::kThumbTrack;
    default:
      return vng::ScrollRequest::kOther;
  }
}

// The scroll bar's positions are ints; lists beyond that stop at the top.
int ToScrollPos(std::uint32_t row) { return static_cast<int>(std::min<std::uint32_t>(row, INT_MAX)); }

}  // namespace

CVoridNGwordGUIDlg::CVoridNGwordGUIDlg() : ui::Dialog(IDD_MAIN_DIALOG), m_hIcon(ui::LoadAppIcon(IDI_MAIN_ICON)) {}

std::span<const CVoridNGwordGUIDlg::MessageMapEntry> CVoridNGwordGUIDlg::MessageMap() {
  using D = CVoridNGwordGUIDlg;
  using K = MessageKind;
  static constexpr std::array<MessageMapEntry, 14> kMap = {{
      {K::kPaint, 0, &D::HandlePaint},
      {K::kQueryDragIcon, 0, &D::HandleQueryDragIcon},
      {K::kClicked, IDC_LOAD, &D::HandleLoad},
      {K::kClicked, IDC_DELETE_PW, &D::HandleDeletePw},
      {K::kClicked, IDC_SAVE_NEWPW, &D::HandleSaveNewPw},
      {K::kChanged, IDC_NGWORD, &D::HandleNgWordChanged},
      {K::kTextCut, IDC_NGWORD, &D::HandleNgWordCut},
      {K::kVScroll, IDC_PW_SCROLL, &D::HandlePwScroll},
      {K::kClicked, IDC_ADD_NG, &D::HandleAddNg},
      {K::kChanged, IDC_CURRENT, &D::HandleCurrentChanged},
      {K::kChanged, IDC_DELETED, &D::HandleDeletedChanged},
      {K::kClicked, IDC_SAVE_HAZURE, &D::HandleSaveHazure},
      {K::kClicked, IDC_SAVE_NGLOG, &D::HandleSaveNgLog},
      {K::kDropFiles, 0, &D::HandleDropFiles},
  }};
  return kMap;
}

bool CVoridNGwordGUIDlg::Dispatch(MessageKind kind, ui::ControlId id, MessageArgs& args) {
  for (const MessageMapEntry& entry : MessageMap()) {
    if (entry.kind == kind && entry.id == id) {
      (this->*entry.handler)(args);
      return true;
    }
  }
  return false;
}

void CVoridNGwordGUIDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.Control(IDC_PW_SCROLL, m_scrollPw);
  dx.Control(IDC_PW_VIEW, m_editPw);
  dx.Text(IDC_PATH, m_strPath);
  dx.Text(IDC_NGWORD, m_strNgWords, &m_ngWordsInexactAt);
  dx.UInt32(IDC_CURRENT, m_nCurrent);
  dx.UInt32(IDC_TOTAL, m_nTotal);
  dx.UInt32(IDC_DELETED, m_nDeleted);
}

// ---------------------------------------------------------------------------
// Shell

bool CVoridNGwordGUIDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // The engine takes NG text of any length; the box must not cut it.
  window().LiftTextLimit(IDC_NGWORD);
  window().SetIcon(m_hIcon, true);
  window().SetIcon(m_hIcon, false);
  window().AppendSystemMenuSeparator();
  window().AppendSystemMenuItem(vng_app::kPreviewCommand, vng_app::kPreviewItemText);
  window().AppendSystemMenuItem(vng_app::kUndoCommand, vng_app::kUndoItemText);
  UpdateUndoItem();
  return true;
}

// Enter in a single-line box lands here; it must never close the window.
void CVoridNGwordGUIDlg::OnOK() {}

void CVoridNGwordGUIDlg::OnCancel() {
  ForgetHistory();
  vng::ReleaseList();
  ui::Dialog::OnCancel();
}

void CVoridNGwordGUIDlg::OnPaint() {
  MessageArgs args;
  if (!Dispatch(MessageKind::kPaint, 0, args)) ui::Dialog::OnPaint();
}

ui::IconHandle CVoridNGwordGUIDlg::OnQueryDragIcon() {
  MessageArgs args;
  if (!Dispatch(MessageKind::kQueryDragIcon, 0, args)) return ui::Dialog::OnQueryDragIcon();
  return args.icon;
}

void CVoridNGwordGUIDlg::OnCommand(ui::ControlId id, ui::Notification code) {
  MessageArgs args;
  if (code == ui::Notification::kClicked) {
    Dispatch(MessageKind::kClicked, id, args);
  } else if (code == ui::Notification::kChange) {
    Dispatch(MessageKind::kChanged, id, args);
  } else if (code == ui::Notification::kTextCut) {
    Dispatch(MessageKind::kTextCut, id, args);
  }
}

void CVoridNGwordGUIDlg::OnVScroll(ui::ControlId id, ui::ScrollCode code) {
  MessageArgs args;
  args.scrollCode = code;
  if (!Dispatch(MessageKind::kVScroll, id, args)) ui::Dialog::OnVScroll(id, code);
}

void CVoridNGwordGUIDlg::OnDropFiles(const std::vector<std::filesystem::path>& files) {
  MessageArgs args;
  args.files = &files;
  Dispatch(MessageKind::kDropFiles, 0, args);
}

bool CVoridNGwordGUIDlg::OnSysCommand(ui::SystemCommandId id) {
  switch (id) {
    case vng_app::kPreviewCommand:
      OnPreview();
      return true;
    case vng_app::kUndoCommand:
      OnUndo();
      return true;
    default:
      return ui::Dialog::OnSysCommand(id);
  }
}

void CVoridNGwordGUIDlg::HandlePaint(MessageArgs&) {
  ui::Window& w = window();
  if (!w.IsIconic()) {
    ui::Dialog::OnPaint();
    return;
  }
  w.Paint([&](ui::PaintContext& dc) {
    dc.EraseIconBackground();
    const ui::Size icon = dc.SystemIconSize();
    const ui::Size client = w.ClientSize();
    dc.DrawIcon((client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2, m_hIcon);
  });
}

void CVoridNGwordGUIDlg::HandleQueryDragIcon(MessageArgs& args) { args.icon = m_hIcon; }

void CVoridNGwordGUIDlg::HandleLoad(MessageArgs&) { OnLoad(); }
void CVoridNGwordGUIDlg::HandleDeletePw(MessageArgs&) { OnDeletePw(); }
void CVoridNGwordGUIDlg::HandleSaveNewPw(MessageArgs&) { OnSaveNewPw(); }
void CVoridNGwordGUIDlg::HandleAddNg(MessageArgs&) { AddSelectionToNgWords(); }
void CVoridNGwordGUIDlg::HandleSaveHazure(MessageArgs&) { OnSaveHazure(); }
void CVoridNGwordGUIDlg::HandleSaveNgLog(MessageArgs&) { OnSaveNgLog(); }

void CVoridNGwordGUIDlg::HandleNgWordChanged(MessageArgs&) { PullValues(); }

// Even at its largest limit the box refused text: never keep a cut silently.
void CVoridNGwordGUIDlg::HandleNgWordCut(MessageArgs&) { window().ShowMessage(vng_app::kNgWordsCutMessage); }

void CVoridNGwordGUIDlg::HandleCurrentChanged(MessageArgs&) {
  // The thumb stays where it is: the next movement starts from it again.
  PullValues();
  RefreshView();
}

// The box is read-only; its changes come from our own pushes.
void CVoridNGwordGUIDlg::HandleDeletedChanged(MessageArgs&) {}

void CVoridNGwordGUIDlg::HandlePwScroll(MessageArgs& args) {
  const std::optional<std::uint32_t> row =
      vng::ScrollBarMove(Position(), ToRequest(args.scrollCode), m_scrollPw.GetTrackPos());
  // Without a list the notification is dropped, default handling included.
  if (!row) return;
  ScrollTo(*row);
  ui::Dialog::OnVScroll(IDC_PW_SCROLL, args.scrollCode);
}

void CVoridNGwordGUIDlg::HandleDropFiles(MessageArgs& args) {
  if (!args.files || args.files->empty()) return;
  LoadFromPath(args.files->front());
}

// ---------------------------------------------------------------------------
// Keys and wheel, seen before any control gets them

bool CVoridNGwordGUIDlg::PreTranslateMessage(const ui::InputMessage& msg) {
  using Kind = ui::InputMessage::Kind;
  if (msg.kind == Kind::kKeyDown) {
    switch (msg.key) {
      case ui::keys::kReturn:
        if (PointerOnPasswordSide()) AddSelectionToNgWords();
        break;
      case ui::keys::kA:
        // Ctrl+A takes a box's whole text, as text boxes do in most
        // programs; not every edit control does it of itself.
        if (msg.ctrl && std::find(vng_app::kTextBoxes.begin(), vng_app::kTextBoxes.end(), msg.target) != vng_app::kTextBoxes.end()) {
          window().SetSelection(msg.target, 0, SIZE_MAX);
          return true;
        }
        break;
      case ui::keys::kPageUp:
        if (const auto row = vng::PageUpKeyMove(Position())) ScrollTo(*row);
        break;
      case ui::keys::kPageDown:
        if (const auto row = vng::PageDownKeyMove(Position())) ScrollTo(*row);
        break;
      case ui::keys::kF1:
        OnLoad();
        break;
      case ui::keys::kF5:
        OnDeletePw();
        break;
      case ui::keys::kF6:
        OnPreview();
        break;
      case ui::keys::kF8:
        OnUndo();
        break;
      default:
        break;
    }
  } else if (msg.kind == Kind::kMouseWheel) {
    // Only with a list is the pointer worth asking for.
    if (vng::ThePasswordList().loaded()) {
      if (const auto row = vng::WheelMove(Position(), msg.wheelDelta, PointerOnPasswordSide())) ScrollTo(*row);
    }
  }
  // Acted on or not, the message goes its normal way.
  return ui::Dialog::PreTranslateMessage(msg);
}

vng::ViewPosition CVoridNGwordGUIDlg::Position() const {
  const vng::PasswordList& list = vng::ThePasswordList();
  vng::ViewPosition at;
  at.loaded = list.loaded();
  at.entryCount = list.entryCount();
  at.thumb = at.loaded ? m_scrollPw.GetScrollPos() : 0;
  return at;
}

bool CVoridNGwordGUIDlg::PointerOnPasswordSide() const {
  // Follows the dialog's font and the screen's DPI; left of the client area counts too.
  const int boundary = window().DialogUnitsToPixelsX(vng_app::kPasswordSideRightDlu);
  return window().CursorClientPos().x <= boundary;
}

// ---------------------------------------------------------------------------
// View

void CVoridNGwordGUIDlg::RefreshView() {
  const vng::PasswordList& list = vng::ThePasswordList();
  if (!list.loaded()) return;
  m_editPw.SetWindowText(vng::BuildViewText(list, m_nCurrent));
  PullValues();
}

void CVoridNGwordGUIDlg::ScrollTo(std::uint32_t firstRow) {
  m_scrollPw.SetScrollPos(ToScrollPos(firstRow), true);
  m_nCurrent = firstRow;
  // The refresh ends with a pull: the new row must be in its box first.
  PushValues();
  RefreshView();
}

void CVoridNGwordGUIDlg::ShowNoList() {
  // Rows of a list that is gone must not stay on screen.
  m_editPw.SetWindowText({});
  m_scrollPw.SetScrollRange(0, 0, false);
  m_scrollPw.SetScrollPos(0, true);
  m_nCurrent = 0;
  PushValues();
}

void CVoridNGwordGUIDlg::ResetForNewList() {
  const std::uint32_t top = vng::MaxFirstRow(vng::ThePasswordList().entryCount());
  // Range and thumb together, drawn once.
  m_scrollPw.SetScrollRange(0, ToScrollPos(top), false);
  m_scrollPw.SetScrollPos(0, true);
  m_nCurrent = 0;
  PushValues();
  RefreshView();
}

// ---------------------------------------------------------------------------
// Commands

void CVoridNGwordGUIDlg::OnLoad() {
  const std::optional<std::filesystem::path> chosen = window().AskFile(FileRequest(false));
  if (!chosen) return;
  LoadFromPath(*chosen);
}

void CVoridNGwordGUIDlg::LoadFromPath(const std::filesystem::path& path) {
  // The box shows the path as text; the file is opened by its real name.
  m_strPath = window().PathToText(path);
  ui::WaitCursor wait(window());
  const vng::LoadOutcome outcome = vng::LoadPasswordFile(path);
  // Only a file that does not open leaves the old list, and what can be taken back on it.
  if (outcome.result != vng::LoadResult::kOpenedFailed || !vng::ThePasswordList().loaded()) ForgetHistory();
  switch (outcome.result) {
    case vng::LoadResult::kOpenedFailed:
      // The old list, if any, is still loaded and shown.
      window().ShowMessage(vng_app::kOpenFailedMessage);
      return;
    case vng::LoadResult::kTableFailed:
    case vng::LoadResult::kReadFailed:
      // The old list is gone and no count was read.
      m_nTotal = 0;
      ShowNoList();
      ShowPathEnd();
      window().ShowMessage(outcome.result == vng::LoadResult::kTableFailed ? vng_app::kTableFailedMessage
                                                                           : vng_app::kReadFailedMessage);
      return;
    case vng::LoadResult::kFlagsFailed:
    case vng::LoadResult::kLoaded:
      break;
  }
  m_nTotal = outcome.count;
  PushValues();
  if (outcome.result == vng::LoadResult::kFlagsFailed) {
    // TOTAL keeps the count read; the rows are gone with the list.
    ShowNoList();
    ShowPathEnd();
    window().ShowMessage(vng_app::kFlagsFailedMessage);
    return;
  }
  ResetForNewList();
  PushValues();
  ShowPathEnd();
  // Saving NEW-PW now would silently drop what follows the Ctrl-Z.
  if (outcome.cutAtLine != 0) {
    window().ShowMessage(vng_app::TextCutMessage(outcome.cutAtLine, outcome.unreadBytes));
  }
}

void CVoridNGwordGUIDlg::ShowPathEnd() {
  const std::size_t end = m_strPath.size();
  window().SetSelection(IDC_PATH, end, end);
}

void CVoridNGwordGUIDlg::OnDeletePw() {
  // An empty box: no pass, no log entry, no wait cursor.
  if (m_strNgWords.empty()) return;
  if (RefuseInexactNgWords()) return;
  vng::FilterOutcome outcome;
  {
    ui::WaitCursor wait(window());
    const std::size_t logBefore = vng::TheNgLog().text().size();
    vng::PasswordList& list = vng::ThePasswordList();
    vng::MarkedBits marked(list.entryCount());
    vng::FilterOptions options;
    options.observer = &marked;
    outcome = vng::RunNgFilter(PreparedFor(m_strNgWords), m_nDeleted, list, vng::TheNgLog(), options);
    if (outcome.result == vng::FilterResult::kRan) {
      if (outcome.newlyDeleted > 0) {
        history_.Record({vng_app::MarkedEntries(marked.TakeBits(), marked.count()), logBefore});
        UpdateUndoItem();
      }
      // DELETED reaches its box before the refresh's pull reads it back.
      PushValues();
      RefreshView();
    }
  }
  if (outcome.result == vng::FilterResult::kTooLong) {
    window().ShowMessage(vng_app::TooLongMessage(outcome.tooLongLine));
  }
}

void CVoridNGwordGUIDlg::OnPreview() {
  // An empty box: nothing at all; refusals as for the Delete command.
  if (m_strNgWords.empty()) return;
  if (RefuseInexactNgWords()) return;
  std::u8string message;
  {
    ui::WaitCursor wait(window());
    const vng::PreparedPass& pass = PreparedFor(m_strNgWords);
    if (pass.tooLongLine() != 0) {
      message = vng_app::TooLongMessage(pass.tooLongLine());
    } else {
      // The Delete command's own pass, run dry with the batch command's counting.
      vng::PassCounter counter;
      vng::PassRun run;
      run.mark = false;
      run.observer = &counter;
      vng::PasswordList& list = vng::ThePasswordList();
      if (list.loaded() && list.entryCount() > 0) vng::RunPass(pass, vng::EntryRange::Of(list), run);
      message = vng_app::PreviewMessage(pass.lines(), counter.counts(),
                                        [&](const ui::Text& word) { return window().TextToMessage(vng::EscapeField(word)); });
    }
  }
  window().ShowMessage(message);
}

void CVoridNGwordGUIDlg::OnUndo() {
  if (history_.empty()) return;
  ui::WaitCursor wait(window());
  const std::optional<vng_app::RecordedPass> pass = history_.TakeLast();
  vng::PasswordList& list = vng::ThePasswordList();
  std::uint8_t* flags = list.flags();
  pass->marked.ForEach([&](std::uint32_t i) { flags[i] = 0; });
  m_nDeleted -= pass->marked.count();
  vng::TheNgLog().CutBackTo(pass->logLengthBefore);
  UpdateUndoItem();
  // DELETED reaches its box before the refresh's pull reads it back.
  PushValues();
  RefreshView();
}

const vng::PreparedPass& CVoridNGwordGUIDlg::PreparedFor(const ui::Text& text) {
  if (!prepared_ || prepared_->text() != text) {
    prepared_.reset();  // the old set's memory goes before the new one is built
    prepared_.emplace(text);
  }
  return *prepared_;
}

void CVoridNGwordGUIDlg::UpdateUndoItem() { window().EnableSystemMenuItem(vng_app::kUndoCommand, canUndo()); }

void CVoridNGwordGUIDlg::ForgetHistory() {
  if (history_.empty()) return;
  history_.Clear();
  UpdateUndoItem();
}

template <typename Save>
void CVoridNGwordGUIDlg::SaveCommand(Save save) {
  const std::optional<std::filesystem::path> chosen = window().AskFile(FileRequest(true));
  if (!chosen) return;
  switch (save(*chosen)) {
    case vng::SaveResult::kCreateFailed:
      window().ShowMessage(vng_app::kCreateFailedMessage);
      return;
    case vng::SaveResult::kWriteFailed:
      window().ShowMessage(vng_app::kWriteFailedMessage);
      return;
    case vng::SaveResult::kSaved:
      window().ShowMessage(vng_app::kSavedMessage);
      PushValues();
      return;
  }
}

void CVoridNGwordGUIDlg::OnSaveNewPw() {
  SaveCommand([](const std::filesystem::path& path) { return vng::SaveEntries(path, 0); });
}

void CVoridNGwordGUIDlg::OnSaveHazure() {
  SaveCommand([](const std::filesystem::path& path) { return vng::SaveEntries(path, 1); });
}

void CVoridNGwordGUIDlg::OnSaveNgLog() {
  SaveCommand([](const std::filesystem::path& path) { return vng::SaveNgLog(path); });
}

void CVoridNGwordGUIDlg::AddSelectionToNgWords() {
  std::size_t start = 0;
  std::size_t end = 0;
  m_editPw.GetSel(start, end);
  ui::Text text = m_editPw.GetWindowText();
  if (text.size() > vng::kViewBufferSize - 1) text.resize(vng::kViewBufferSize - 1);
  if (start == end) return;
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  // Never glued onto a word typed without a line break after it.
  if (!m_strNgWords.empty() && m_strNgWords.back() != '\n') m_strNgWords += "\r\n";
  m_strNgWords.append(text, start, end - start);
  m_strNgWords += "\r\n";
  PushValues();
  // The next word typed goes below the added one, in view.
  const std::size_t ngEnd = m_strNgWords.size();
  window().SetSelection(IDC_NGWORD, ngEnd, ngEnd);
}

bool CVoridNGwordGUIDlg::RefuseInexactNgWords() {
  if (!m_ngWordsInexactAt) return false;
  const std::size_t at = std::min(*m_ngWordsInexactAt, m_strNgWords.size());
  // Lines counted as for the too-long message: every LF ends one.
  const auto line = static_cast<std::uint32_t>(1 + std::count(m_strNgWords.begin(), m_strNgWords.begin() + at, '\n'));
  window().ShowMessage(vng_app::InexactCharacterMessage(line));
  return true;
}
