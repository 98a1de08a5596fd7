/*
 * Turns the argument list into a BatchCommand in one walk from left to right, with a table
 * deciding what an option does. ParseBatchArgs splits an argument into name and value, looks the
 * name up and calls the row's function, which either writes into the command or explains its
 * refusal on err. The first refusal ends the walk, so the command may be half filled when the
 * result is false. Nothing is read from disk here: a -w file is only queued as a pass.
 */
#include "cli/batch_options.h"

#include <ostream>
#include <string_view>

namespace vng {
namespace {

// One row of the option table: an option, whether it takes a value, and
// what it does to the command.
struct OptionRow {
  std::string_view name;
  bool takesValue;
  // Returns false after writing why the option cannot be taken.
  bool (*apply)(BatchCommand& cmd, const BatchArg& value, std::ostream& err);
};

// The kind is a template argument so that each instance has the plain signature the table stores.
// A second use is refused, not allowed to replace the first.
template <OutputKind kind>
bool SetOutput(BatchCommand& cmd, const BatchArg& value, std::ostream& err) {
  if (cmd.outputs[kind]) {
    err << "voridngword: " << OutputOption(kind) << " given twice\n";
    return false;
  }
  cmd.outputs[kind] = value;
  return true;
}

bool SetStats(BatchCommand& cmd, const BatchArg& value, std::ostream& err) {
  // The target lives in one of two places, so both are checked: "--stats a.tsv --stats -" is
  // refused at the second option.
  if (cmd.outputs[kStats] || cmd.statsToStdout) {
    err << "voridngword: --stats given twice\n";
    return false;
  }
  if (value.text == "-") {
    cmd.statsToStdout = true;
  } else {
    cmd.outputs[kStats] = value;
  }
  return true;
}

bool SetDryRun(BatchCommand& cmd, const BatchArg&, std::ostream&) {
  cmd.dryRun = true;
  return true;
}

bool SetLookAlike(BatchCommand& cmd, const BatchArg&, std::ostream&) {
  cmd.lookAlike = true;
  return true;
}

bool SetStream(BatchCommand& cmd, const BatchArg&, std::ostream&) {
  cmd.stream = true;
  return true;
}

bool AddInline(BatchCommand& cmd, const BatchArg& value, std::ostream& err) {
  if (!value.textExact) {
    // Matching a text that lost characters would delete the wrong passwords.
    err << "voridngword: -e text \"" << value.text
        << "\" has characters outside the system code page\n";
    return false;
  }
  // -e and -w append to the same list, so passes keep their command-line order whichever kind they
  // are.
  cmd.passes.push_back({false, value, value.text});
  return true;
}

bool AddFile(BatchCommand& cmd, const BatchArg& value, std::ostream&) {
  cmd.passes.push_back({true, value, {}});
  return true;
}

bool SetHelp(BatchCommand& cmd, const BatchArg&, std::ostream&) {
  cmd.help = true;
  return true;
}

// ValueOptions reads takesValue from these rows too, so a value option added here is also reported
// to front ends.
constexpr OptionRow kOptionTable[] = {
    {"-e", true, AddInline},
    {"-w", true, AddFile},
    {"--new-pw", true, SetOutput<kNewPw>},
    {"--hazure", true, SetOutput<kHazure>},
    {"--nglog", true, SetOutput<kNgLog>},
    {"--stats", true, SetStats},
    {"--dry-run", false, SetDryRun},
    {"--look-alike", false, SetLookAlike},
    {"--stream", false, SetStream},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool SetPasswordFile(BatchCommand& cmd, const BatchArg& arg, std::ostream& err) {
  if (cmd.passwordFile) {
    err << "voridngword: more than one password file: \"" << cmd.passwordFile->text << "\" and \""
        << arg.text << "\"\n";
    return false;
  }
  cmd.passwordFile = arg;
  return true;
}

}  // namespace

std::string NgPass::Describe(std::size_t index) const {
  std::string s = "pass " + std::to_string(index + 1);
  s += fromFile ? " (-w " + arg.text + ")" : std::string(" (-e)");
  return s;
}

std::vector<std::string_view> ValueOptions() {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptionTable) {
    if (row.takesValue) names.push_back(row.name);
  }
  return names;
}

const char* OutputOption(OutputKind kind) {
  // Indexed by OutputKind, so the order must follow that enum; kOutputKinds is a size and would
  // read past the end.
  static constexpr const char* kNames[] = {"--new-pw", "--hazure", "--nglog", "--stats"};
  return kNames[kind];
}

const char* OutputName(OutputKind kind) {
  static constexpr const char* kNames[] = {"NEW-PW file", "HAZURE file", "NGLOG file", "statistics file"};
  return kNames[kind];
}

bool ParseBatchArgs(const std::vector<BatchArg>& args, BatchCommand& cmd, std::ostream& err) {
  cmd = {};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const BatchArg& arg = args[i];
    const std::string_view text = arg.text;
    // A lone "-" is shorter than two characters and so counts as a file name, as does an empty
    // argument.
    if (optionsEnded || text.size() < 2 || text[0] != '-') {
      if (!SetPasswordFile(cmd, arg, err)) return false;
      continue;
    }
    if (text == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=VALUE for the long options.
    std::string_view name = text;
    std::optional<BatchArg> attached;
    // Split at the first '=' only: "--stats=a=b" has eq 7 and cut 8, giving the value "a=b". A
    // single-dash option is not split, so "-e=x" is looked up whole and is unknown.
    if (const std::size_t eq = text.find('='); text.starts_with("--") && eq != std::string_view::npos) {
      name = text.substr(0, eq);
      const std::size_t cut = eq + 1;
      // The prefix "--name=" is ASCII, so it is the same length in the wide form.
      attached = BatchArg{std::string(text.substr(cut)), {}, arg.textExact};
      attached->path = std::filesystem::path(arg.path.native().substr(cut));
    }
    const OptionRow* option = FindOption(name);
    if (option == nullptr) {
      err << "voridngword: unknown option \"" << name << "\"\n";
      return false;
    }
    if (!option->takesValue) {
      if (attached) {
        err << "voridngword: " << name << " takes no value\n";
        return false;
      }
      if (!option->apply(cmd, arg, err)) return false;
      if (cmd.help) return true;  // whatever follows, the usage is all that is asked for
      continue;
    }
    // "--new-pw=" attaches an empty value, which still counts as given, so the next argument is
    // left alone.
    if (!attached) {
      if (i + 1 >= args.size()) {
        err << "voridngword: " << name << " needs a value\n";
        return false;
      }
      attached = args[++i];  // taken as it is, even when it begins with '-'
    }
    if (!option->apply(cmd, *attached, err)) return false;
  }
  if (!cmd.help && !cmd.passwordFile) {
    err << "voridngword: no password file given\n";
    return false;
  }
  return true;
}

}  // namespace vng
