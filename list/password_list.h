// The one list of passwords the program works on: load, read, save.
// Portable code: no platform or UI headers, so the batch command and the
// tests share it with the window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "list/save_result.h"

namespace vng {

inline constexpr std::size_t kMaxEntryBytes = 15;
// A slot holds an entry's bytes, then NULs up to 16 bytes. Bytes after an
// entry's first NUL are never shown, saved or matched, so the loader stores
// them as NUL: every slot reads as "text, then NUL padding".
inline constexpr std::size_t kSlotSize = 16;
inline constexpr char kEndMarker[] = "*";

// kReadFailed: opened, but a read failed part way; the old list is gone.
enum class LoadResult { kOpenedFailed, kTableFailed, kFlagsFailed, kReadFailed, kLoaded };

struct LoadOutcome {
  LoadResult result;
  std::uint32_t count;  // entries read; meaningful for kFlagsFailed and kLoaded
  // Set when a Ctrl-Z ended the text and bytes other than Ctrl-Z, CR and LF
  // follow it: passwords the list does not hold, which the user must be
  // told of. The 1-based line of that Ctrl-Z, and the bytes after it.
  std::uint64_t cutAtLine = 0;
  std::uint64_t unreadBytes = 0;
};

// Called now and then during long loads; done and total are in bytes.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

class PasswordList {
 public:
  PasswordList() = default;
  PasswordList(const PasswordList&) = delete;
  PasswordList& operator=(const PasswordList&) = delete;
  ~PasswordList();

  std::uint32_t entryCount() const noexcept { return count_; }
  bool loaded() const noexcept { return loaded_; }

  // Slot i for 0 <= i <= entryCount(); slot entryCount() holds the end marker.
  // Slots are contiguous and 16-byte aligned, kSlotSize bytes apart.
  const char* slot(std::uint32_t i) const noexcept { return slots_ + std::size_t{i} * kSlotSize; }
  const char* slots() const noexcept { return slots_; }

  // Entry text as stored, up to its first NUL (the end marker for i == entryCount()).
  std::string_view entry(std::uint32_t i) const noexcept;

  // entryCount() + 1 bytes, 0 = remaining, 1 = deleted; the last one stays 0.
  std::uint8_t flag(std::uint32_t i) const noexcept { return flags_[i]; }
  std::uint8_t* flags() noexcept { return flags_; }
  const std::uint8_t* flags() const noexcept { return flags_; }

  // False when entry i is a 15-byte piece of a line that goes on in entry
  // i + 1; true when the entry ends its line (with an LF, even one that a
  // NUL hides, or at the end of the text). For i < entryCount().
  bool lineEnds(std::uint32_t i) const noexcept { return !((goesOn_[i / 64] >> (i % 64)) & 1); }

  void Release() noexcept;

 private:
  friend LoadOutcome LoadPasswordFile(const std::filesystem::path&, PasswordList&, const ProgressFn&);
  friend class EntrySaver;
  char* slots_ = nullptr;  // reserved address space, see detail::ReserveZeroed
  std::size_t slotsReserved_ = 0;
  std::uint8_t* flags_ = nullptr;
  std::uint64_t* goesOn_ = nullptr;  // bit i: entry i's line goes on in entry i + 1
  std::size_t goesOnReserved_ = 0;
  std::uint32_t count_ = 0;
  bool loaded_ = false;
};

// The process-wide list the window works on.
PasswordList& ThePasswordList();

// Replaces the list with the file's contents (text mode: CR LF reads as LF,
// Ctrl-Z ends the text; lines are cut after an LF or after 15 bytes). A
// Ctrl-Z with more than line breaks and Ctrl-Z after it is reported in the
// outcome (cutAtLine, unreadBytes).
// A failed open leaves the old list untouched; any later failure leaves none.
// A read error part way is kReadFailed, never a shorter list.
LoadOutcome LoadPasswordFile(const std::filesystem::path& path,
                             PasswordList& list = ThePasswordList(),
                             const ProgressFn& progress = {});

// Writes every entry whose flag equals flagValue, in list order, LF as CR LF.
// Two lines of the file are never merged: an entry written without a line
// break of its own gets CR LF after it when another entry follows, unless
// that is the next piece of the same line. Never destroys an existing file:
// see AtomicTextWriter.
SaveResult SaveEntries(const std::filesystem::path& path, std::uint8_t flagValue,
                       const PasswordList& list = ThePasswordList(),
                       Durability durability = Durability::kToDisk);

// A save converts this many entries at a time (a multiple of 64), on
// several threads for a long list.
inline constexpr std::uint32_t kSaveChunkEntries = 1u << 13;

// How far the flags are final, for a save that runs beside the pass that
// sets them: the pass tells which ranges of entries it has finished, in
// any order, and the save converts a chunk only once all of it is final.
class FinalFlags {
 public:
  // Ranges that do not overlap; at most the list's entries.
  void Done(std::uint32_t begin, std::uint32_t end);
  // Every flag is final now (the pass ended, or never ran).
  void AllDone();
  // The pass failed: the save converts what it must and replaces nothing.
  void Cancel();
  bool cancelled() const;
  // Waits until the entries before end are final.
  void WaitFor(std::uint32_t end) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable moved_;
  std::uint32_t final_ = 0;                       // entries [0, final_) are final
  std::map<std::uint32_t, std::uint32_t> ahead_;  // finished ranges past final_, begin -> end
  bool all_ = false;
  bool cancelled_ = false;
};

// One file of SaveEntryFiles: the entries whose flag equals flagValue.
struct EntryFile {
  std::filesystem::path path;
  std::uint8_t flagValue;
};

// Saves the files as SaveEntries would each, one after another, and stops
// at the first that fails: one result per file tried, the failed one
// last; the files after it are left as they were. Two files are written
// side by side in one go over the list, then each goes to the disk and is
// renamed over its target only once the one before it has been. The first
// has the room first: on a disk too full for both, it is saved and the
// second fails, as if written one after the other.
// With finalFlags, the save may start beside the pass that sets the flags:
// each chunk waits until its flags are final, and after a Cancel nothing is
// replaced (the results end before the first file not replaced).
std::vector<SaveResult> SaveEntryFiles(std::span<const EntryFile> files, const PasswordList& list = ThePasswordList(),
                                       Durability durability = Durability::kToDisk,
                                       const FinalFlags* finalFlags = nullptr);

// Frees the list; harmless when none is loaded.
void ReleaseList(PasswordList& list = ThePasswordList());

}  // namespace vng
