// An NG WORD text and a password file: the literal matcher, the compiled set
// and the whole pass must agree on every entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "filter/ng_filter.h"
#include "filter/ng_word.h"
#include "filter/ng_word_set.h"
#include "filter/ng_words.h"
#include "tests/faults/load_model.h"
#include "fuzz_common.h"
#include "list/password_list.h"

using vng::fuzz::Require;

namespace {

std::string LoggedForm(const std::string& ngText) {
  if (ngText.empty() || ngText.back() == '\n') return ngText;
  return ngText + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vng::fuzz::ScratchRemover remover;
  static vng::PasswordList list;
  // Input: pre-deleted mask, selector, NG text length (two bytes, little
  // endian), the NG text, then the password file.
  if (size < 4) return 0;
  // Which entries are already deleted before the pass: bit i % 8 of entry i.
  const std::uint8_t preDeleted = data[0];
  // A load costs far more than matching, so only one input in eight also
  // goes through the loader and the whole pass.
  const std::uint8_t selector = data[1];
  const bool wholePass = (selector & 7) == 0;
  const unsigned threads = 1 + (selector >> 3) % 4;
  const std::size_t ngLength = std::min<std::size_t>(data[2] | std::size_t{data[3]} << 8, size - 4);
  const std::string ngText(reinterpret_cast<const char*>(data) + 4, ngLength);
  const std::string file(reinterpret_cast<const char*>(data) + 4 + ngLength, size - 4 - ngLength);

  const std::vector<vng::NgWordLine> lines = vng::ParseNgWords(ngText);
  std::vector<vng::NgWord> words;
  for (const vng::NgWordLine& line : lines) {
    if (line.text.size() <= vng::kMaxNgWordBytes) words.push_back(vng::ParseNgWord(line.text));
  }
  const vng::NgWordSet set = vng::NgWordSet::Compile(words);
  Require(set.size() == words.size(), "the set does not hold every word");

  // Entries in slots as the store keeps them: text, then NUL padding.
  const std::vector<std::string> entries = vng::model::VisibleEntries(file);
  const auto count = static_cast<std::uint32_t>(entries.size());
  std::vector<char> slots((entries.size() + 1) * vng::kSlotSize, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(&slots[i * vng::kSlotSize], entries[i].data(), entries[i].size());
  }
  std::memcpy(&slots[entries.size() * vng::kSlotSize], vng::kEndMarker, 1);

  std::vector<std::uint8_t> want(count + 1, 0);
  std::vector<std::uint8_t> flags(count + 1, 0);
  std::vector<std::uint32_t> refHits;
  std::vector<std::uint32_t> setHits;
  std::uint32_t newlyWanted = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    refHits.clear();
    for (std::uint32_t w = 0; w < words.size(); ++w) {
      if (vng::NgWordMatches(entries[i], words[w])) refHits.push_back(w);
    }
    const char* slot = &slots[std::size_t{i} * vng::kSlotSize];
    Require(set.Matches(slot) == !refHits.empty(), "the compiled set and the reference disagree");
    set.AllMatches(slot, setHits);
    Require(setHits == refHits, "the set's per-word matches differ from the reference");
    const bool before = (preDeleted >> (i % 8)) & 1;
    flags[i] = before;
    if (!before && !refHits.empty()) ++newlyWanted;
    want[i] = before || !refHits.empty();
  }
  // Marking in two ranges must give what marking all at once would.
  const std::uint32_t split = count / 2;
  const std::span<const char> all(slots.data(), std::size_t{count} * vng::kSlotSize);
  const std::uint32_t marked =
      set.MarkMatches(all.first(std::size_t{split} * vng::kSlotSize), std::span(flags).first(split)) +
      set.MarkMatches(all.subspan(std::size_t{split} * vng::kSlotSize), std::span(flags).subspan(split, count - split));
  Require(marked == newlyWanted && flags == want, "MarkMatches marked a different set of entries");
  if (!wholePass) return 0;

  // The whole pass over a loaded list of the same entries.
  vng::fuzz::WriteScratch(file);
  Require(vng::LoadPasswordFile(vng::fuzz::ScratchFile(), list).result == vng::LoadResult::kLoaded &&
              list.entryCount() == count,
          "the entries did not load");
  for (std::uint32_t i = 0; i < count; ++i) list.flags()[i] = (preDeleted >> (i % 8)) & 1;
  vng::NgLog log;
  const std::uint32_t startCounter = 7;
  std::uint32_t counter = startCounter;
  vng::FilterOptions options;
  options.threads = threads;
  const vng::FilterOutcome got = vng::RunNgFilter(ngText, counter, list, log, options);
  const std::uint32_t tooLong = vng::FirstTooLongLine(lines);
  if (ngText.empty()) {
    Require(got.result == vng::FilterResult::kSkipped, "an empty text was not skipped");
  } else if (tooLong != 0) {
    Require(got.result == vng::FilterResult::kTooLong && got.tooLongLine == tooLong,
            "a line over 15 bytes was not refused with its number");
  } else {
    Require(got.result == vng::FilterResult::kRan, "the pass did not run");
  }
  if (got.result != vng::FilterResult::kRan) {
    Require(counter == startCounter && log.text().empty(), "a refused or skipped pass changed something");
    for (std::uint32_t i = 0; i < count; ++i) {
      Require(list.flag(i) == ((preDeleted >> (i % 8)) & 1), "a refused or skipped pass marked entries");
    }
    return 0;
  }
  Require(got.newlyDeleted == newlyWanted && counter == startCounter + newlyWanted,
          "the pass counted a different number of entries");
  for (std::uint32_t i = 0; i <= count; ++i) {
    Require(list.flag(i) == want[i], "the pass marked a different set of entries");
  }
  Require(log.text() == LoggedForm(ngText), "the log does not hold the applied text");

  const vng::FilterOutcome again = vng::RunNgFilter(ngText, counter, list, log, options);
  Require(again.result == vng::FilterResult::kRan && again.newlyDeleted == 0 &&
              counter == startCounter + newlyWanted,
          "a second pass with the same text marked more entries");
  Require(log.text() == LoggedForm(ngText) + LoggedForm(ngText), "the second pass was not logged");
  return 0;
}
