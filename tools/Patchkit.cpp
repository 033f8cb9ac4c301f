/*
 * Runs the patchkit command line. RunPatchkit picks a command from the Commands table by its first
 * argument. Parse checks the remaining arguments against that command's option sets and positional
 * count. A per-command runner then turns the parsed values into options for the client, patch,
 * inspect or compare operations. Usage problems, whether Parse or a runner's own value checks find
 * them, come back as a message in usageError with kExitUsage, and only RunPatchkit prints them,
 * followed by the command's help. Operation failures arrive as a Status, which Report turns into
 * one line on err and exit 1.
 */
#include "tools/Patchkit.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/ClientBuilder.h"
#include "tools/ClientCompare.h"
#include "tools/ClientTree.h"
#include "tools/Inspector.h"
#include "tools/Layout.h"
#include "tools/PatchBuilder.h"

namespace toolkit {
namespace {

// Printed to err with exit 2 when no command or an unknown one is given, and to out with exit 0
// when help is asked for at the command position.
constexpr char kUsage[] =
    "usage: patchkit <command> [options]\n"
    "\n"
    "commands:\n"
    "  client         build an installed client from an unpacked tree\n"
    "  patch          build a patch installer from a base tree and one tree per later version\n"
    "  inspect        show an installed client: version, manifest, packages and entries\n"
    "  inspect-patch  show a patch installer's payload: versions, lists, stored files\n"
    "  compare        compare two installed clients by what the game sees\n"
    "\n"
    "patchkit <command> --help shows a command's options.\n";

// One subcommand's grammar. Parse accepts an option only if it is in required or optional, so a
// name in repeatable must also appear in one of those sets. positionals is the exact count of
// non-option arguments the command takes.
struct Command {
  const char* name;
  const char* help;
  size_t positionals;
  std::set<std::string> required;
  std::set<std::string> optional;
  std::set<std::string> repeatable;
};

// Built once, on the first call. Lookup stops at the first name match. Each help text is printed
// both for --help and after a usage error.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"client",
       "usage: patchkit client --tree DIR --layout FILE --version V --out GAMEDIR\n"
       "                      [--program-id XXXX] [--package-code CODE] [--manifest-version 2|3]\n"
       "\n"
       "Packs the folders that the layout names as packages (of version V) into package files,\n"
       "copies every other file of the tree, and writes res.pak and config.patch (version V).\n"
       "GAMEDIR must not exist or be empty. The package code keys the package directories: a\n"
       "patch for this client must be built with the same code. The program id is four\n"
       "characters identifying the product (none by default); manifest version 3 (default)\n"
       "stores it masked, 2 plain.\n"
       "\n"
       "Layout file, one package per line, '#' starts a comment:\n"
       "  package \\data\\gfx.pak 1          # folder data/gfx, entries deflated\n"
       "  package \\data\\sound.pak 0 1.05   # entries stored; first shipped in version 1.05\n",
       0,
       {"--tree", "--layout", "--version", "--out"},
       {"--program-id", "--package-code", "--manifest-version"},
       {}},
      {"patch",
       "usage: patchkit patch --installer PATH --base DIR --base-version V --step V2=DIR2\n"
       "                     [--step V3=DIR3 ...] --layout FILE --out OUTPUT\n"
       "                     [--package-code CODE] [--program-id XXXX] [--kind 1|2]\n"
       "                     [--form lst|inf] [--list-type 1|2|3] [--manifest-version 2|3]\n"
       "\n"
       "Appends a patch to a copy of the installer PATH, written to OUTPUT. Each step's list\n"
       "is the difference between consecutive trees; packages whose first version (in the\n"
       "layout) is a step's version are created by that step, and the newest res.pak travels\n"
       "with the patch. Versions must ascend. Defaults: kind 2 (kind 1 carries no package\n"
       "code), lists in the .lst form of type 3, manifest version 3.\n",
       0,
       {"--installer", "--base", "--base-version", "--step", "--layout", "--out"},
       {"--package-code", "--program-id", "--kind", "--form", "--list-type", "--manifest-version"},
       {"--step"}},
      {"inspect",
       "usage: patchkit inspect GAMEDIR [--package-code CODE]\n"
       "\n"
       "Shows the client version, the manifest and, for each package, its header (storage\n"
       "mode, clean or being modified) and entries (name, size, stored size). Reading the\n"
       "entries of a package takes the package code it was built with.\n",
       1,
       {},
       {"--package-code"},
       {}},
      {"inspect-patch",
       "usage: patchkit inspect-patch INSTALLER\n"
       "\n"
       "Shows the payload's kind, need version, versions, package code, stored files, and\n"
       "each version's list.\n",
       1,
       {},
       {},
       {}},
      {"compare",
       "usage: patchkit compare GAMEDIR1 GAMEDIR2 [--package-code CODE]\n"
       "\n"
       "Compares two clients: version, manifest, package entries by content, loose files by\n"
       "bytes. Exits 0 when they match, 1 when they differ (one line per difference).\n",
       2,
       {},
       {"--package-code"},
       {}},
  };
  return commands;
}

// Values are kept per option name in the order given. A repeatable option such as --step keeps
// every value; any other option has exactly one.
struct Parsed {
  std::map<std::string, std::vector<std::string>> options;
  std::vector<std::string> positionals;

  // Returns the first value, or a static empty string when the option is absent, so callers can
  // read optional options without calling Has. Being static keeps the returned reference valid
  // after the call.
  const std::string& Get(const std::string& name) const {
    static const std::string empty;
    auto it = options.find(name);
    return it == options.end() ? empty : it->second.front();
  }
  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Empty on success, else what is wrong.
std::string Parse(const Command& command, const std::vector<std::string>& args, Parsed* parsed) {
  // Starts at 1 because args[0] is the command name. A value comes either after the first '='
  // (--step=1.04=dir gives 1.04=dir) or as the whole next argument, even one that begins with --.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    // Anything not starting with two dashes is positional, including a lone '-' or '-x'.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      parsed->positionals.push_back(arg);
      continue;
    }
    std::string value;
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return arg + " needs a value";
    }
    if (command.required.count(arg) == 0 && command.optional.count(arg) == 0) {
      return "unknown option " + arg;
    }
    auto& values = parsed->options[arg];
    // A second value for a non-repeatable option is an error; it does not override the first.
    if (!values.empty() && command.repeatable.count(arg) == 0) return arg + " given twice";
    values.push_back(value);
  }
  // Runs after every argument is read. std::set iterates by name, so when several options are
  // missing, the alphabetically first is reported: for client, --layout comes before --out, --tree
  // and --version.
  for (const std::string& name : command.required) {
    if (!parsed->Has(name)) return "missing " + name;
  }
  // The count must match exactly, so inspect with no path or with two paths fails here.
  if (parsed->positionals.size() != command.positionals) {
    return "expected " + std::to_string(command.positionals) + " argument(s), got " +
           std::to_string(parsed->positionals.size());
  }
  return {};
}

// An absent option leaves *value at the caller's default. The text must equal a listed choice
// exactly, so "02" is rejected even though stoi would read it. Every caller lists plain digit
// strings, so stoi then succeeds.
std::string ParseChoice(const Parsed& parsed, const std::string& name,
                        const std::vector<std::string>& choices, int* value) {
  if (!parsed.Has(name)) return {};
  const std::string& text = parsed.Get(name);
  if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
    return name + " must be one of the listed values, not \"" + text + "\"";
  }
  *value = std::stoi(text);
  return {};
}

// The text's length in bytes must equal id->size(), and the first byte may not be NUL. A multibyte
// character counts as several bytes. The bytes are copied in order into the id.
std::string ParseProgramId(const Parsed& parsed, ProgramId* id) {
  if (!parsed.Has("--program-id")) return {};
  const std::string& text = parsed.Get("--program-id");
  if (text.size() != id->size() || text[0] == '\0') {
    return "--program-id takes exactly four characters, e.g. --program-id VSPR";
  }
  std::copy(text.begin(), text.end(), id->begin());
  return {};
}

// Never returns kExitUsage, so a failed operation is reported in one line without the command's
// help.
int Report(const Status& status, std::ostream& err) {
  if (status.ok()) return kExitOk;
  err << "patchkit: " << status.message() << "\n";
  return kExitFailed;
}

// Program id is checked before manifest version, and only the first bad value is reported. The
// three steps run in order, each only if the one before succeeded, so a bad layout is reported
// before the tree is scanned. The summary line is written only on success.
int RunClient(const Parsed& parsed, std::string* usageError, std::ostream& out, std::ostream& err) {
  ClientOptions options;
  options.version = parsed.Get("--version");
  options.packageCode = parsed.Get("--package-code");
  *usageError = ParseProgramId(parsed, &options.programId);
  if (usageError->empty()) {
    *usageError = ParseChoice(parsed, "--manifest-version", {"2", "3"}, &options.manifestVersion);
  }
  if (!usageError->empty()) return kExitUsage;
  Layout layout;
  ClientTree tree;
  Status status = Layout::Load(parsed.Get("--layout"), &layout);
  if (status.ok()) status = ClientTree::Scan(parsed.Get("--tree"), &tree);
  if (status.ok()) status = BuildClient(tree, layout, options, parsed.Get("--out"));
  if (status.ok()) {
    out << "client " << options.version << " written to " << parsed.Get("--out") << " ("
        << layout.PackagesAt(options.version).size() << " packages, " << tree.files().size()
        << " files)\n";
  }
  return Report(status, err);
}

// --step is required, so after Parse the at() lookup always finds it. Its values stay in
// command-line order, which BuildPatch expects to ascend.
int RunPatch(const Parsed& parsed, std::string* usageError, std::ostream& out, std::ostream& err) {
  PatchOptions options;
  options.installer = parsed.Get("--installer");
  options.baseTree = parsed.Get("--base");
  options.baseVersion = parsed.Get("--base-version");
  options.packageCode = parsed.Get("--package-code");
  for (const std::string& step : parsed.options.at("--step")) {
    // Splits at the first '=', so a directory may contain '=' but a version cannot. An empty
    // version or directory, as in "=dir" or "1.04=", is rejected like a missing '='.
    const size_t equals = step.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == step.size()) {
      *usageError = "--step takes VERSION=DIR, not \"" + step + "\"";
      return kExitUsage;
    }
    options.steps.push_back({step.substr(0, equals), step.substr(equals + 1)});
  }
  // Stays 0, the .lst form, when --form is absent.
  int form = 0;
  *usageError = ParseProgramId(parsed, &options.programId);
  // Each check runs only while no error has been found.
  if (usageError->empty()) *usageError = ParseChoice(parsed, "--kind", {"1", "2"}, &options.kind);
  if (usageError->empty()) {
    *usageError = ParseChoice(parsed, "--list-type", {"1", "2", "3"}, &options.listType);
  }
  if (usageError->empty()) {
    *usageError = ParseChoice(parsed, "--manifest-version", {"2", "3"}, &options.manifestVersion);
  }
  if (usageError->empty() && parsed.Has("--form")) {
    const std::string& text = parsed.Get("--form");
    if (text != "lst" && text != "inf") *usageError = "--form is lst or inf";
    // For text other than lst or inf, usageError is already set, and the function returns before
    // form is used.
    form = text == "inf";
  }
  if (!usageError->empty()) return kExitUsage;
  options.form = form ? ListForm::kInf : ListForm::kLst;

  // Warnings are printed only after a successful build. A failed load or build reports just its
  // Status.
  Status status = Layout::Load(parsed.Get("--layout"), &options.layout);
  PatchReport report;
  if (status.ok()) status = BuildPatch(options, parsed.Get("--out"), &report);
  if (!status.ok()) return Report(status, err);
  for (const std::string& warning : report.warnings)
    err << "patchkit: warning: " << warning << "\n";
  // Prints the chain of versions, e.g. "patch 1.03 -> 1.04 -> 1.05 written to OUT", then one count
  // line per step.
  out << "patch " << options.baseVersion;
  for (const StepSummary& step : report.steps) out << " -> " << step.version;
  out << " written to " << parsed.Get("--out") << "\n";
  for (const StepSummary& step : report.steps) {
    out << "  " << step.version << ": " << step.added << " added, " << step.changed << " changed, "
        << step.removed << " removed, " << step.newPackages << " new packages\n";
  }
  out << "  " << report.storedFiles << " stored files"
      << (report.newManifest ? ", new res.pak" : "") << "\n";
  return kExitOk;
}

// The compare command's positional count means exactly two paths are here. Differences go to out,
// one per line. Exit 1 means the clients differ, the same code a failed comparison gives.
int RunCompare(const Parsed& parsed, std::ostream& out, std::ostream& err) {
  std::vector<std::string> differences;
  Status status = CompareClients(parsed.positionals[0], parsed.positionals[1],
                                 parsed.Get("--package-code"), &differences);
  if (!status.ok()) return Report(status, err);
  for (const std::string& line : differences) out << line << "\n";
  if (differences.empty()) out << "the clients match\n";
  return differences.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int RunPatchkit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  // Gives the same text as the empty-args case, but to out and with exit 0.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kUsage;
    return kExitOk;
  }
  const auto& commands = Commands();
  auto command = std::find_if(commands.begin(), commands.end(),
                              [&](const Command& c) { return args[0] == c.name; });
  if (command == commands.end()) {
    err << "patchkit: unknown command \"" << args[0] << "\"\n\n" << kUsage;
    return kExitUsage;
  }
  // Checked before Parse, so "patchkit patch --help" works without the required options. It also
  // fires when --help or -h is the value of an option.
  if (std::any_of(args.begin() + 1, args.end(),
                  [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    out << command->help;
    return kExitOk;
  }
  Parsed parsed;
  std::string usageError = Parse(*command, args, &parsed);
  // Starts as kExitUsage so that a Parse error falls through to the usage printing below.
  int result = kExitUsage;
  if (usageError.empty()) {
    const std::string name = command->name;
    if (name == "client") {
      result = RunClient(parsed, &usageError, out, err);
    } else if (name == "patch") {
      result = RunPatch(parsed, &usageError, out, err);
    } else if (name == "inspect") {
      result = Report(InspectClient(parsed.positionals[0], parsed.Get("--package-code"), out), err);
    } else if (name == "inspect-patch") {
      result = Report(InspectPatch(parsed.positionals[0], out), err);
    } else {
      result = RunCompare(parsed, out, err);
    }
  }
  // A runner returns kExitUsage only after setting usageError, so the message printed here names
  // the actual problem.
  if (result == kExitUsage)
    err << "patchkit " << command->name << ": " << usageError << "\n\n" << command->help;
  return result;
}

}  // namespace toolkit
