// The command line of every program. See command_line.h for the contract.
#include "common/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/version.h"

#if defined(_WIN32)
// NOMINMAX keeps windows.h from defining min and max as macros, which would rewrite those names in
// any code after it.
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

namespace ket {

#if defined(_WIN32)
namespace {

// The console's code page before ProgramArguments set UTF-8: the console outlives the
// program (a cmd.exe window), so it gets its own back at exit.
UINT ConsolePageBefore = 0;

// std::atexit takes a function without arguments, so the page to restore travels through
// ConsolePageBefore.
void RestoreConsolePage() {
  SetConsoleOutputCP(ConsolePageBefore);
}

}  // namespace
#endif

std::vector<std::string> ProgramArguments(int argc, char** argv) {
#if defined(_WIN32)
  const UINT before = GetConsoleOutputCP();  // 0 without a console
  // The old page is recorded, and the restore registered, only once the switch has succeeded. A
  // nonzero ConsolePageBefore means that was already done, so a second call cannot overwrite the
  // saved page.
  if (before != 0 && before != CP_UTF8 && ConsolePageBefore == 0 && SetConsoleOutputCP(CP_UTF8)) {
    ConsolePageBefore = before;
    std::atexit(RestoreConsolePage);
  }
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
      // With length -1 the size includes the terminating zero: two characters of three UTF-8 bytes
      // each give 7.
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      // A failed conversion reports 0. One byte is kept even then, so the resize below cannot go
      // under zero and the argument stays in its place as an empty string.
      std::string text(static_cast<size_t>(size > 0 ? size : 1), '\0');
      if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
      text.resize(text.size() - 1);  // the terminating zero
      args.push_back(std::move(text));
    }
    LocalFree(wide);
    return args;
  }
#endif
  // Also reached on Windows when the wide command line could not be split. With argc 0 there is no
  // program name to skip, and the range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool ParsedCommandLine::Has(std::string_view name) const {
  return std::any_of(Options.begin(), Options.end(),
                     [name](const auto& option) { return option.first == name; });
}

std::optional<std::string> ParsedCommandLine::Value(std::string_view name) const {
  // Searched from the back, so "--q 1 --q 2" gives 2.
  for (auto it = Options.rbegin(); it != Options.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   std::span<const CommandLineOption> options) {
  ParsedCommandLine parsed;
  // Keeps the first message only. Parsing goes on after a failure, so a later --help is still
  // seen.
  auto fail = [&parsed](std::string message) {
    if (!parsed.Error) parsed.Error = std::move(message);
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The empty test must precede arg[0] != '-'. Once "--" has been met, even "--help" lands here
    // as a positional.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.Positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      parsed.Help = true;
      continue;
    }
    if (arg == "--version") {
      parsed.Version = true;
      continue;
    }
    // Only a double-dash argument is split, at its first '=': "--out=a=b" gives "--out" and "a=b",
    // while "-o=x" is looked up whole. Without a split, npos makes substr take the entire
    // argument.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const auto option =
        std::find_if(options.begin(), options.end(),
                     [&name](const CommandLineOption& o) { return o.Name == name; });
    if (option == options.end()) {
      fail("unknown option " + Quoted(name));
      continue;
    }
    if (!option->TakesValue) {
      if (equals != std::string::npos) {
        fail("option " + Quoted(name) + " takes no value");
      } else {
        // Stored with an empty value, so Value() returns an empty string for a flag that was given
        // and nothing for one that was not.
        parsed.Options.emplace_back(name, std::string());
      }
    } else if (equals != std::string::npos) {
      parsed.Options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: in "--out --help", "--help" becomes the
      // value. The increment keeps the loop from reading it again.
      parsed.Options.emplace_back(name, args[++i]);
    } else {
      fail("option " + Quoted(name) + " needs a value");
    }
  }
  return parsed;
}

std::optional<int> RunStandardOptions(const ParsedCommandLine& parsed, std::string_view program,
                                      std::string_view help) {
  if (parsed.Help) {
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (parsed.Version) {
    std::printf("%.*s (ket) %.*s\n", static_cast<int>(program.size()), program.data(),
                static_cast<int>(KetVersion().size()), KetVersion().data());
    return 0;
  }
  if (parsed.Error) return UsageError(program, *parsed.Error);
  return std::nullopt;
}

namespace {

// required must not exceed names.size(), or the index below runs past the names. With INPUT and
// OUTPUT both required and one argument given, names[1] yields "missing OUTPUT".
std::optional<std::string> CountError(const std::vector<std::string>& positionals,
                                      std::span<const std::string_view> names, size_t required) {
  if (positionals.size() < required) {
    return "missing " + std::string(names[positionals.size()]);
  }
  if (positionals.size() > names.size()) {
    return "unexpected argument " + Quoted(positionals[names.size()]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PositionalError(const std::vector<std::string>& positionals,
                                           std::initializer_list<std::string_view> names,
                                           size_t required) {
  return CountError(positionals, {names.begin(), names.size()}, required);
}

std::optional<int> ReadCommandLine(const std::vector<std::string>& args,
                                   const ProgramSyntax& syntax, ParsedCommandLine& line) {
  // line is replaced before any check, so it holds the new parse even when a status is returned.
  line = ParseCommandLine(args, syntax.Options);
  if (const auto status = RunStandardOptions(line, syntax.Program, syntax.Help)) return status;
  if (syntax.OwnPositionals) return std::nullopt;
  if (const auto error = CountError(line.Positionals, syntax.Positionals, syntax.Required)) {
    return UsageError(syntax.Program, *error);
  }
  return std::nullopt;
}

std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramSyntax& syntax,
                                   ParsedCommandLine& line) {
  return ReadCommandLine(ProgramArguments(argc, argv), syntax, line);
}

std::optional<int64_t> WholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" is caught by the end test;
  // empty text and overflow set error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int UsageError(std::string_view program, const std::string& message) {
  const std::string name(program);
  std::fprintf(stderr, "%s: %s. Try '%s --help'.\n", name.c_str(), message.c_str(), name.c_str());
  return 2;
}

int RuntimeError(std::string_view program, const std::string& message) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               message.c_str());
  return 1;
}

std::string Quoted(std::string_view text) {
  std::string shown = "'";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the test below 0x20
    // and be escaped. A newline becomes \x0A.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown + "'";
}

}  // namespace ket
