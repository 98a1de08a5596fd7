#include "app/pass_history.h"

namespace vng_app {

MarkedEntries::MarkedEntries(std::span<const std::uint32_t> indices, std::uint32_t entryCount)
    : count_(static_cast<std::uint32_t>(indices.size())) {
  const std::size_t bitWords = (std::size_t{entryCount} + 63) / 64;
  if (indices.size() * sizeof(std::uint32_t) <= bitWords * sizeof(std::uint64_t)) {
    indices_.assign(indices.begin(), indices.end());
    return;
  }
  bits_.assign(bitWords, 0);
  for (const std::uint32_t i : indices) bits_[i / 64] |= std::uint64_t{1} << (i % 64);
}

std::size_t MarkedEntries::bytes() const noexcept {
  return indices_.capacity() * sizeof(std::uint32_t) + bits_.capacity() * sizeof(std::uint64_t);
}

std::size_t PassHistory::bytes() const noexcept {
  std::size_t sum = passes_.capacity() * sizeof(RecordedPass);
  for (const RecordedPass& p : passes_) sum += p.marked.bytes();
  return sum;
}

std::optional<RecordedPass> PassHistory::TakeLast() {
  if (passes_.empty()) return std::nullopt;
  RecordedPass last = std::move(passes_.back());
  passes_.pop_back();
  return last;
}

}  // namespace vng_app
