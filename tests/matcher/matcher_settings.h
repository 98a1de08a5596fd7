// Compiler settings that push words down each path of the compiled set
// (prefilter, batch, triples, quads, pairs at a column, gapped pairs, exact
// keys, crowded tables, hot keyed words in the prefilter, the quad screen,
// the screen in place of the prefilter),
// each on every build of the matching code. The tests run their cases
// under every one; a setting whose build this processor cannot run is
// skipped.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "filter/ng_word_set.h"

namespace vng {

struct MatcherSetting {
  std::string name;
  MatcherTuning tuning;
};

inline void PrintTo(const MatcherSetting& s, std::ostream* os) { *os << s.name; }

inline std::vector<MatcherSetting> MatcherSettings() {
  struct Isa {
    const char* name;
    InstructionSet set;
  };
  const Isa isas[] = {{"portable", InstructionSet::kPortable}, {"sse2", InstructionSet::kSse2}, {"avx2", InstructionSet::kAvx2}};
  std::vector<MatcherSetting> out;
  for (const Isa& isa : isas) {
    MatcherTuning plain;
    plain.instructionSet = isa.set;
    // Every word in the prefilter, however broad.
    MatcherTuning prefilter = plain;
    prefilter.prefilter = PrefilterUse::kAlways;
    // The other paths without it.
    plain.prefilter = PrefilterUse::kNever;
    // Every word in the batch.
    MatcherTuning batch = plain;
    batch.batchAllUpTo = std::numeric_limits<std::size_t>::max();
    // Every word that has a key under it, pairs even for one word.
    MatcherTuning index = plain;
    index.batchAllUpTo = 0;
    index.batchAboveHits = std::numeric_limits<double>::infinity();
    index.batchMostWords = 0;
    index.pairsFromWords = 1;
    index.gappedPairsFromWords = 1;
    index.gappedPairsSaving = 0;
    // The same in the 64-entry batch however few they are.
    MatcherTuning wide = batch;
    wide.shiftAndMostPositions = 0;
    // Triples and quads only, and the quad screen in front of them
    // wherever every word took one (words of three positions or more;
    // shorter ones go to the batch, and then there is no screen).
    MatcherTuning screen = plain;
    screen.batchAllUpTo = 0;
    screen.batchAboveHits = std::numeric_limits<double>::infinity();
    screen.pairsAtColumn = false;
    screen.gappedPairs = false;
    screen.screen = ScreenUse::kAlways;
    // Its table a byte a slot, then a bit a slot, whatever the set's size;
    // every column looked up, then every second one.
    MatcherTuning screenBytes = screen;
    screenBytes.screenMostByteBits = 24;
    screenBytes.screenStride = 1;
    MatcherTuning screenBits = screen;
    screenBits.screenMostByteBits = 0;
    screenBits.screenStride = 1;
    MatcherTuning evenBytes = screenBytes;
    evenBytes.screenStride = 2;
    MatcherTuning evenBits = screenBits;
    evenBits.screenStride = 2;
    MatcherTuning automatic = plain;
    automatic.prefilter = PrefilterUse::kAuto;
    out.push_back({std::string(isa.name), automatic});
    if (isa.set == InstructionSet::kAvx2) {
      // A set the prefilter takes whole keyed behind the screen instead,
      // wherever it can be.
      MatcherTuning overPrefilter = automatic;
      overPrefilter.prefilterMeasuredShare = std::numeric_limits<double>::infinity();
      out.push_back({std::string(isa.name) + "_screen_over_prefilter", overPrefilter});
    }
    out.push_back({std::string(isa.name) + "_prefilter", prefilter});
    out.push_back({std::string(isa.name) + "_batch", batch});
    out.push_back({std::string(isa.name) + "_wide_batch", wide});
    out.push_back({std::string(isa.name) + "_index", index});
    out.push_back({std::string(isa.name) + "_screen_bytes", screenBytes});
    out.push_back({std::string(isa.name) + "_screen_bits", screenBits});
    out.push_back({std::string(isa.name) + "_screen_even_bytes", evenBytes});
    out.push_back({std::string(isa.name) + "_screen_even_bits", evenBits});
  }
  MatcherTuning triples;
  triples.prefilter = PrefilterUse::kNever;
  triples.batchAllUpTo = 0;
  triples.quads = false;
  triples.pairsAtColumn = false;
  MatcherTuning noTriples;
  noTriples.prefilter = PrefilterUse::kNever;
  noTriples.batchAllUpTo = 0;
  noTriples.triples = false;
  noTriples.pairsFromWords = 1;
  // Two codes apart for every word that has two positions a gap apart.
  MatcherTuning gapped;
  gapped.batchAllUpTo = 0;
  gapped.triples = false;
  gapped.quads = false;
  gapped.pairsAtColumn = false;
  gapped.gappedPairsFromWords = 1;
  gapped.gappedPairsSaving = 0;
  gapped.prefilter = PrefilterUse::kNever;
  // A tiny quad table (most lookups collide), few keys per word, no exact keys.
  MatcherTuning crowded;
  crowded.prefilter = PrefilterUse::kNever;
  crowded.batchAllUpTo = 0;
  crowded.quadTableBits = 8;
  crowded.quadTableMostBits = 8;
  crowded.exactTriples = false;
  crowded.exactPairs = false;
  crowded.mostKeysPerWord = 64;
  crowded.pairsFromWords = 1;
  // The same, each entry's hits followed a few at a time.
  MatcherTuning rounds = crowded;
  rounds.hitRounds = HitRounds::kInRounds;
  // Every word at once on each entry where they fit (four lanes).
  MatcherTuning shiftAnd;
  shiftAnd.prefilter = PrefilterUse::kNever;
  shiftAnd.batchAllUpTo = std::numeric_limits<std::size_t>::max();
  shiftAnd.shiftAndMostPositions = 64 * 4;
  // The selective words in the prefilter at any size, the others beside it
  // in the batch and the key tables.
  MatcherTuning beside;
  beside.prefilter = PrefilterUse::kEveryBuild;
  beside.prefilterMostWords = std::numeric_limits<std::size_t>::max();
  beside.prefilterMostHits = std::numeric_limits<double>::infinity();
  beside.prefilterAboveHits = 0.005;
  beside.batchAllUpTo = 4;
  // In sets it does not take whole, the batch's words in the prefilter
  // however they compare, the others in the key tables.
  MatcherTuning forBatch;
  forBatch.prefilter = PrefilterUse::kEveryBuild;
  forBatch.prefilterMostWords = 0;
  forBatch.prefilterForBatchCost = 0;
  forBatch.batchAllUpTo = 4;
  forBatch.batchAboveHits = 0.01;
  forBatch.prefilterHotWords = 0;
  // The keyed words hit most in it however it pays, the others still in
  // the key tables (and the batch, for those without a key).
  MatcherTuning hot = forBatch;
  hot.batchAboveHits = std::numeric_limits<double>::infinity();
  hot.prefilterHotWords = 3;
  hot.prefilterHitCost = std::numeric_limits<double>::infinity();
  hot.prefilterHotUpTo = std::numeric_limits<std::size_t>::max();
  // Every word in 24 buckets (three groups of eight in the wide kernel).
  MatcherTuning threeGroups;
  threeGroups.instructionSet = InstructionSet::kAvx2;
  threeGroups.prefilter = PrefilterUse::kAlways;
  threeGroups.prefilterMostBuckets = 24;
  out.push_back({"avx2_prefilter_24_buckets", threeGroups});
  // Windows of seven positions, most words' last ones taking any byte.
  MatcherTuning wideWindows = threeGroups;
  wideWindows.prefilterMostBuckets = 32;
  wideWindows.prefilterLeastWidth = 7;
  wideWindows.prefilterWidth = 7;
  out.push_back({"avx2_prefilter_7_wide", wideWindows});
  out.push_back({"prefilter_beside_others", beside});
  out.push_back({"prefilter_for_batch", forBatch});
  out.push_back({"prefilter_hot_words", hot});
  out.push_back({"shift_and", shiftAnd});
  out.push_back({"triples_only", triples});
  out.push_back({"no_triples", noTriples});
  out.push_back({"gapped", gapped});
  out.push_back({"crowded", crowded});
  out.push_back({"crowded_in_rounds", rounds});
  return out;
}

}  // namespace vng
