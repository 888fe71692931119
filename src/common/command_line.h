// common/command_line.h — the command line every ket program reads, in the GNU style people
// know from the tools they already use.
//
// Contract:
//  * ProgramArguments(argc, argv): the arguments after the program's name, in UTF-8. On
//    Windows main's argv is in the ANSI code page, which loses any character outside it
//    (a folder named "日本"), so they are read from the wide command line instead, and the
//    console (if any) is set to show UTF-8 until the program ends, so that messages show
//    such names as they are.
//  * ParseCommandLine(args, options) reads the arguments after the program's name. An
//    option is "--name VALUE" or "--name=VALUE" when it takes a value, "--name" when it does
//    not; options and positional arguments may come in any order; "--" ends the options and
//    "-" alone is a positional argument. "-h" and "--help" set Help, "--version" sets
//    Version; they win over any error, so "prog --bad --help" still shows the help.
//  * The result keeps the positional arguments and the options in the order given. Error
//    is one sentence naming the first bad argument (an unknown option, a value missing or
//    given to an option that takes none); nothing when the arguments are accepted. Nothing
//    is read or written: any list of arguments gives a result.
//  * RunStandardOptions(parsed, program, help) answers what every program answers alike:
//    --help prints `help` to standard output (exit 0), --version prints
//    "PROGRAM (ket) VERSION" (exit 0), an error gives one line on standard error naming it
//    and pointing at --help (exit 2, the status of a bad command line). It returns the exit
//    status in those cases and nothing when the program should go on.
//  * PositionalError(positionals, names, required): the usage error of a wrong number of
//    positional arguments ("missing OUTPUT", "unexpected argument 'x'"), names being what
//    each place holds and the first `required` of them needed; nothing when the count fits.
//  * ReadCommandLine(args, syntax, line) is what every program's main does first: it parses
//    `args` by syntax.Options into `line`, answers the standard options as
//    RunStandardOptions does, then (unless syntax.OwnPositionals says the program counts
//    them itself, because their number depends on a command) checks the positional
//    arguments against syntax.Positionals and syntax.Required as PositionalError does, a
//    wrong count being a usage error. It returns the exit status when the program stops
//    there and nothing when it goes on with `line`. The form with argc and argv reads them
//    with ProgramArguments.
//  * WholeNumber(text): a decimal number, an optional '-' and digits with nothing around
//    them, that fits 64 bits; nothing otherwise. Ranges are the caller's to check.
//  * RunWork(program, work) runs work() and returns its exit status; a memory shortage on
//    the way becomes RuntimeError(program, "out of memory"), since a large picture or
//    buffer is the one failure no program can check for in advance.
//  * UsageError(program, message) prints that same one line for a program's own argument
//    checks and returns 2; RuntimeError(program, message) prints "PROGRAM: message" and
//    returns 1, the status of a failure while working (a file, a device, an encoder).
//  * Quoted(text): the text in single quotes with control characters as \xNN, so that an
//    argument shown in a message keeps it one line whatever was typed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ket {

struct CommandLineOption {
  std::string_view Name;  // with its dashes: "--qscale"
  bool TakesValue = false;
};

struct ParsedCommandLine {
  std::vector<std::string> Positionals;
  std::vector<std::pair<std::string, std::string>> Options;  // name with dashes, value
  bool Help = false;
  bool Version = false;
  std::optional<std::string> Error;

  bool Has(std::string_view name) const;
  // The value of the last occurrence, or nothing.
  std::optional<std::string> Value(std::string_view name) const;
};

std::vector<std::string> ProgramArguments(int argc, char** argv);

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   std::span<const CommandLineOption> options);

std::optional<int> RunStandardOptions(const ParsedCommandLine& parsed, std::string_view program,
                                      std::string_view help);

std::optional<std::string> PositionalError(const std::vector<std::string>& positionals,
                                           std::initializer_list<std::string_view> names,
                                           size_t required);

// What a program's command line holds, for ReadCommandLine.
struct ProgramSyntax {
  std::string_view Program;  // the name its messages start with
  std::string_view Help;
  std::span<const CommandLineOption> Options = {};
  std::vector<std::string_view> Positionals = {};  // what each place holds
  size_t Required = 0;                             // how many of them are needed
  bool OwnPositionals = false;                     // the program checks their count itself
};

std::optional<int> ReadCommandLine(const std::vector<std::string>& args,
                                   const ProgramSyntax& syntax, ParsedCommandLine& line);
std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramSyntax& syntax,
                                   ParsedCommandLine& line);

std::optional<int64_t> WholeNumber(std::string_view text);

int UsageError(std::string_view program, const std::string& message);
int RuntimeError(std::string_view program, const std::string& message);

std::string Quoted(std::string_view text);

template <typename Work>
int RunWork(std::string_view program, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return RuntimeError(program, "out of memory");
  }
}

}  // namespace ket
