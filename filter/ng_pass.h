// One deletion pass, prepared once and run over any run of entries: the list
// the window holds, or one block of a stream that is never held whole. The
// pass drives the search; an observer, when given, watches every block of
// entries go by (what was remaining, what the pass matched) and keeps what
// it wants: counts per word, the indices marked, ...
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filter/ng_word_set.h"
#include "filter/ng_words.h"
#include "list/password_list.h"

namespace vng {

// An NG WORD text cut into lines and, unless a line is refused, compiled.
// Read-only once made: any number of threads may run it at once.
class PreparedPass {
 public:
  PreparedPass() = default;
  explicit PreparedPass(std::string_view text, const CompileOptions& options = {});

  const std::string& text() const noexcept { return text_; }
  // An empty text is no pass at all: nothing runs, nothing is logged.
  bool empty() const noexcept { return text_.empty(); }
  // 1-based line of the first line over kMaxNgWordBytes, 0 when every line fits.
  std::uint32_t tooLongLine() const noexcept { return tooLongLine_; }
  // Not empty and not refused: the set is compiled and the pass can run.
  bool runnable() const noexcept { return !empty() && tooLongLine_ == 0; }
  const std::vector<NgWordLine>& lines() const noexcept { return lines_; }
  // Word k of the set is lines()[k]; empty unless runnable().
  const NgWordSet& set() const noexcept { return set_; }

 private:
  std::string text_;
  std::vector<NgWordLine> lines_;
  std::uint32_t tooLongLine_ = 0;
  NgWordSet set_;
};

// The entries a pass walks: count slots of kSlotSize bytes (text, then NUL
// padding) and a flag byte for each, 0 remaining, 1 deleted.
struct EntryRange {
  const char* slots = nullptr;
  std::uint8_t* flags = nullptr;
  std::uint32_t count = 0;

  static EntryRange Of(PasswordList& list) { return {list.slots(), list.flags(), list.entryCount()}; }
};

// What the pass saw in one block of the range.
struct PassBlock {
  std::uint32_t begin;  // entries [begin, end) of the range
  std::uint32_t end;
  const char* slots;    // the range's slots: entry i at slots + i * kSlotSize
  // The flags of [begin, end) as the pass found them: before[i - begin].
  const std::uint8_t* before;
  // Ascending indices (of the range) of the remaining entries the set matched.
  std::span<const std::uint32_t> matched;
  unsigned worker;  // below the workers given to Begin
  // For an observer that wants words: the words of matched[k] (indexes into
  // the pass's lines, ascending) are words[wordStarts[k] .. wordStarts[k + 1]).
  std::span<const std::uint32_t> wordStarts;
  std::span<const std::uint32_t> words;

  const char* slot(std::uint32_t i) const noexcept { return slots + std::size_t{i} * kSlotSize; }
  std::span<const std::uint32_t> WordsOf(std::size_t k) const noexcept {
    return words.subspan(wordStarts[k], wordStarts[k + 1] - wordStarts[k]);
  }
};

// Watches a pass. Block runs on the pass's threads: calls for one worker
// never overlap, calls for different workers may, so an observer keeps a
// share per worker and merges them in End.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  // Before the first block, on the calling thread.
  virtual void Begin(const PreparedPass& pass, unsigned workers) = 0;
  virtual void Block(const PassBlock& block) = 0;
  // After the last block and the join, on the calling thread. May throw.
  virtual void End() {}
  // True: every block comes with the words of each matched entry. The pass
  // then asks each remaining entry for all its words at once, which costs
  // less than finding the matched entries first and asking them again.
  virtual bool wantsWords() const { return false; }
};

struct PassRun {
  bool mark = true;        // false: a dry run, every flag stays as it is
  unsigned threads = 0;    // 0: one per hardware thread
  ProgressFn progress;     // entries done / total, now and then
  PassObserver* observer = nullptr;
  // Called once a block's flags are final, from the thread that ran it;
  // blocks end in any order.
  std::function<void(std::uint32_t begin, std::uint32_t end)> blockDone;
};

// Runs a runnable pass over the range: every entry of flag 0 that the set
// matches is counted and, unless a dry run, flagged 1. Returns how many.
// The observer, if any, gets Begin, every block, and End, also for an
// empty range. Without one the pass runs at its plain speed.
std::uint64_t RunPass(const PreparedPass& pass, EntryRange range, const PassRun& run = {});

}  // namespace vng
