// The command line every program reads: GNU-style options in either spelling and any
// place, and the one-line answers to help, version and bad arguments.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/version.h"

namespace ket {
namespace {

// The flag beside each name says whether the option takes a value: --out needs one, --quiet
// refuses one. The parsing and status tests below share this table, so changing an entry changes
// their expected errors.
constexpr CommandLineOption kOptions[] = {{"--out", true}, {"--quiet", false}};

TEST(CommandLine, ReadsEverySpellingAndPlace) {
  struct Case {
    std::vector<std::string> args;
    // What is left once options and their values are taken out, in the order given. A lone "-" and
    // an empty argument count here too.
    std::vector<std::string> positionals;
    // Name and value in the order given. An option without a value is stored with "", so --out= is
    // told from --quiet only by its name.
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    bool version = false;
    std::optional<std::string> error;  // nothing when accepted
  };
  // An option with a value splits at its first '=' only: --out=a=b gives "a=b". An empty value
  // after '=' is accepted, while --out as the last argument is an error. A bare -- is dropped and
  // makes everything after it positional, even -h. The escape byte in a bad name comes back as the
  // four characters \x1B, so the message can't send control codes to a terminal.
  const std::vector<Case> cases = {
      {{}, {}, {}, false, false, std::nullopt},
      {{"in", "--out", "x.png"}, {"in"}, {{"--out", "x.png"}}, false, false, std::nullopt},
      {{"--out=x.png", "in"}, {"in"}, {{"--out", "x.png"}}, false, false, std::nullopt},
      {{"--out=a=b"}, {}, {{"--out", "a=b"}}, false, false, std::nullopt},
      {{"--out="}, {}, {{"--out", ""}}, false, false, std::nullopt},
      // A value may start with dashes.
      {{"--out", "--quiet"}, {}, {{"--out", "--quiet"}}, false, false, std::nullopt},
      {{"a", "--quiet", "b", "--out", "o", "c"},
       {"a", "b", "c"},
       {{"--quiet", ""}, {"--out", "o"}},
       false,
       false,
       std::nullopt},
      {{"--", "--quiet", "-h"}, {"--quiet", "-h"}, {}, false, false, std::nullopt},
      {{"-", ""}, {"-", ""}, {}, false, false, std::nullopt},
      {{"-h"}, {}, {}, true, false, std::nullopt},
      {{"x", "--help"}, {"x"}, {}, true, false, std::nullopt},
      {{"--version"}, {}, {}, false, true, std::nullopt},
      {{"--bogus"}, {}, {}, false, false, "unknown option '--bogus'"},
      {{"-x"}, {}, {}, false, false, "unknown option '-x'"},
      {{"--bogus=1"}, {}, {}, false, false, "unknown option '--bogus'"},
      {{"--out"}, {}, {}, false, false, "option '--out' needs a value"},
      {{"--quiet=yes"}, {}, {}, false, false, "option '--quiet' takes no value"},
      {{"--a\x1b[2J"}, {}, {}, false, false, "unknown option '--a\\x1B[2J'"},
      // The first error is the one shown; help still wins over it.
      {{"--x", "--y", "--help"}, {}, {}, true, false, "unknown option '--x'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const ParsedCommandLine parsed = ParseCommandLine(c.args, kOptions);
    EXPECT_EQ(parsed.Positionals, c.positionals);
    EXPECT_EQ(parsed.Options, c.options);
    EXPECT_EQ(parsed.Help, c.help);
    EXPECT_EQ(parsed.Version, c.version);
    EXPECT_EQ(parsed.Error, c.error);
  }
}

TEST(CommandLine, TheLastValueOfARepeatedOptionCounts) {
  const ParsedCommandLine parsed = ParseCommandLine({"--out", "a", "--out=b", "--quiet"}, kOptions);
  EXPECT_EQ(parsed.Value("--out"), "b");
  EXPECT_TRUE(parsed.Has("--quiet"));
  // Asking for a name that was not given yields nothing, even though --quiet, which was given, is
  // a prefix of it.
  EXPECT_FALSE(parsed.Value("--quiet-not").has_value());
  EXPECT_FALSE(ParseCommandLine({}, kOptions).Has("--out"));
}

TEST(CommandLine, PositionalCountsAreNamed) {
  struct Case {
    std::vector<std::string> positionals;
    size_t required;
    // With two names, the first one lacking an argument is reported: one argument given means
    // OUTPUT is missing. The number of names is also the upper limit, so "z" as a third is
    // unexpected. With 0 required, one argument or none passes.
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {{}, 2, "missing SEED"},       {{"1"}, 2, "missing OUTPUT"},
      {{"1", "o"}, 2, std::nullopt}, {{"1", "o", "z"}, 2, "unexpected argument 'z'"},
      {{}, 0, std::nullopt},         {{"1"}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PositionalError(c.positionals, {"SEED", "OUTPUT"}, c.required), c.error);
  }
}

TEST(CommandLine, StandardAnswersAndTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    // Nothing means the program should carry on; 0 follows help or version on stdout, 2 a bad
    // argument reported on stderr.
    std::optional<int> status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"in"}, std::nullopt, "", ""},
      {{"--help", "--bogus"}, 0, "usage: prog IN\n", ""},
      {{"--version"}, 0, "prog (ket) " + std::string(KetVersion()) + "\n", ""},
      {{"--bogus"}, 2, "", "prog: unknown option '--bogus'. Try 'prog --help'.\n"},
      {{"--out"}, 2, "", "prog: option '--out' needs a value. Try 'prog --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::optional<int> status =
        RunStandardOptions(ParseCommandLine(c.args, kOptions), "prog", "usage: prog IN\n");
    // Both captures end before the first check on stdout's text, because googletest prints its
    // failures to stdout and they would otherwise be swallowed.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(status, c.status);
  }
  ::testing::internal::CaptureStderr();
  // A failure at run time gives 1 and the bare message; a usage mistake gives 2 and adds the hint
  // about --help. Both lines land in one capture, so their order is checked too.
  EXPECT_EQ(RuntimeError("prog", "cannot read 'x': No such file or directory"), 1);
  EXPECT_EQ(UsageError("prog", "missing OUTPUT"), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "prog: cannot read 'x': No such file or directory\n"
            "prog: missing OUTPUT. Try 'prog --help'.\n");
}

// The preamble of every main: the standard answers first, then the positional count, which
// a program that counts its own positionals skips.
TEST(CommandLine, ReadCommandLineAnswersThenCountsPositionals) {
  struct Case {
    std::vector<std::string> args;
    // When true, neither too few nor too many positionals is an error: three pass here although
    // two are named, and so do none although two are required.
    bool ownPositionals;
    std::optional<int> status;
    std::string out;
    std::string err;
  };
  const std::string tryHelp = ". Try 'prog --help'.\n";
  const std::vector<Case> cases = {
      {{"1", "o", "--out", "f"}, false, std::nullopt, "", ""},
      {{"1", "--quiet"}, false, 2, "", "prog: missing OUTPUT" + tryHelp},
      {{"1", "o", "z"}, false, 2, "", "prog: unexpected argument 'z'" + tryHelp},
      {{"1", "o", "z"}, true, std::nullopt, "", ""},
      {{}, true, std::nullopt, "", ""},
      {{"--help"}, false, 0, "usage: prog SEED OUTPUT\n", ""},
      {{"--version", "1"}, false, 0, "prog (ket) " + std::string(KetVersion()) + "\n", ""},
      // A bad option is named before a missing argument.
      {{"--bogus"}, false, 2, "", "prog: unknown option '--bogus'" + tryHelp},
  };
  for (const Case& c : cases) {
    // Prints the whole list instead of its first element, since one case has no arguments and
    // front() on an empty vector is undefined.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ParsedCommandLine line;
    const std::optional<int> status = ReadCommandLine(c.args,
                                                      {.Program = "prog",
                                                       .Help = "usage: prog SEED OUTPUT\n",
                                                       .Options = kOptions,
                                                       .Positionals = {"SEED", "OUTPUT"},
                                                       .Required = 2,
                                                       .OwnPositionals = c.ownPositionals},
                                                      line);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(status, c.status);
    // The parsed line is compared only when the program would go on to use it; after an answer or
    // an error just the status and the output count.
    if (!status) {
      EXPECT_EQ(line.Positionals, ParseCommandLine(c.args, kOptions).Positionals);
    }
  }
}

// The whole text must be the number: a minus sign is allowed, but a plus, a leading space, a unit
// or a hex prefix gives nothing. 9223372036854775807 is the largest 64-bit value, and one more is
// refused rather than wrapped.
TEST(CommandLine, WholeNumbersAreDecimalWithNothingAround) {
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"0", 0},
      {"86400000", 86'400'000},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"12ms", std::nullopt},
      {" 1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(WholeNumber(text), expected) << text;
}

// The work's own result passes through as the exit status, here 3; std::bad_alloc is caught and
// becomes status 1 with a message.
TEST(CommandLine, RunWorkTurnsAMemoryShortageIntoOneLine) {
  EXPECT_EQ(RunWork("prog", [] { return 3; }), 3);
  ::testing::internal::CaptureStderr();
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void.
  EXPECT_EQ(RunWork("prog", []() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog: out of memory\n");
}

}  // namespace
}  // namespace ket
