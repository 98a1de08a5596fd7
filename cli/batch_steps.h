// Steps of the batch command that the in-memory run and the streaming run
// share, so both give the same messages and exit codes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/batch_options.h"
#include "list/password_list.h"
#include "list/save_result.h"

namespace vng {

// "name" in double quotes, as messages name files and words.
std::string Quoted(std::string_view name);

// Why a file that would not open is no use (": no such file"), where that
// can be told; empty otherwise.
std::string Why(const std::filesystem::path& path);

// Writes the message for a failed load and returns true; false for kLoaded.
bool ReportLoadFailure(const LoadOutcome& outcome, const BatchArg& file, std::ostream& err);

// The warning that a Ctrl-Z on that line ended the text with more after it;
// nothing for line 0.
void ReportTextCut(const BatchArg& file, std::uint64_t line, std::uint64_t unreadBytes, std::ostream& err);

// Whether the command writes output `kind` at all (a dry run writes only
// the statistics).
bool Writes(const BatchCommand& cmd, std::size_t kind);

// Writes every output the command names, in order, by save(kind); the
// first that fails stops the rest, with the command's messages. Returns the
// exit status.
int WriteOutputs(const BatchCommand& cmd, const std::function<SaveResult(OutputKind)>& save, std::ostream& err);

// A text file with LF written as CR LF, replaced only when whole.
SaveResult SaveText(const std::filesystem::path& path, std::string_view text, Durability durability);

}  // namespace vng
