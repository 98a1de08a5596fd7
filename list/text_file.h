// Windows text mode done by hand, the same on every platform, and saves
// that never destroy what was there.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "list/save_result.h"

namespace vng {

// Opens by the path's native (on Windows: wide) name, binary mode.
std::FILE* OpenFileForRead(const std::filesystem::path& path);

enum class LineEnds {
  kLfToCrLf,      // every LF becomes CR LF (list files)
  kBareLfToCrLf,  // an LF already after a CR stays; a bare LF becomes CR LF (NG log)
};

// Writes to a temporary file beside the target; Commit() checks every write
// and the close, flushes the data to the disk, then renames over the target
// in one step and makes the rename durable. Until Commit() succeeds the
// target is untouched; on any failure, and when the writer is destroyed
// uncommitted, the temporary file is removed.
class AtomicTextWriter {
 public:
  explicit AtomicTextWriter(LineEnds mode, Durability durability = Durability::kToDisk);
  AtomicTextWriter(const AtomicTextWriter&) = delete;
  AtomicTextWriter& operator=(const AtomicTextWriter&) = delete;
  ~AtomicTextWriter();

  // False when the temporary file cannot be created (result kCreateFailed).
  bool Create(const std::filesystem::path& target);
  // Converts line ends; a failure is remembered and reported by Commit().
  void Write(std::string_view bytes);
  // Bytes whose line ends are already as the file wants them (the caller
  // converted them; a bulk save does so faster than Write can).
  void WriteConverted(std::string_view bytes);
  // Converted bytes put at an offset of the file, for a save that writes
  // from several threads: calls for ranges that do not overlap may run at
  // once, but never beside Write or WriteConverted. A durable file of more
  // than a few MiB is flushed to the disk on a thread of its own while it
  // is written, so the flush of Commit has less left to wait for.
  void WriteConvertedAt(std::uint64_t offset, std::string_view bytes);
  // The same, but a failure is only returned, not kept: the caller may make
  // room and write the same range again.
  bool TryWriteConvertedAt(std::uint64_t offset, std::string_view bytes);
  // Gives the file up now: the temporary file goes at once, and with it the
  // room it took, which another file of the same save may need. Commit
  // then gives kWriteFailed; the target stays as it was.
  void Abandon() noexcept;
  bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
  // kSaved, or kWriteFailed (target untouched, temporary file gone). A
  // folder that cannot be flushed after the rename still gives kSaved: the
  // new file is in place by then.
  SaveResult Commit();
  // Frees what the target held before a successful Replace, if that was
  // left for later (the destructor does it too): a large old file can
  // take a while, which another thread can spend instead.
  void ReleaseReplaced() noexcept;

 private:
  // Commit's two steps: the writes finished, the data flushed and the file
  // closed; then the rename over the target (or, after any failure, the
  // temporary file removed).
  void FlushToDisk();
  SaveResult Replace();
  void Discard() noexcept;
  // Counts bytes written to a durable file; past kFlushEvery of them a
  // thread starts flushing to the disk while more is written.
  void Written(std::size_t bytes) noexcept;
  // Waits for that thread; false when one of its flushes failed.
  bool StopBackgroundFlush() noexcept;
  void Flush();
  void WriteAtEnd(std::string_view bytes);  // after what Write and WriteConverted wrote
  LineEnds mode_;
  Durability durability_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::string buffer_;  // fixed size; used_ bytes of it are pending
  std::size_t used_ = 0;
  std::uint64_t end_ = 0;  // bytes written so far by Write and WriteConverted
  bool lastWasCr_ = false;
  bool flushed_ = false;  // FlushToDisk has run
  void* replaced_ = nullptr;  // the old target, held past the rename
  std::atomic<std::uint64_t> simulatedBytes_{0};  // taken from the test hooks' simulated disk
  class BackgroundFlush;
  std::mutex flushMutex_;  // guards background_ and unflushed_
  std::unique_ptr<BackgroundFlush> background_;
  std::uint64_t unflushed_ = 0;  // bytes written before any thread flushes them
  std::atomic<bool> failed_{false};
};

// Frees the old targets of committed writers on threads of their own,
// beside the rest of the work, and waits for them when it goes. A writer
// handed to it must outlive it.
class ReplacedFileRelease {
 public:
  ReplacedFileRelease() = default;
  ReplacedFileRelease(const ReplacedFileRelease&) = delete;
  ReplacedFileRelease& operator=(const ReplacedFileRelease&) = delete;
  ~ReplacedFileRelease();
  void Start(AtomicTextWriter& writer) noexcept;

 private:
  std::vector<std::thread> threads_;
};

}  // namespace vng
