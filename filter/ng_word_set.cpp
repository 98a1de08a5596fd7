#include "filter/ng_word_set.h"

#include <algorithm>

#include "filter/matcher/compiled_words.h"
#include "list/password_list.h"

namespace vng {

struct NgWordSet::Impl {
  matcher::CompiledWords words;
};

NgWordSet::NgWordSet() : impl_(std::make_unique<Impl>()) {}
NgWordSet::NgWordSet(NgWordSet&&) noexcept = default;
NgWordSet& NgWordSet::operator=(NgWordSet&&) noexcept = default;
NgWordSet::~NgWordSet() = default;

NgWordSet NgWordSet::Compile(const std::vector<NgWord>& words, CompileOptions options) {
  NgWordSet set;
  set.impl_->words = matcher::CompiledWords::Build(words, options.lookAlike);
  return set;
}

std::size_t NgWordSet::size() const noexcept { return impl_ ? impl_->words.inputCount() : 0; }

bool NgWordSet::Matches(const char* slot) const noexcept {
  matcher::EntrySymbols e;
  impl_->words.Read(slot, e);
  return impl_->words.Matches(e);
}

std::uint32_t NgWordSet::MarkMatches(std::span<const char> slots, std::span<std::uint8_t> flags) const {
  const auto count = static_cast<std::uint32_t>(std::min(flags.size(), slots.size() / kSlotSize));
  return impl_->words.MarkMatches(slots.data(), flags.data(), 0, count);
}

void NgWordSet::AllMatches(const char* slot, std::vector<std::uint32_t>& out) const {
  matcher::EntrySymbols e;
  impl_->words.Read(slot, e);
  impl_->words.AllMatches(e, out);
}

}  // namespace vng
