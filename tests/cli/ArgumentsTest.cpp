/*
 * Checks ParseArguments against two tables: command lines it must turn into Arguments, and command
 * lines it must refuse with a UsageError. Each test walks one table and traces the row's
 * arguments, so that a failure names its command line. The parser returns a variant, so both tests
 * assert which alternative it holds before they read it.
 */
#include "Arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using korvel::cli::Arguments;
using korvel::cli::Mode;
using korvel::cli::ParseArguments;
using korvel::cli::UsageError;

namespace {

using Args = std::vector<std::string>;

// What a command line must parse to. An empty `target` or `into` means that none was given; for
// help and version rows only `mode` is compared.
struct Accepted {
    Args args;
    Mode mode;
    std::vector<std::string> sources;
    std::string target;
    std::string into;
    int typeCode; // -1: no --type
    bool quiet;
    // Has a default so that rows without --rule can end at `quiet`.
    std::optional<korvel::batch::Rule> rule = std::nullopt;
};

const Accepted kAccepted[] = {
    {{"rivers.shp", "out/rivers2d"}, Mode::Convert, {"rivers.shp"}, "out/rivers2d", "", -1, false},
    {{"--type", "SHPT_ARCM", "a", "b"}, Mode::Convert, {"a"}, "b", "", 23, false},
    {{"a", "--type=SHPT_POINTZ", "b", "-q"}, Mode::Convert, {"a"}, "b", "", 11, true},
    {{"--into", "out", "a.shp", "b.shp", "c.shp"}, Mode::Batch, {"a.shp", "b.shp", "c.shp"}, "", "out", -1, false},
    {{"a.shp", "--quiet", "--into=out", "--type", "SHPT_ARC"}, Mode::Batch, {"a.shp"}, "", "out", 3, true},
    {{"--into", "out", "--rule", "2d", "a.shp"},
     Mode::Batch,
     {"a.shp"},
     "",
     "out",
     -1,
     false,
     korvel::batch::Rule::Plain},
    {{"--rule=first", "a.shp", "--into=out"},
     Mode::Batch,
     {"a.shp"},
     "",
     "out",
     -1,
     false,
     korvel::batch::Rule::FirstOfKind},
    {{"--into", "out", "--rule", "m", "a.shp"},
     Mode::Batch,
     {"a.shp"},
     "",
     "out",
     -1,
     false,
     korvel::batch::Rule::WithM},
    {{"--list", "lakes.shp"}, Mode::List, {"lakes.shp"}, "", "", -1, false},
    // File names that look like options.
    {{"--", "-odd.shp", "--type"}, Mode::Convert, {"-odd.shp"}, "--type", "", -1, false},
    {{"-", "b"}, Mode::Convert, {"-"}, "b", "", -1, false},
    {{"--help"}, Mode::Help, {}, "", "", -1, false},
    {{"a", "b", "c", "-h"}, Mode::Help, {}, "", "", -1, false},
    {{"a.shp", "--version", "b"}, Mode::Version, {}, "", "", -1, false},
    {{"--version", "--help"}, Mode::Help, {}, "", "", -1, false},
};

struct Refused {
    Args args;
    std::string named; // what the message must mention
};

// Type and rule names are case-sensitive, so "shpt_arc" and "2D" are refused. An option given
// twice is refused even when both values agree, as with the two SHPT_ARC.
const Refused kRefused[] = {
    {{}, "入力ファイル"},
    {{"a.shp"}, "出力ファイル"},
    {{"a.shp", "b.shp", "c"}, "--into"},
    {{"--frobnicate", "a", "b"}, "--frobnicate"},
    {{"--type", "shpt_arc", "a", "b"}, "shpt_arc"},
    {{"--type", "SHPT_NOPE", "a", "b"}, "SHPT_NOPE"},
    {{"a", "b", "--type"}, "--type"},
    {{"--type", "SHPT_ARC", "--type=SHPT_ARC", "a", "b"}, "--type"},
    {{"--into=", "a"}, "--into"},
    {{"--into", "out"}, "入力ファイル"},
    {{"--into", "out", "--into", "other", "a"}, "--into"},
    {{"--list"}, "--list"},
    {{"--list", "a.shp", "b.shp"}, "--list"},
    {{"--list", "--type", "SHPT_ARC", "a.shp"}, "--list"},
    {{"--list", "--into", "out", "a.shp"}, "--list"},
    {{"--into", "out", "--rule", "plain", "a.shp"}, "plain"},
    {{"--into", "out", "--rule", "2D", "a.shp"}, "2D"},
    {{"--into", "out", "--rule"}, "--rule"},
    {{"--into", "out", "--rule", "z", "--rule", "m", "a.shp"}, "--rule"},
    {{"--into", "out", "--rule", "z", "--type", "SHPT_ARC", "a.shp"}, "--type"},
    {{"--rule", "z", "a.shp", "b"}, "--into"},
    {{"--list", "--rule", "z", "a.shp"}, "--list"},
};

// The brackets show where each argument begins and ends: {"--into=", "a"} becomes "[--into=] [a]
// ", and an empty argument would still show as "[]".
std::string Joined(const Args& args) {
    std::string text;
    for (const std::string& a : args)
        text += "[" + a + "] ";
    return text;
}

} // namespace

TEST(ArgumentsTest, AcceptedCommandLines) {
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = ParseArguments(c.args);
        // An assertion, since std::get would throw on the wrong alternative; it ends the test at
        // this row, while the expectations below let the remaining rows run. The message is read
        // only on failure, when the variant holds a UsageError.
        ASSERT_TRUE(std::holds_alternative<Arguments>(parsed)) << std::get<UsageError>(parsed).message;
        const Arguments& a = std::get<Arguments>(parsed);
        EXPECT_EQ(a.mode, c.mode);
        if (c.mode == Mode::Help || c.mode == Mode::Version)
            continue;
        EXPECT_EQ(a.sources, c.sources);
        EXPECT_EQ(a.target, c.target);
        EXPECT_EQ(a.into, c.into);
        EXPECT_EQ(a.typeCode.value_or(-1), c.typeCode);
        // The type's name and code must be set together or not at all.
        EXPECT_EQ(a.typeName.has_value(), c.typeCode >= 0);
        EXPECT_EQ(a.quiet, c.quiet);
        EXPECT_EQ(a.rule, c.rule);
    }
}

TEST(ArgumentsTest, RefusedCommandLinesSayWhy) {
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(Joined(c.args));
        const auto parsed = ParseArguments(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        // Looks for a fragment only, so the message can be reworded as long as it still names the
        // culprit.
        EXPECT_NE(std::get<UsageError>(parsed).message.find(c.named), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}
