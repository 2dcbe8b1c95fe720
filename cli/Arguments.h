#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/BatchPlan.h"

namespace korvel::cli {

// What the command line asks for.
enum class Mode {
    Convert, // SOURCE TARGET
    Batch,   // --into FOLDER SOURCE...
    List,    // --list SOURCE
    Help,    // --help
    Version, // --version
};

struct Arguments {
    Mode mode = Mode::Convert;
    // The type to write, by name and code; nothing: what inspection settles.
    std::optional<std::string> typeName;
    std::optional<std::int32_t> typeCode;
    std::string into;                 // Batch: the folder written into
    std::optional<batch::Rule> rule;  // Batch: each set's target by a rule
    std::vector<std::string> sources; // one for Convert and List
    std::string target;               // Convert only
    bool quiet = false;
};

struct UsageError {
    std::string message;
};

// Parses the arguments after the program name. Options may come anywhere before
// "--"; "--type", "--into" and "--rule" take their value as the next argument or after "=".
std::variant<Arguments, UsageError> ParseArguments(const std::vector<std::string>& args);

// The short usage shown after a usage error, and the full --help text.
extern const char* const kUsageText;
extern const char* const kHelpText;

} // namespace korvel::cli
