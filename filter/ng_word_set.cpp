/*
 * Keeps a compiled word set together with the kernel that runs it, and passes each matching call
 * on to that kernel. Compile settles the kernel first, has the words laid out for it, then records
 * its name in the layout. Matching reads the compiled words through const methods and writes only
 * to the caller's flags or vectors.
 */
#include "filter/ng_word_set.h"

#include <algorithm>
#include <cstdio>

#include "filter/matcher/compiled_words.h"
#include "list/password_list.h"

namespace vng {

// The two belong together: the words are laid out for this kernel, so changing one without the
// other breaks the match. The kernel is not owned.
struct NgWordSet::Impl {
  matcher::CompiledWords words;
  const matcher::Kernel* kernel = nullptr;
};

NgWordSet::NgWordSet() : impl_(std::make_unique<Impl>()) {
  impl_->kernel = matcher::KernelFor(InstructionSet::kAuto);
}
// Defaulted here because unique_ptr needs the complete Impl to destroy it. A moved-from set has no
// Impl: size() gives 0, but the other methods must not be called until it is assigned again.
NgWordSet::NgWordSet(NgWordSet&&) noexcept = default;
NgWordSet& NgWordSet::operator=(NgWordSet&&) noexcept = default;
NgWordSet::~NgWordSet() = default;

NgWordSet NgWordSet::Compile(const std::vector<NgWord>& words, CompileOptions options) {
  NgWordSet set;
  // An instruction set this processor lacks falls back to the best it has;
  // the compiler is told which one runs (the layout may depend on it).
  if (const matcher::Kernel* k = matcher::KernelFor(options.tuning.instructionSet)) set.impl_->kernel = k;
  options.tuning.instructionSet = set.impl_->kernel->instructionSet;
  set.impl_->words = matcher::Compile(words, options);
  // Has to follow the assignment above, which replaces the whole layout. Dump prints this name.
  set.impl_->words.layout.instructionSet = set.impl_->kernel->name;
  return set;
}

bool NgWordSet::Runs(InstructionSet set) { return matcher::KernelFor(set) != nullptr; }

std::size_t NgWordSet::size() const noexcept { return impl_ ? impl_->words.inputCount : 0; }

const NgWordSet::Layout& NgWordSet::layout() const noexcept { return impl_->words.layout; }

std::string NgWordSet::Dump() const {
  const Layout& l = layout();
  char screen[128] = "no quad screen";
  if (l.screenBits != 0) {
    std::snprintf(screen, sizeof screen, "a quad screen of 2^%d %s, %s (%.3f of entries expected to pass, %.1f ns)",
                  l.screenBits, l.screenBytes ? "bytes" : "bits", l.screenStride == 2 ? "every second column" : "every column",
                  l.screenPass, l.screenCost);
  }
  char buf[640];
  std::snprintf(buf, sizeof buf,
                "%zu words, %zu distinct: %zu in the batch, %zu under triples (%zu exact), %zu under quads, "
                "%zu under pairs at a column (%zu exact), %zu under gapped pairs, %zu in the prefilter (%d buckets, %d with signs, %d wide, %.3f "
                "candidates per entry, %.1f ns modelled); %zu keys; %s; %s",
                size(), l.distinctWords, l.batchWords, l.tripleWords, l.exactKeys, l.quadWords, l.pairWords, l.exactPairKeys,
                l.gappedWords, l.prefilterWords, l.prefilterBuckets, l.prefilterSignBuckets, l.prefilterWidth, l.prefilterHits, l.prefilterCost, l.keys,
                screen, l.instructionSet);
  return buf;
}

bool NgWordSet::Matches(const char* slot) const noexcept { return impl_->kernel->matches(impl_->words, slot); }

std::uint32_t NgWordSet::MarkMatches(std::span<const char> slots, std::span<std::uint8_t> flags) const {
  // The shorter span decides, and a partial slot at the end is dropped: five flags over three and
  // a half slots test three entries.
  const auto count = static_cast<std::uint32_t>(std::min(flags.size(), slots.size() / kSlotSize));
  return impl_->kernel->markMatches(impl_->words, slots.data(), flags.data(), count);
}

void NgWordSet::AllMatches(const char* slot, std::vector<std::uint32_t>& out) const {
  impl_->kernel->allMatches(impl_->words, &slot, 1, &out);
}

void NgWordSet::AllMatches(std::span<const char* const> slots, std::span<std::vector<std::uint32_t>> out) const {
  impl_->kernel->allMatches(impl_->words, slots.data(), std::min(slots.size(), out.size()), out.data());
}

}  // namespace vng
