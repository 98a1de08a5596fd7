// The deletion passes the window can take back, newest last: for each pass
// that marked anything, which entries it marked and how long the NG log was
// before it. Only entries marked are kept, so the memory follows what the
// passes did, not the size of the list.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vng_app {

// The entries one pass marked, as ascending indices (4 bytes an entry) or as
// one bit per entry of the list, whichever is smaller: a broad pass over
// 10 M entries costs 1.25 MB, never 40.
class MarkedEntries {
 public:
  MarkedEntries() = default;
  // bits: bit i % 64 of word i / 64 for entry i, count of them set; kept as
  // they are, or turned into indices when those take less room.
  MarkedEntries(std::vector<std::uint64_t> bits, std::uint32_t count);

  std::uint32_t count() const noexcept { return count_; }
  std::size_t bytes() const noexcept;

  // Calls fn(index) for every entry, ascending.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    if (bits_.empty()) {
      for (const std::uint32_t i : indices_) fn(i);
      return;
    }
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
        fn(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(word))));
      }
    }
  }

 private:
  std::vector<std::uint32_t> indices_;
  std::vector<std::uint64_t> bits_;
  std::uint32_t count_ = 0;
};

struct RecordedPass {
  MarkedEntries marked;
  std::size_t logLengthBefore = 0;  // the NG log's length when the pass began
};

class PassHistory {
 public:
  bool empty() const noexcept { return passes_.empty(); }
  std::size_t size() const noexcept { return passes_.size(); }
  std::size_t bytes() const noexcept;

  void Record(RecordedPass pass) { passes_.push_back(std::move(pass)); }
  // The newest pass, removed from the history; nullopt when there is none.
  std::optional<RecordedPass> TakeLast();
  void Clear() noexcept { passes_.clear(); }

 private:
  std::vector<RecordedPass> passes_;
};

}  // namespace vng_app
