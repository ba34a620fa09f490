/*
 * Splits command-line words into options and operands against a table of option rules, then checks
 * the operand count. Has and Value look up the options already read. Usage problems are thrown as
 * UsageError.
 */
#include "cli/Arguments.h"

#include "cli/Command.h"
#include "cli/TextEscapes.h"

namespace velmoria::cli {

bool Arguments::Has(std::string_view name) const {
    for (const GivenOption& o : options) {
        if (o.name == name) {
            return true;
        }
    }
    return false;
}

// Returns the first value of the first matching option that has values, or null. The pointer is
// valid only while options is unchanged.
const std::string* Arguments::Value(std::string_view name) const {
    for (const GivenOption& o : options) {
        if (o.name == name && !o.values.empty()) {
            return &o.values.front();
        }
    }
    return nullptr;
}

Arguments ReadArguments(const std::vector<std::string>& words, const ArgumentRules& rules) {
    Arguments result;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and every word after "--" are operands.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            result.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            result.help = true;
            // Help returns at once, skipping the operand checks below.
            return result;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& o : rules.options) {
            // There is no break: when several rules match, the last one wins.
            if (word == o.name || (!o.shortName.empty() && word == o.shortName)) {
                rule = &o;
            }
        }
        if (rule == nullptr) {
            throw UsageError("unknown option \"" + VisibleText(word) + "\"");
        }
        // This is checked by the rule's long name, so the short and long forms count as the same
        // option.
        if (!rule->repeatable && result.Has(rule->name)) {
            throw UsageError(word + " given twice");
        }
        // This counts the words left after this one. Values are taken as they stand, even when
        // they begin with a dash.
        if (words.size() - i - 1 < rule->valueCount) {
            throw UsageError(word + " needs " + std::string(rule->valueNames));
        }
        GivenOption given{rule->name, {}};
        for (std::size_t v = 0; v < rule->valueCount; ++v) {
            given.values.push_back(words[++i]);
            if (rule->nonEmpty && given.values.back().empty()) {
                throw UsageError(word + " needs " + std::string(rule->valueNames));
            }
        }
        result.options.push_back(std::move(given));
    }
    const std::size_t n = result.operands.size();
    if (n < rules.minOperands) {
        // Names the first missing operand: with operandNames SAVE and OUT and one operand given,
        // the error is "missing OUT".
        const std::string missing = n < rules.operandNames.size()
                                        ? std::string(rules.operandNames[n])
                                        : std::string("arguments");
        throw UsageError("missing " + missing);
    }
    if (n > rules.maxOperands) {
        throw UsageError("unexpected argument \"" +
                         VisibleText(result.operands[rules.maxOperands]) + "\"");
    }
    return result;
}

} // namespace velmoria::cli
