// The program's dialog run through its own modal loop under Wine, with
// password files in a folder of the test's own and the helpers that post
// real messages and read the controls back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

 private:
  std::filesystem::path dir_;
};

inline void PostKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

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

// A step that waits for the script's boxes to be answered and closed.
inline std::function<void()> WaitFor(const std::unique_ptr<BoxScript>& script) {
  return [&script] {
    if (script && !script->finished()) RunStepAgain();
  };
}

// The texts of the boxes seen, and that no other box is still up.
inline std::vector<std::wstring> Texts(const std::vector<Box>& boxes) {
  std::vector<std::wstring> texts;
  for (const Box& b : boxes) texts.push_back(b.text);
  return texts;
}

inline void ExpectNoBoxLeft(HWND dialog) {
  for (const Box& b : CloseStrayBoxes(dialog)) ADD_FAILURE() << "a box nobody expected: " << testing::PrintToString(b.text);
}

}  // namespace vng_test
