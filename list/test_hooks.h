// Seams the tests use to make the list's loads and saves fail the way a
// full disk, a failing device or a short memory would. Production code
// never calls these; with none set, loads and saves run as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vng::test_hooks {

// Allocation steps of a load that tests can make fail.
enum class LoadAllocation { kTable, kFlags };
void FailLoadAllocation(std::optional<LoadAllocation> step);

// Every save fails to write once this many bytes have been written in total
// (nullopt: never); simulates a full disk. A file given up in the middle of
// a save gives its bytes back, as its room on a real disk comes back.
void FailWritesAfter(std::optional<std::uint64_t> bytes);

// Every load's reads fail, as on a device error, once this many bytes have
// been read in total (nullopt: never).
void FailReadsAfter(std::optional<std::uint64_t> bytes);

// Called before each read of a load with the file offset it starts at,
// from whichever thread reads; calls do not overlap. A test changes the
// file here to have it read afterwards from that offset on. Empty: none.
void OnRead(std::function<void(std::uint64_t offset)> hook);

// The steps that make a replaced file durable, in the order a save takes
// them. kFlushFolder is POSIX only: on Windows the rename itself writes
// through. kFlushWhileWriting: a flush of a large file made while more of
// it is written, from a thread of its own; any number of them, all before
// kFlushData.
enum class SaveStep { kFlushData, kRename, kFlushFolder, kFlushWhileWriting };
// Called before each step runs; returning false makes that step fail as
// the system would report it. Empty: no hook.
void OnSaveStep(std::function<bool(SaveStep)> hook);

}  // namespace vng::test_hooks
