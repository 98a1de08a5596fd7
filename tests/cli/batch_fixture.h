// The scratch folder with its password file, and the RunBatch driver, shared
// by the batch command's test files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "list/test_hooks.h"
#include "list/text_file.h"
#include "tests/support/temp_dir.h"

namespace vng {

namespace fs = std::filesystem;

// Five 14-character passwords, CR LF ends.
constexpr char kPasswords[] =
    "ABCDEFGHIJKLMN\r\n"
    "AAAA1234567890\r\n"
    "ZZZZ0000000000\r\n"
    "abcdefghijklmn\r\n"
    "12345678901234\r\n";

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class BatchTest : public vng_test::TempDirTest {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "sub");
    Write("pw.txt", kPasswords);
  }

  void TearDown() override {
    test_hooks::FailLoadAllocation(std::nullopt);
    test_hooks::FailWritesAfter(std::nullopt);
  }

  // "@name" and "--option=@name" stand for a file name in the scratch folder.
  std::string Arg(const std::string& a) const {
    if (a.starts_with("@")) return Path(a.substr(1)).string();
    const std::size_t at = a.find("=@");
    return at == std::string::npos ? a : a.substr(0, at + 1) + Path(a.substr(at + 2)).string();
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
  // Everything in the folder and below it, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Outcome RunWith(const std::vector<std::string>& args, const BatchSettings& settings = {}) const {
    std::vector<std::string> real;
    for (const std::string& a : args) real.push_back(Arg(a));
    std::ostringstream out, err;
    const int code = RunBatch(real, out, err, settings);
    return {code, out.str(), err.str()};
  }
};

}  // namespace vng
