/*
 * Answers the dialog-class windows of one UI thread from a helper thread. The constructor notes
 * the calling thread and starts Watch, which for each action polls for a visible box not yet
 * answered, reads its texts, appends them to seen_ under mutex_ and then runs the action. The
 * ready-made actions post button commands rather than send them, so they take effect only while
 * the UI thread pumps messages. finished_ is set last; Wait joins the helper and returns what it
 * recorded.
 */
#include "box_script.h"

#include <chrono>
#include <set>

namespace vng_test {
namespace {

using Clock = std::chrono::steady_clock;

// A null handle gives an empty string. Read relies on this, as one kind of box lacks the items of
// the other. Text is cut at 4095 characters.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[4096] = {};
  if (hwnd) GetWindowTextW(hwnd, buffer, 4096);
  return buffer;
}

struct Search {
  HWND owner;
  const std::set<HWND>* skip;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (hwnd != s->owner && IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0 &&
      !(s->skip && s->skip->count(hwnd))) {
    s->found.push_back(hwnd);
  }
  return TRUE;
}

std::vector<HWND> BoxesOf(DWORD thread, HWND owner, const std::set<HWND>* skip) {
  Search search{owner, skip, {}};
  EnumThreadWindows(thread, CollectBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

Box Read(HWND hwnd) {
  Box box;
  box.hwnd = hwnd;
  box.caption = TextOf(hwnd);
  box.text = TextOf(GetDlgItem(hwnd, 0xFFFF));
  box.filter = TextOf(GetDlgItem(hwnd, 0x470));
  box.fileName = TextOf(FileNameBox(hwnd));
  return box;
}

void WaitGone(HWND hwnd) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (IsWindow(hwnd) && Clock::now() < deadline) Sleep(20);
}

}  // namespace

BoxScript::BoxScript(HWND owner, std::vector<Action> actions)
    : owner_(owner), uiThread_(GetCurrentThreadId()), actions_(std::move(actions)) {
  thread_ = std::thread([this] { Watch(); });
}

BoxScript::~BoxScript() {
  // A joinable std::thread must not be destroyed, so this blocks until Watch ends, up to 20
  // seconds for a box that never comes.
  if (thread_.joinable()) thread_.join();
}

std::vector<Box> BoxScript::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<Box> BoxScript::Wait() {
  if (thread_.joinable()) thread_.join();
  return seen();
}

void BoxScript::Watch() {
  std::set<HWND> answered;
  for (const Action& action : actions_) {
    // A file dialog can take a while the first time its folder view loads.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    HWND next = nullptr;
    while (!next && Clock::now() < deadline) {
      const std::vector<HWND> boxes = BoxesOf(uiThread_, owner_, &answered);
      if (!boxes.empty()) {
        next = boxes.front();
      } else {
        Sleep(20);
      }
    }
    // One missing box ends the script: later actions are dropped, yet finished_ is still set, so a
    // short seen() is the sign of it.
    if (!next) break;
    // Let the box finish its initialisation before reading and answering it.
    Sleep(150);
    const Box box = Read(next);
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(box);
    }
    // Marked before the action runs, so a box still closing is not taken for the next one.
    answered.insert(next);
    action(box);
  }
  for (HWND box : answered) WaitGone(box);
  finished_.store(true);
}

void BoxScript::Press(HWND box, int id) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

BoxScript::Action BoxScript::Ok() {
  return [](const Box& b) { Press(b.hwnd, IDOK); };
}

BoxScript::Action BoxScript::Cancel() {
  return [](const Box& b) { Press(b.hwnd, IDCANCEL); };
}

BoxScript::Action BoxScript::Yes() {
  return [](const Box& b) { Press(b.hwnd, IDYES); };
}

BoxScript::Action BoxScript::Choose(const std::filesystem::path& path) {
  return [path](const Box& b) {
    SetWindowTextW(FileNameBox(b.hwnd), path.wstring().c_str());
    Press(b.hwnd, IDOK);
  };
}

BoxScript::Action BoxScript::NoThenCancel() {
  return [](const Box& b) {
    // Looked up first: once No has destroyed the prompt, its owner can no longer be asked for.
    HWND saveDialog = GetWindow(b.hwnd, GW_OWNER);
    Press(b.hwnd, IDNO);
    WaitGone(b.hwnd);
    Sleep(100);
    Press(saveDialog, IDCANCEL);
  };
}

HWND FileNameBox(HWND box) {
  HWND name = GetDlgItem(box, 0x47C);
  return name ? name : GetDlgItem(box, 0x480);
}

std::vector<Box> CloseStrayBoxes(HWND owner) {
  std::vector<Box> stray;
  for (HWND hwnd : BoxesOf(GetCurrentThreadId(), owner, nullptr)) {
    stray.push_back(Read(hwnd));
    // Both are only posted, so the box closes when this thread next dispatches messages, not
    // before the function returns.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return stray;
}

std::wstring Widen(std::u8string_view text) {
  if (text.empty()) return {};
  const char* bytes = reinterpret_cast<const char*>(text.data());
  // Asks for the length only. Malformed UTF-8 makes it 0 and the result an empty string; the three
  // bytes of one kana give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace vng_test
