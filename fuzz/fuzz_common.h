// Helpers shared by the fuzz targets: a scratch file of this process's own
// and a hard stop that libFuzzer reports as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace vng::fuzz {

[[noreturn]] inline void Fail(std::string_view what) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void Require(bool ok, std::string_view what) {
  if (!ok) Fail(what);
}

// One file per process, in memory when /dev/shm exists, so parallel jobs
// never share it and the disk is not worn.
inline const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    std::filesystem::path dir = "/dev/shm";
    if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path();
    return dir / ("vng-fuzz-" + std::to_string(::getpid()) + ".txt");
  }();
  return path;
}

// Where a target's save goes, beside the scratch file.
inline const std::filesystem::path& ScratchOutput() {
  static const std::filesystem::path path =
      ScratchFile().parent_path() / ("vng-fuzz-out-" + std::to_string(::getpid()) + ".txt");
  return path;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Require(f != nullptr, "cannot open a file just saved");
  char buf[1 << 16];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, got);
  std::fclose(f);
  return bytes;
}

inline void WriteScratch(std::string_view bytes) {
  std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  Require(f != nullptr, "cannot create the scratch file");
  Require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "cannot write the scratch file");
  Require(std::fclose(f) == 0, "cannot close the scratch file");
}

struct ScratchRemover {
  // The names are made first, so they outlive the remover.
  ScratchRemover() {
    ScratchFile();
    ScratchOutput();
  }
  ~ScratchRemover() {
    std::error_code ec;
    std::filesystem::remove(ScratchFile(), ec);
    std::filesystem::remove(ScratchOutput(), ec);
  }
};

}  // namespace vng::fuzz
