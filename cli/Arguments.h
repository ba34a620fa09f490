#pragma once
// One reader for the words of every command: options where an option can
// stand, operands anywhere, "--" ends the options, and "-" is an operand.
// An option's values are taken as they are, so "--set rank -h" sets rank to
// "-h"; -h and --help ask for help only where an option could stand.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::cli {

struct OptionRule {
    std::string_view name;       // "--set"
    std::string_view shortName;  // "-o", or empty
    std::size_t valueCount = 0;  // words taken after the option
    std::string_view valueNames; // for "--set needs NAME and VALUE"
    bool repeatable = false;
    bool nonEmpty = false; // an empty value is a usage error
};

struct GivenOption {
    std::string_view name; // the option's long name, whichever spelling was used
    std::vector<std::string> values;
};

struct Arguments {
    bool help = false;
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The value of a single-value option given once, or nullptr.
    const std::string* Value(std::string_view name) const;
};

struct ArgumentRules {
    const std::vector<OptionRule>& options;
    std::size_t minOperands;
    std::size_t maxOperands;
    const std::vector<std::string_view>& operandNames;
};

// Throws a usage CommandFailure for an unknown option, a missing value, an
// option given twice that may not be, or too few or too many operands. With
// help asked for, the rest is not checked.
Arguments ReadArguments(const std::vector<std::string>& words, const ArgumentRules& rules);

} // namespace velmoria::cli
