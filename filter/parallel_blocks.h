// Entries handed out in blocks to a few threads, the calling one among
// them, all joined before returning. Used by the deletion pass and by the
// batch command's counting pass.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "list/file_system.h"
#include "list/password_list.h"

namespace vng {

// Small enough that threads finish together, large enough to stay cheap.
inline constexpr std::uint32_t kBlockEntries = 1u << 14;
// Below this the calling thread does it all.
inline constexpr std::uint32_t kParallelFrom = 1u << 16;

// Workers for `total` entries when `threads` are asked for (0: one per
// processor the process may run on).
inline unsigned WorkerCount(std::uint32_t total, unsigned threads) {
  if (threads == 0) threads = detail::UsableProcessors();
  if (threads == 0 || total < kParallelFrom) threads = 1;
  const std::uint32_t blocks = (total + kBlockEntries - 1) / kBlockEntries;
  return std::max(1u, std::min<unsigned>(threads, blocks));
}

// work(begin, end, worker) must only touch its own worker's state and the
// flags of its own block. Only the calling thread (worker 0) reports
// progress, and the end is always reported. Returns the workers really
// used, which may be fewer when threads cannot be started.
template <class Work>
unsigned ForEachBlock(std::uint32_t total, unsigned workers, const ProgressFn& progress, Work&& work) {
  if (total == 0) return 1;
  const std::uint32_t blocks = (total + kBlockEntries - 1) / kBlockEntries;
  std::atomic<std::uint32_t> nextBlock{0};
  std::atomic<std::uint32_t> done{0};
  auto run = [&](unsigned worker) {
    for (;;) {
      const std::uint32_t b = nextBlock.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks) break;
      const std::uint32_t begin = b * kBlockEntries;
      const std::uint32_t end = std::min(total, begin + kBlockEntries);
      work(begin, end, worker);
      const std::uint32_t now = done.fetch_add(end - begin, std::memory_order_relaxed) + (end - begin);
      if (worker == 0 && progress && now != total) progress(now, total);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers > 0 ? workers - 1 : 0);
  for (unsigned w = 1; w < workers; ++w) {
    try {
      pool.emplace_back(run, w);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread takes what is left
    }
  }
  run(0);
  for (std::thread& t : pool) t.join();
  if (progress) progress(total, total);
  return static_cast<unsigned>(pool.size()) + 1;
}

}  // namespace vng
