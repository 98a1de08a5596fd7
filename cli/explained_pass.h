// The deletion pass of the batch command when it is asked to explain itself
// (per-word counts) or to read look-alike characters. The plain pass is
// RunNgFilter and stays untouched by either: counting is a separate walk
// over the entries, done only when asked for.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "filter/ng_filter.h"
#include "filter/ng_word_set.h"
#include "list/password_list.h"

namespace vng {

inline constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

// What one NG word did among the entries remaining when its pass began.
struct WordCounts {
  std::uint32_t matches = 0;  // entries it matches
  std::uint32_t unique = 0;   // of those, entries no other word of the pass matches
  std::uint32_t leading = 0;  // of those, entries no earlier word of the pass matches
  std::uint32_t first = kNoEntry;  // index of the first entry it matches
};

struct PassCounts {
  std::uint32_t remaining = 0;  // entries not yet deleted when the pass began
  std::uint32_t matched = 0;    // of those, entries some word matches
  std::uint32_t first = kNoEntry;
  std::vector<WordCounts> words;  // one per NG-word line, in order
};

// Counts, over the entries whose flag is 0, what every word of the set
// matches. Flags nothing. progress gets done/total in entries.
PassCounts CountMatches(const NgWordSet& set, const PasswordList& list, unsigned threads,
                        const ProgressFn& progress = {});

// Flags every entry of flag 0 that the set matches; returns how many.
std::uint32_t MarkMatches(const NgWordSet& set, PasswordList& list, unsigned threads,
                          const ProgressFn& progress = {});

struct ExplainOptions {
  bool count = false;      // fill ExplainedOutcome::counts
  bool lookAlike = false;  // see CompileOptions
  unsigned threads = 0;    // 0: one per hardware thread
  ProgressFn progress;
};

struct ExplainedOutcome {
  FilterOutcome filter;
  std::optional<PassCounts> counts;  // when asked for and the pass ran
};

// RunNgFilter's pass (same results, same log, same counter) with the
// options above. Throws std::logic_error if the counts and the marking
// disagree, which would mean a fault in the compiled set.
ExplainedOutcome RunExplainedPass(std::string_view ngText, std::uint32_t& deletedCounter,
                                  PasswordList& list, NgLog& log, const ExplainOptions& options);

}  // namespace vng
