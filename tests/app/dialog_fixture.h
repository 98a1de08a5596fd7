// The main dialog started on the window double, with password files in a
// folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/voridngwordgui_dlg.h"
#include "filter/ng_filter.h"
#include "list/password_list.h"
#include "list/test_hooks.h"
#include "list/text_file.h"
#include "res/resource.h"
#include "tests/double/window_double.h"
#include "tests/support/temp_dir.h"

namespace vng_test {

// Position of the first event equal to e, or npos.
inline std::size_t IndexOf(const EventLog& log, const std::string& e) {
  const auto it = std::find(log.begin(), log.end(), e);
  return it == log.end() ? std::string::npos : static_cast<std::size_t>(it - log.begin());
}

// One way of giving a command: a button, a key, a menu item.
struct Trigger {
  const char* name;
  std::function<void(WindowDouble&)> fire;
};

// "PASS0000000007": fourteen characters, distinct per index.
inline std::string Password(int i) {
  std::string digits = std::to_string(i);
  return "PASS" + std::string(10 - digits.size(), '0') + digits;
}

// Lines of the given passwords, each ended by CR LF as on Windows.
inline std::string PasswordFile(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += Password(i) + "\r\n";
  return text;
}

// The view of rows first .. first + n - 1 of a PasswordFile, as the PW box shows it.
inline std::string Rows(int first, int n) {
  std::string text;
  for (int i = first; i < first + n; ++i) text += Password(i) + "\n";
  return text;
}

// UTF-8 texts as plain strings: they print in failure reports.
inline std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

inline std::string WithoutLastLf(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class DialogTest : public TempDirTest {
 protected:
  void SetUp() override {
    vng::ReleaseList();
    window.Start();
  }

  void TearDown() override {
    vng::test_hooks::FailLoadAllocation(std::nullopt);
    vng::test_hooks::FailWritesAfter(std::nullopt);
    vng::ReleaseList();
  }

  // Loads the bytes through the Load button and its open dialog.
  void LoadBytes(std::string_view bytes, std::string_view name = "pw.txt") {
    window.fileAnswers.push_back(Write(name, bytes));
    window.Click(IDC_LOAD);
    ASSERT_TRUE(vng::ThePasswordList().loaded());
  }
  void LoadPasswords(int count) { LoadBytes(PasswordFile(count)); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::u8string& m : window.messages) texts.push_back(Utf8(m));
    return texts;
  }

  // The number boxes as the user sees them.
  std::string Current() const { return window.Text(IDC_CURRENT); }
  std::string Total() const { return window.Text(IDC_TOTAL); }
  std::string Deleted() const { return window.Text(IDC_DELETED); }
  std::string View() const { return window.Text(IDC_PW_VIEW); }
  int Thumb() const { return window.GetScrollPos(IDC_PW_SCROLL); }

  // Puts the pointer on one side of the template's boundary (105 dialog
  // units: 350 pixels at the double's default conversion).
  void PointerOnPasswordSide() { window.cursor = {350, 200}; }
  void PointerOnNgWordSide() { window.cursor = {351, 200}; }

  CVoridNGwordGUIDlg dlg;
  WindowDouble window{dlg};
};

}  // namespace vng_test
