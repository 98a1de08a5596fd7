// The few system calls the list needs beyond the C library: reads at an
// offset from several threads, address space reserved before it is used,
// and a durable replace. One implementation per platform
// (file_system_posix.cpp, file_system_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace vng::detail {

// The processors this process may run on (at least 1): fewer than the
// machine has when it is pinned to some, where more threads only take
// turns.
unsigned UsableProcessors() noexcept;

// The open file's size in bytes; false when the system cannot tell.
bool FileSizeOf(std::FILE* file, std::uint64_t& size) noexcept;

// Reads up to n bytes at offset without moving any shared position, so
// threads may read one file at once. got < n only at the end of the file;
// false on a read error.
bool ReadAt(std::FILE* file, std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) noexcept;

// A pipe read from or written to: its buffer grown to as much as the
// system lets a process ask for, so that the two ends take turns less
// often (a list piped in moves several times faster). Anything that is not
// a pipe, or a pipe already as large, is left as it is.
void WidenPipe(std::FILE* file) noexcept;

// Address space for bytes, zero-filled where first touched, that costs
// memory only as it is used: pages become resident when written (POSIX) or
// committed (Windows). Null when the space cannot be had.
char* ReserveZeroed(std::size_t bytes) noexcept;
// Makes [p, p + bytes) of a reserved block usable (Windows commits the
// pages; elsewhere nothing to do). False when the system refuses.
bool Commit(char* p, std::size_t bytes) noexcept;
// Gives back the part of a reserved block past its first used bytes, where
// the system allows part of a block to be given back; returns the block's
// reserved size from then on.
std::size_t TrimReserved(char* block, std::size_t used, std::size_t reserved) noexcept;
void ReleaseReserved(char* block, std::size_t reserved) noexcept;

// Writes n bytes at offset without moving any shared position, so threads
// may write one file at once (ranges that do not overlap); false when not
// all of them could be written.
bool WriteAt(std::FILE* file, std::uint64_t offset, const char* buf, std::size_t n) noexcept;

// Sends the file's written data to the disk (fsync / FlushFileBuffers);
// false when the system reports that it could not.
bool FlushFileToDisk(std::FILE* file) noexcept;

// Holds an existing file open so that a rename over its name does not
// free its data then and there: that waits for ReleaseHeld, which another
// thread may call while the caller goes on. Null when there is nothing to
// hold, or nothing gained by it (Windows).
void* HoldExisting(const std::filesystem::path& path) noexcept;
void ReleaseHeld(void* held) noexcept;

// Renames from over to in one step. With writeThrough the rename is on the
// disk when this returns: on Windows the move writes through; elsewhere the
// caller flushes the folder (FlushFolder).
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool writeThrough) noexcept;

#ifdef _WIN32
inline constexpr bool kRenameWritesThrough = true;
#else
inline constexpr bool kRenameWritesThrough = false;
#endif

// Makes the folder's entries (a rename into it) durable. Nothing to do on
// Windows; true there.
bool FlushFolder(const std::filesystem::path& folder) noexcept;

}  // namespace vng::detail
