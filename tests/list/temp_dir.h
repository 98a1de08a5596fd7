// A fresh folder per test, removed afterwards, plus byte-exact file helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vng::testing {

// The folder exists from SetUp to TearDown, so a fixture that overrides either one must call this
// class's version: SetUp before using any helper, TearDown last.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    // The serial number tells apart tests of one process; the random number and the clock tell
    // apart processes that run at the same time.
    const auto tag = std::to_string(rd()) + "-" + std::to_string(serial++) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir_ = std::filesystem::temp_directory_path() / ("vng-test-" + tag);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, a folder that can't be removed doesn't throw, so cleaning up can't fail
    // a test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path Path(std::u8string_view name) const { return dir_ / std::filesystem::path(name); }
  std::filesystem::path Path(std::string_view name) const {
    // The bytes are taken as UTF-8 on every platform, where a path made from plain chars would
    // follow the system's own encoding on Windows.
    return Path(std::u8string(name.begin(), name.end()));
  }
  std::filesystem::path Write(std::u8string_view name, std::string_view bytes) const {
    return WriteAt(Path(name), bytes);
  }
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const {
    return WriteAt(Path(name), bytes);
  }
  static std::filesystem::path WriteAt(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing by size keeps NULs, and the stream closes on return, so callers get a complete file.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file that can't be opened reads as "", the same as an empty one.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Names of everything in the folder, to see that no temporary file is left.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const auto u8 = e.path().filename().u8string();
      names.emplace_back(u8.begin(), u8.end());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace vng::testing
