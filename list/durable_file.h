// The few file-system calls a durable replace needs, one implementation
// per platform (durable_file_posix.cpp, durable_file_win32.cpp).
#pragma once

#include <cstdio>
#include <filesystem>

namespace vng::detail {

// Sends the file's written data to the disk (fsync / FlushFileBuffers);
// false when the system reports that it could not.
bool FlushFileToDisk(std::FILE* file) noexcept;

// Renames from over to in one step. With writeThrough the rename is on the
// disk when this returns: on Windows the move writes through; elsewhere the
// caller flushes the folder (FlushFolder).
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                 bool writeThrough) noexcept;

#ifdef _WIN32
inline constexpr bool kRenameWritesThrough = true;
#else
inline constexpr bool kRenameWritesThrough = false;
#endif

// Makes the folder's entries (a rename into it) durable. Nothing to do on
// Windows; true there.
bool FlushFolder(const std::filesystem::path& folder) noexcept;

}  // namespace vng::detail
