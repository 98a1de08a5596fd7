// State behind test_hooks.h, read by the loader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "list/test_hooks.h"

namespace vng::detail {

// True when the test hooks want this allocation step of a load to fail.
bool LoadAllocationShouldFail(test_hooks::LoadAllocation step) noexcept;

// How many of the next `want` bytes a save may still write before the
// simulated disk is full; counts them as written.
std::size_t WritableBytes(std::size_t want) noexcept;
// Bytes the simulated disk has room for again (a file removed, a failed
// write to be made again).
void GiveBackWritableBytes(std::uint64_t bytes) noexcept;

// How many of the next `want` bytes a load may still read before the
// simulated device error; false when the read must fail.
bool ReadableBytes(std::size_t& want) noexcept;

// Runs the test hooks' read observer, if any, before a read at offset.
void BeforeRead(std::uint64_t offset);

// False when the test hooks want this step of a save to fail.
bool SaveStepAllowed(test_hooks::SaveStep step);

}  // namespace vng::detail
