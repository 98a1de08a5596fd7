// NG words compiled once per pass into a form that decides an entry without
// re-reading the words. Compile() must be called before any Match call; a
// compiled set is read-only and may be shared by any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "filter/ng_word.h"

namespace vng {

struct CompileOptions {
  // Each literal letter or digit also accepts its look-alikes (0 O, 1 I L, ...).
  bool lookAlike = false;
};

class NgWordSet {
 public:
  NgWordSet();
  NgWordSet(NgWordSet&&) noexcept;
  NgWordSet& operator=(NgWordSet&&) noexcept;
  ~NgWordSet();

  static NgWordSet Compile(const std::vector<NgWord>& words, CompileOptions options = {});

  std::size_t size() const noexcept;

  // slot: kSlotSize readable bytes, the entry's text then NULs.
  bool Matches(const char* slot) const noexcept;

  // Tests every entry of a run of slots (kSlotSize bytes each, one flag per
  // slot) whose flag is 0, sets the flag of every match to 1 and returns how
  // many it set.
  std::uint32_t MarkMatches(std::span<const char> slots, std::span<std::uint8_t> flags) const;

  // Indexes (into the compiled word vector) of every word that matches the
  // entry, ascending; used for per-word statistics.
  void AllMatches(const char* slot, std::vector<std::uint32_t>& out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vng
