/*
 * Turns a pass's marks into the smaller of two forms and hands passes back newest first; the byte
 * sums count reserved capacity, not just what is used.
 */
#include "app/pass_history.h"

#include <utility>

namespace vng_app {

MarkedEntries::MarkedEntries(std::vector<std::uint64_t> bits, std::uint32_t count)
    : bits_(std::move(bits)), count_(count) {
  // For 640 entries the bits take 10 words, 80 bytes: 20 marks, also 80 bytes, become indices,
  // while 21 stay as bits.
  if (std::size_t{count} * sizeof(std::uint32_t) > bits_.size() * sizeof(std::uint64_t)) return;
  std::vector<std::uint32_t> indices;
  indices.reserve(count);
  ForEach([&](std::uint32_t i) { indices.push_back(i); });
  indices_ = std::move(indices);
  bits_ = std::vector<std::uint64_t>{};  // its room given back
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
