// vng_bench_hyperscan PASSWORDS REGEXES: the peer the speed target is set
// against. Every regular expression in one block-mode database, one scan per
// line (its fastest form for short lines), stopping at the first match.
#include <hs/hs.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hyperscan calls this on a match, with the pointer given to hs_scan as the last argument, here
// the bool of the line being scanned.
int StopAtFirst(unsigned, unsigned long long, unsigned long long, unsigned, void* matched) {
  *static_cast<bool*>(matched) = true;
  // A nonzero value makes Hyperscan end this scan, so a line with several matches still counts
  // once.
  return 1;
}

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vng_bench_hyperscan PASSWORDS REGEXES\n");
    return 2;
  }
  const std::string text = ReadAll(argv[1]);
  std::vector<std::string> patterns;
  {
    std::istringstream in(ReadAll(argv[2]));
    for (std::string line; std::getline(in, line);) {
      // Blank lines are left out, so an expression's id is its place among the kept ones, not its
      // line number.
      if (!line.empty()) patterns.push_back(line);
    }
  }
  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    // These pointers lead into the strings of patterns, so patterns must not change before the
    // compile is done.
    expressions.push_back(patterns[i].c_str());
    flags.push_back(HS_FLAG_SINGLEMATCH);
    ids.push_back(static_cast<unsigned>(i));
  }
  const auto t0 = std::chrono::steady_clock::now();
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
                       HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
    std::fprintf(stderr, "Hyperscan refused expression %d: %s\n", error->expression, error->message);
    return 1;
  }
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return 1;
  // Scratch space is counted as compile time; "seconds" covers the scans alone.
  const auto t1 = std::chrono::steady_clock::now();
  unsigned long long deleted = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // A last line without a line feed runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - begin;
    // The CR is no part of the password: "ABC\r\n" is scanned as 3 bytes.
    if (length > 0 && text[begin + length - 1] == '\r') --length;
    bool matched = false;
    hs_scan(db, text.data() + begin, static_cast<unsigned>(length), 0, scratch, StopAtFirst, &matched);
    deleted += matched;
    begin = end + 1;
  }
  const auto t2 = std::chrono::steady_clock::now();
  std::printf("deleted %llu\nseconds %.4f\ncompile %.4f\n", deleted,
              std::chrono::duration<double>(t2 - t1).count(), std::chrono::duration<double>(t1 - t0).count());
  hs_free_scratch(scratch);
  hs_free_database(db);
  return 0;
}
