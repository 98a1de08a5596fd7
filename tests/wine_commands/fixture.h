// The program's dialog run through its own modal loop under Wine, with
// password files in a folder of the test's own and the helpers that post
// real messages and read the controls back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/voridngwordgui_dlg.h"
#include "box_script.h"
#include "harness.h"
#include "list/password_list.h"
#include "resource.h"

namespace vng_test {

// Row i of a generated list: "PASSWORD" and 100000 + i, 14 characters.
inline std::string Row(int i) { return "PASSWORD" + std::to_string(100000 + i); }
inline std::wstring WRow(int i) { return L"PASSWORD" + std::to_wstring(100000 + i); }

// Closes every box still up, each a failure.
inline void ExpectNoBoxLeft(HWND dialog) {
  for (const Box& b : CloseStrayBoxes(dialog)) ADD_FAILURE() << "a box nobody expected: " << testing::PrintToString(b.text);
}

class WineCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buffer);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(buffer) / L"vng wine commands" / info->name();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    vng::ReleaseList();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path Path(const std::wstring& name) const { return dir_ / name; }

  // Rows first ... first + count - 1 with CR LF line ends.
  std::filesystem::path WriteList(const std::wstring& name, int count, int first = 0) const {
    std::string bytes;
    for (int i = first; i < first + count; ++i) bytes += Row(i) + "\r\n";
    return WriteBytes(name, bytes);
  }

  std::filesystem::path WriteBytes(const std::wstring& name, const std::string& bytes) const {
    const std::filesystem::path path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  using Step = std::function<void()>;

  // Runs `dialog` modally: its window's handle goes to `hwnd`, `list` is
  // loaded, then the steps run, the first in the same turn of the modal
  // loop as the load, each later one on a later turn. A step that calls
  // Answer() before it posts what opens boxes has them answered; the step
  // after it runs once every one of them is answered and closed.
  void RunOnList(CVoridNGwordGUIDlg& dialog, const std::filesystem::path& list, std::vector<Step> steps) {
    hwnd = nullptr;
    script_.reset();
    std::vector<Step> run;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      run.push_back([this, &dialog, &list, step = std::move(steps[i]), first = i == 0] {
        if (first) {
          hwnd = DialogHwnd(dialog);
          dialog.LoadFromPath(list);
        } else if (script_ && !script_->finished()) {
          RunStepAgain();
          return;
        }
        step();
      });
    }
    RunSteps(dialog, std::move(run));
    script_.reset();
  }

  // From a step: answers the boxes about to open, one action each, in order.
  void Answer(std::vector<BoxScript::Action> actions) {
    script_ = std::make_unique<BoxScript>(hwnd, std::move(actions));
  }
  void AnswerOk(std::size_t boxes) { Answer(std::vector<BoxScript::Action>(boxes, BoxScript::Ok())); }

  // From the step after: the boxes answered, in order; a box still up that
  // nobody expected fails the test.
  std::vector<Box> Answered() {
    ExpectNoBoxLeft(hwnd);
    if (!script_) {
      ADD_FAILURE() << "no boxes were answered: an earlier step stopped short";
      return {};
    }
    return script_->seen();
  }

  HWND hwnd = nullptr;  // the dialog's window while RunOnList runs

 private:
  std::filesystem::path dir_;
  std::unique_ptr<BoxScript> script_;
};

// The focused control of the dialog, once the focus has been put there
// through the dialog manager.
inline HWND Focus(CVoridNGwordGUIDlg& dialog, int id) {
  dialog.window().SetFocus(id);
  return GetDlgItem(DialogHwnd(dialog), id);
}

// Types text into an edit as the keyboard would (a multi-line box raises
// no change notification for text set from outside). LF is skipped: CR
// makes the line break.
inline void TypeInto(HWND edit, std::wstring_view text) {
  for (wchar_t c : text) {
    if (c != L'\n') PostMessageW(edit, WM_CHAR, c, 1);
  }
}

// Client x of the boundary between the password half and the NG WORD half.
inline int BoundaryX(HWND dialog) {
  RECT rect = {0, 0, 105, 0};
  MapDialogRect(dialog, &rect);
  return rect.right;
}

// Puts the real cursor at client x of the dialog, halfway down.
inline void PointerAtClientX(HWND dialog, int x) {
  RECT client = {};
  GetClientRect(dialog, &client);
  POINT p = {x, client.bottom / 2};
  ClientToScreen(dialog, &p);
  SetCursorPos(p.x, p.y);
}

// The PW box's lines as it shows them.
inline std::vector<std::wstring> ViewLines(HWND dialog) {
  HWND pw = GetDlgItem(dialog, IDC_PW_VIEW);
  std::vector<std::wstring> lines;
  const LRESULT count = SendMessageW(pw, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t line[64] = {};
    *reinterpret_cast<WORD*>(line) = 63;
    const LRESULT n = SendMessageW(pw, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    lines.emplace_back(line, static_cast<std::size_t>(n));
  }
  return lines;
}

inline int ThumbPos(HWND dialog) { return GetScrollPos(GetDlgItem(dialog, IDC_PW_SCROLL), SB_CTL); }

}  // namespace vng_test
