// The batch command: the engine of the window run end to end without one,
// for scripted and very large jobs. The whole command is a library call so
// tests drive it directly; main.cpp only gathers the arguments.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "list/save_result.h"

namespace vng {

// One command-line argument seen two ways: as 8-bit text (what an -e text
// is matched as, and how messages name it) and as a file name. On Windows
// the two come from the same wide argument by different routes, so a file
// whose name lies outside the ANSI code page still opens.
struct BatchArg {
  std::string text;
  std::filesystem::path path;
  bool textExact = true;  // false: some characters had no 8-bit form

  // Elsewhere the argument's bytes are both its text and its file name.
  static BatchArg FromBytes(std::string bytes);
};

enum BatchExit : int {
  kExitOk = 0,
  kExitUsage = 2,         // bad usage, or an -w file that cannot be read
  kExitPasswordFile = 3,  // the password file cannot be read
  kExitNgWord = 4,        // an NG word was refused
  kExitOutput = 5,        // an output file cannot be written
};

struct BatchSettings {
  bool showProgress = false;  // main: only when stderr is a terminal
  // Stages quicker than this show no progress at all.
  std::chrono::milliseconds progressDelay{400};
  unsigned threads = 0;  // for the pass; 0: one per hardware thread
  // --stream: what "-" reads (null: the process's standard input), and the
  // most bytes of one block.
  std::FILE* standardInput = nullptr;
  std::size_t streamBlockBytes = std::size_t{1} << 18;
  // Whether saves reach the disk before they replace a file; tests that
  // save thousands of times skip it.
  Durability durability = Durability::kToDisk;
};

// Runs the whole command; returns its exit status. out gets the counts,
// err the messages and progress.
int RunBatch(const std::vector<BatchArg>& args, std::ostream& out, std::ostream& err,
             const BatchSettings& settings = {});
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const BatchSettings& settings = {});

std::string_view BatchUsage();

}  // namespace vng
