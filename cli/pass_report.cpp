/*
 * Formats the counts of a pass as tab-separated table rows and as warning lines. Both jobs pair
 * lines[k] with counts.words[k], so the two must come from the same NG text. Rows are appended to
 * the caller's string, which is expected to begin with StatsHeader.
 */
#include "cli/pass_report.h"

#include <cstdio>
#include <ostream>

namespace vng {
namespace {

std::string FirstField(const FirstEntry& first) {
  if (!first.found()) return {};
  std::string_view text = first.text();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return EscapeField(text);
}

// Adds the fields as they are: callers escape word and first, since a raw tab or LF would break
// the columns.
void AppendRow(std::string& table, std::size_t pass, std::string_view line, std::string_view word,
               std::uint64_t matches, std::uint64_t unique, const std::string& first) {
  table += std::to_string(pass);
  table += '\t';
  table += line;
  table += '\t';
  table += word;
  table += '\t';
  table += std::to_string(matches);
  table += '\t';
  table += std::to_string(unique);
  table += '\t';
  table += first;
  table += '\n';
}

}  // namespace

std::string_view StatsHeader() { return "pass\tline\tngword\tmatches\tunique\tfirst\n"; }

void AppendStatsRows(std::string& table, std::size_t passNumber, const std::vector<NgWordLine>& lines,
                     const PassCounts& counts) {
  std::uint64_t uniqueTotal = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A line without counts gets a row of zeros.
    const WordCounts c = k < counts.words.size() ? counts.words[k] : WordCounts{};
    AppendRow(table, passNumber, std::to_string(lines[k].lineNumber), EscapeField(lines[k].text), c.matches,
              c.unique, FirstField(c.first));
    // An entry is unique to one word at most, so the sum counts no entry twice.
    uniqueTotal += c.unique;
  }
  // Matches counts each deleted entry once, however many words matched it.
  AppendRow(table, passNumber, "total", "", counts.matched, uniqueTotal, FirstField(counts.first));
}

void WriteWarnings(std::ostream& err, std::string_view passName, const std::vector<NgWordLine>& lines,
                   const PassCounts& counts) {
  for (std::size_t k = 0; k < lines.size() && k < counts.words.size(); ++k) {
    const WordCounts& c = counts.words[k];
    // Such a word has leading 0 too and would otherwise be reported as adding nothing.
    if (c.matches == 0) continue;
    const std::string where = "voridngword: warning: " + std::string(passName) + ", line " +
                              std::to_string(lines[k].lineNumber) + ": NG word \"" +
                              EscapeField(lines[k].text) + "\"";
    // Strictly more than the limit: 50 of 1000 gives 5000 > 5000 and stays silent, 60 gives 6000
    // and warns with 6.0 %.
    if (c.matches * 100 > counts.remaining * kBroadWordPercent) {
      char share[32];
      std::snprintf(share, sizeof share, "%.1f", 100.0 * c.matches / counts.remaining);
      err << where << " alone deletes " << c.matches << " of the " << counts.remaining
          << " entries remaining (" << share << " %)\n";
    }
    if (c.leading == 0) {
      err << where << " adds nothing: every entry it matches is matched by an earlier word\n";
    }
  }
}

}  // namespace vng
