// A fresh folder of the test's own, removed with everything in it when the
// test ends, plus byte-exact file helpers. TempDir is the folder itself, for
// helpers that need one outside a fixture; TempDirTest is the fixture.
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

namespace vng_test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    const auto tag = std::to_string(rd()) + "-" + std::to_string(serial++) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir_ = std::filesystem::temp_directory_path() / ("vng-test-" + tag);
    std::filesystem::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  std::filesystem::path Path(std::u8string_view name) const { return dir_ / std::filesystem::path(name); }
  std::filesystem::path Path(std::string_view name) const {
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
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A relative path names a file in the folder; an absolute one is read as it is.
  std::string Read(const std::filesystem::path& path) const { return ReadAt(dir_ / path); }
  static std::string ReadAt(const std::filesystem::path& path) {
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
    std::sort(names.begin(), names.end());
    return names;
  }

 protected:
  std::filesystem::path dir_;
};

// The folder exists from the fixture's construction to its destruction,
// so a test's own TearDown still finds it.
class TempDirTest : public ::testing::Test, public TempDir {};

}  // namespace vng_test
