// diff parses only the stretch where two saves' bytes differ; its report
// must be the one a parse of every entry gives. Each case is compared with
// the whole parse, in text and in JSON: differences at the very start and
// end, lines ended by CR alone, a NUL, a last line without a break, tables
// around the difference, entries added, removed and moved.

#include "cli/SaveDiff.h"

#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using velmoria::EntryAccess;
using velmoria::OpenResult;
using velmoria::SaveDocument;
using velmoria::cli::DiffScope;
using velmoria::cli::WriteSaveDiff;
using namespace velmoria::testing;

namespace {

std::string Save(const std::vector<std::string>& entries, std::string_view lineBreak = "\r\n",
                 const std::string& level = "CABH") {
    return SaveBytes(Join(Header("Slot 1 - 3:25", level), entries), lineBreak);
}

struct Report {
    bool differ = false;
    std::string text;
    bool operator==(const Report&) const = default;
};

Report Diff(const std::string& a, const std::string& b, bool json, DiffScope scope) {
    SaveDocument docA;
    SaveDocument docB;
    EXPECT_EQ(docA.OpenBytes(a, EntryAccess::Lines), OpenResult::Accepted);
    EXPECT_EQ(docB.OpenBytes(b, EntryAccess::Lines), OpenResult::Accepted);
    std::ostringstream out;
    Report r;
    r.differ = WriteSaveDiff(docA, docB, json, out, scope);
    r.text = out.str();
    return r;
}

void ExpectSameReport(const std::string& a, const std::string& b, const std::string& label) {
    for (const bool json : {false, true}) {
        const Report whole = Diff(a, b, json, DiffScope::Whole);
        const Report region = Diff(a, b, json, DiffScope::Region);
        EXPECT_EQ(region, whole) << label << (json ? " (JSON)" : "") << "\nwhole:\n"
                                 << whole.text << "\nregion:\n"
                                 << region.text;
    }
}

std::vector<std::string> Numbered(int from, int to, const std::string& table = "") {
    std::vector<std::string> lines;
    if (!table.empty()) {
        lines.push_back("Table|" + table);
    }
    for (int i = from; i < to; ++i) {
        lines.push_back("v" + std::to_string(i) + "|" + std::to_string(i * 7 % 10));
    }
    return lines;
}

std::vector<std::string> Cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

struct Case {
    const char* label;
    std::string a;
    std::string b;
    bool differ;
};

TEST(SaveDiffRegion, ReportsWhatTheWholeParseReports) {
    const auto body =
        Cat({Numbered(0, 30, "first"), Numbered(30, 60, "second"), Numbered(60, 90, "third")});
    auto changed = [&](std::size_t i, const std::string& line) {
        auto lines = body;
        lines[i] = line;
        return lines;
    };
    auto without = [&](std::size_t i) {
        auto lines = body;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        return lines;
    };
    auto with = [&](std::size_t i, const std::string& line) {
        auto lines = body;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), line);
        return lines;
    };
    auto swapped = [&](std::size_t i, std::size_t j) {
        auto lines = body;
        std::swap(lines[i], lines[j]);
        return lines;
    };
    const std::string plain = Save(body);
    std::string noFinalBreak = plain;
    noFinalBreak.resize(noFinalBreak.size() - 2);
    std::string noFinalBreakChanged = Save(changed(body.size() - 1, "v89|changed"));
    noFinalBreakChanged.resize(noFinalBreakChanged.size() - 2);
    std::string nulInside = plain;
    nulInside.insert(plain.find("v45|"), 1, '\0');
    std::string nulAtEnd = plain + std::string(1, '\0') + "v1|junk\r\n";
    const std::vector<Case> cases = {
        {"the same bytes", plain, plain, false},
        {"the first entry changed", plain, Save(changed(0, "Table|renamed")), true},
        {"the first value changed", plain, Save(changed(1, "v0|x")), true},
        {"the last value changed", plain, Save(changed(body.size() - 1, "v89|x")), true},
        {"a value in the middle", plain, Save(changed(45, "v44|changed")), true},
        {"a table renamed before shared children", plain, Save(changed(31, "Table|other")), true},
        {"an entry added at the start", plain, Save(with(0, "v1|1")), true},
        {"an entry added at the end", plain, Save(with(body.size(), "v1|1")), true},
        {"an entry removed in the middle", plain, Save(without(50)), true},
        {"an entry added whose table comes again later",
         Save(Cat({Numbered(0, 3, "t"), Numbered(3, 6, "u"), Numbered(0, 3, "t")})),
         Save(Cat({Numbered(0, 3, "t"), {"v2|2"}, Numbered(3, 6, "u"), Numbered(0, 3, "t")})),
         true},
        {"two entries swapped", plain, Save(swapped(40, 41)), true},
        {"entries swapped across a table", plain, Save(swapped(29, 32)), true},
        {"a line moved far", plain, Save(swapped(2, 88)), true},
        {"CR alone ends the lines", Save(body, "\r"), Save(changed(45, "v44|x"), "\r"), true},
        {"CR LF against LF, same entries", plain, Save(body, "\n"), false},
        {"CR against CR LF from one line on", Save(body, "\r"),
         Save(body, "\r").replace(Save(body, "\r").find("v50|"), 0, "\n"), false},
        {"a difference that cuts a CR LF", Save({"Table|t", "x|1", "y|2"}),
         Save({"Table|t", "x|1"}, "\r\n").replace(Save({"Table|t", "x|1"}).size() - 1, 1, "z"),
         true},
        {"the last line has no break", noFinalBreak, noFinalBreakChanged, true},
        {"no break at the end of one only", plain, noFinalBreak, false},
        {"a NUL inside the entries", plain, nulInside, true},
        {"a NUL after the entries", plain, nulAtEnd, false},
        {"no table at all", Save(Numbered(0, 50)),
         Save(Numbered(0, 50)).replace(Save(Numbered(0, 50)).find("v25|"), 4, "v25|9"), true},
        {"the level changed", plain, Save(body, "\r\n", "BVWC"), true},
        {"no entries against some", Save({}), plain, true},
    };
    for (const Case& c : cases) {
        ExpectSameReport(c.a, c.b, c.label);
        ExpectSameReport(c.b, c.a, std::string(c.label) + ", the other way");
        EXPECT_EQ(Diff(c.a, c.b, false, DiffScope::Region).differ, c.differ) << c.label;
    }
}

// Saves made by random edits of one another, with every kind of line
// break, tables, bare table markers, valueless and empty lines.
TEST(SaveDiffRegion, RandomEditsReportAsTheWholeParse) {
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto line = [&] {
        switch (pick(8)) {
        case 0:
            return "Table|t" + std::to_string(pick(4));
        case 1:
            return std::string("Table");
        case 2:
            return "plain" + std::to_string(pick(10));
        case 3:
            return std::string("env|x");
        case 4:
            return std::string();
        default:
            return "v" + std::to_string(pick(20)) + "|" + std::to_string(pick(50));
        }
    };
    const char* breaks[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> a;
        for (int i = pick(60); i > 0; --i) {
            a.push_back(line());
        }
        std::vector<std::string> b = a;
        for (int edits = 1 + pick(3); edits > 0; --edits) {
            const std::size_t at =
                b.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(b.size())));
            const auto where = b.begin() + static_cast<std::ptrdiff_t>(at);
            switch (b.empty() ? 0 : pick(4)) {
            case 0:
                b.insert(where, line());
                break;
            case 1:
                b.erase(where);
                break;
            case 2:
                *where += "9";
                break;
            default:
                std::swap(*where, b[static_cast<std::size_t>(pick(static_cast<int>(b.size())))]);
            }
        }
        const std::string breakA = breaks[pick(3)];
        const std::string breakB = pick(4) == 0 ? breaks[pick(3)] : breakA;
        ExpectSameReport(Save(a, breakA), Save(b, breakB), "round " + std::to_string(round));
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace
