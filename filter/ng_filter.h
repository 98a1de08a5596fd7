// The deletion pass and the NG log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "filter/ng_pass.h"
#include "filter/ng_word_set.h"
#include "list/password_list.h"
#include "list/save_result.h"

namespace vng {

// Every NG WORD text applied since start-up; grows by each pass and goes
// back only when a pass is taken back.
class NgLog {
 public:
  // A text that does not end with an LF gets CR LF after it, so applied
  // texts stay apart and the log, read back as an NG text, gives the same
  // NG words (a final lone CR is part of the last word, not a line break).
  void Append(std::string_view ngText);
  const std::string& text() const noexcept { return text_; }
  // Back to a length the log had before (text().size() then): what was
  // appended since goes, so the log reads as if those passes never ran.
  // A length at or past the end changes nothing.
  void CutBackTo(std::size_t length);

 private:
  std::string text_;
};

NgLog& TheNgLog();

enum class FilterResult { kSkipped, kRan, kTooLong };

struct FilterOutcome {
  FilterResult result;
  std::uint32_t tooLongLine = 0;   // kTooLong: 1-based line of the refused word
  std::uint32_t newlyDeleted = 0;  // kRan: entries this pass marked
};

struct FilterOptions {
  unsigned threads = 0;    // 0: one per hardware thread
  ProgressFn progress;     // entries done / total, now and then
  CompileOptions compile;  // how the NG words are compiled (look-alike mode)
  // Watches the pass over the list (see ng_pass.h); it sees nothing when
  // the pass does not reach the entries (refused, or no list loaded).
  PassObserver* observer = nullptr;
  // See PassRun::blockDone; never called when the pass does not reach the entries.
  std::function<void(std::uint32_t begin, std::uint32_t end)> blockDone;
};

// Empty text: kSkipped, nothing touched. A line over 15 bytes: kTooLong,
// nothing marked or logged. Otherwise the text is logged, every remaining
// entry that any NG word matches is flagged and counted once in
// deletedCounter, and the result is kRan.
FilterOutcome RunNgFilter(std::string_view ngText, std::uint32_t& deletedCounter,
                          PasswordList& list = ThePasswordList(), NgLog& log = TheNgLog(),
                          const FilterOptions& options = {});

// The same with the text prepared already (options.compile is then unused:
// the pass was compiled as it was prepared).
FilterOutcome RunNgFilter(const PreparedPass& pass, std::uint32_t& deletedCounter,
                          PasswordList& list = ThePasswordList(), NgLog& log = TheNgLog(),
                          const FilterOptions& options = {});

// The log as a text file: a CR LF in the log stays CR LF, a bare LF becomes CR LF.
SaveResult SaveNgLog(const std::filesystem::path& path, const NgLog& log = TheNgLog(),
                     Durability durability = Durability::kToDisk);

}  // namespace vng
