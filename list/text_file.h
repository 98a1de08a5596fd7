// Windows text mode done by hand, the same on every platform, and saves
// that never destroy what was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "list/save_result.h"

namespace vng {

// Opens by the path's native (on Windows: wide) name, binary mode.
std::FILE* OpenFileForRead(const std::filesystem::path& path);

enum class LineEnds {
  kLfToCrLf,      // every LF becomes CR LF (list files)
  kBareLfToCrLf,  // an LF already after a CR stays; a bare LF becomes CR LF (NG log)
};

// Writes to a temporary file beside the target; Commit() checks every write
// and the close, then renames over the target in one step. Until Commit()
// succeeds the target is untouched; on any failure, and when the writer is
// destroyed uncommitted, the temporary file is removed.
class AtomicTextWriter {
 public:
  explicit AtomicTextWriter(LineEnds mode);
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
  // kSaved, or kWriteFailed (target untouched, temporary file gone).
  SaveResult Commit();

 private:
  void Discard() noexcept;
  void Flush();
  LineEnds mode_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::string buffer_;  // fixed size; used_ bytes of it are pending
  std::size_t used_ = 0;
  bool lastWasCr_ = false;
  bool failed_ = false;
};

namespace test_hooks {
// Allocation steps of a load that tests can make fail.
enum class LoadAllocation { kTable, kFlags };
void FailLoadAllocation(std::optional<LoadAllocation> step);
// Every save fails to write once this many bytes have been written in total
// (nullopt: never); simulates a full disk.
void FailWritesAfter(std::optional<std::uint64_t> bytes);
// Every load's reads fail, as on a device error, once this many bytes have
// been read in total (nullopt: never).
void FailReadsAfter(std::optional<std::uint64_t> bytes);
}  // namespace test_hooks

}  // namespace vng
