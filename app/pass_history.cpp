#include "app/pass_history.h"

#include <utility>

namespace vng_app {

MarkedEntries::MarkedEntries(std::vector<std::uint64_t> bits, std::uint32_t count) : count_(count) {
  if (std::size_t{count} * sizeof(std::uint32_t) > bits.size() * sizeof(std::uint64_t)) {
    bits_ = std::move(bits);
    return;
  }
  indices_.reserve(count);
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      indices_.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(word))));
    }
  }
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
