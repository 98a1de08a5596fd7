// The command line of voridngword, parsed but not yet acted on. New options
// add a row to the table in batch_options.cpp and a field here.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"

namespace vng {

// One deletion pass: an inline -e text or an -w file read later.
struct NgPass {
  bool fromFile = false;
  BatchArg arg;
  std::string text;  // the NG WORD text; for -w filled by ReadNgWordFiles

  // "pass 2 (-w words.txt)", for messages.
  std::string Describe(std::size_t index) const;
};

// Written after the passes in this order; the first failure stops the rest.
// A dry run writes the statistics file alone.
enum OutputKind : std::size_t { kNewPw, kHazure, kNgLog, kStats, kOutputKinds };

struct BatchCommand {
  bool help = false;
  std::optional<BatchArg> passwordFile;
  std::vector<NgPass> passes;
  std::array<std::optional<BatchArg>, kOutputKinds> outputs;
  bool statsToStdout = false;  // --stats -
  bool dryRun = false;
  bool lookAlike = false;
  bool stream = false;  // --stream: block by block, never holding the list

  // In a stream, a password file "-" is standard input, and --new-pw -
  // (but no other output) is standard output.
  bool ReadsStandardInput() const { return stream && passwordFile && passwordFile->text == "-"; }
  bool ToStandardOutput(OutputKind kind) const {
    return stream && kind == kNewPw && outputs[kNewPw] && outputs[kNewPw]->text == "-";
  }

  // Per-word counts cost a walk of their own; only these options pay for it.
  bool counts() const { return dryRun || statsToStdout || outputs[kStats].has_value(); }
};

// The options that take the next argument as their value ("-e", ...), for
// front ends that add options of their own around these.
std::vector<std::string_view> ValueOptions();

const char* OutputOption(OutputKind kind);  // "--new-pw"
const char* OutputName(OutputKind kind);    // "NEW-PW file"

// Fills cmd from the arguments, or explains on err why not and returns false.
bool ParseBatchArgs(const std::vector<BatchArg>& args, BatchCommand& cmd, std::ostream& err);

inline constexpr int kGoOn = -1;

// Parses the arguments, reads the -w files into cmd and checks everything
// that can be checked before the password file is read. kGoOn when the job
// may start; otherwise the exit status, with the help on out or the reason
// on err. Every front end of the command starts here.
int PrepareBatch(const std::vector<BatchArg>& args, BatchCommand& cmd, std::ostream& out,
                 std::ostream& err);

}  // namespace vng
