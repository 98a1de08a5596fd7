// What the batch command says about each pass when it counts: the rows of
// the statistics table and the warnings about words that delete too much or
// add nothing. Neither ever changes what a pass deletes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "filter/ng_words.h"
#include "filter/pass_counts.h"

namespace vng {

// The table's header line, LF-ended.
std::string_view StatsHeader();

// One row per NG word, then the pass's totals row, each LF-ended.
// passNumber is 1-based; counts are those of this pass.
void AppendStatsRows(std::string& table, std::size_t passNumber, const std::vector<NgWordLine>& lines,
                     const PassCounts& counts);

// A word alone deleting more than this share of the entries remaining at its
// pass is worth a warning: a bare "n" or "?" wipes out almost every list.
inline constexpr unsigned kBroadWordPercent = 5;

// Writes a warning line to err for each word that alone matches more than
// kBroadWordPercent % of the remaining entries, and for each word whose
// every match an earlier word of the pass already has. passName as in
// "pass 2 (-w words.txt)".
void WriteWarnings(std::ostream& err, std::string_view passName, const std::vector<NgWordLine>& lines,
                   const PassCounts& counts);

}  // namespace vng
