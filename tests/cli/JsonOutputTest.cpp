// The tool's JSON read back: show --json must hold exactly the entries the
// plain show lists, on the fixture saves and the bad-input corpus, with the
// bytes of every name and value recoverable; get --json and diff --json
// agree with their plain forms.

#include "tests/cli/ToolRunner.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using namespace velmoria::testing;

namespace {

// Windows-1252 at 0x80 to 0x9f; the undefined five stand for themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20ac, 0x81,   0x201a, 0x192,  0x201e, 0x2026, 0x2020, 0x2021, 0x2c6,  0x2030, 0x160,
    0x2039, 0x152,  0x8d,   0x17d,  0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x2dc,  0x2122, 0x161,  0x203a, 0x153,  0x9d,   0x17e,  0x178,
};

// Bytes 0x80 to 0x9f index kHigh at b - 0x80, so 0x85 reads kHigh[5]. Every other byte is its own
// code point: 0x41 gives U+0041 and 0xe9 gives U+00E9.
char32_t Cp1252(unsigned char b) {
    return b >= 0x80 && b < 0xa0 ? kHigh[b - 0x80] : b;
}

// True when text, read character by character, stands for bytes: each
// character is the Windows-1252 character of one byte.
bool Denotes(const QString& text, const std::string& bytes) {
    // The text is compared as code points, not UTF-16 units, so each character must pair with
    // exactly one byte. A length mismatch, such as "ab" against the bytes "abc", fails here before
    // any character is looked at.
    const std::u32string chars = text.toStdU32String();
    if (chars.size() != bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast to unsigned char keeps bytes of 0x80 and above from turning negative where char
        // is signed. A negative byte would miss the kHigh range and compare wrongly.
        if (Cp1252(static_cast<unsigned char>(bytes[i])) != chars[i]) {
            return false;
        }
    }
    return true;
}

// The bytes a JSON string stands for, by this test's own table; a
// character that no byte stands for fails the test.
std::string BytesOf(const nlohmann::json& text) {
    std::string bytes;
    // nlohmann hands back the string as UTF-8. It goes through QString only to split it into code
    // points, each of which must then be mapped back to one byte.
    const QString chars = QString::fromStdString(text.get<std::string>());
    for (const char32_t c : chars.toStdU32String()) {
        int found = -1;
        // The search tries bytes 0 to 255 and stops at the first one whose Cp1252 character is c.
        // A miss sets found back to -1, so after the loop found holds either the matching byte or
        // -1.
        for (int b = 0; b < 256 && found < 0; ++b) {
            found = Cp1252(static_cast<unsigned char>(b)) == c ? b : -1;
        }
        EXPECT_GE(found, 0) << "U+" << std::hex << static_cast<unsigned>(c)
                            << " stands for no byte";
        bytes += static_cast<char>(found);
    }
    return bytes;
}

// Reads one name or value of show's plain listing from line at pos.
std::string ReadListed(const std::string& line, std::size_t& pos, bool isName) {
    // Reads the quoted form when pos is on a double quote, and otherwise the bare form. Quoted
    // text takes \xHH as one byte, \t, \n and \r as those controls, and any other escaped
    // character as itself, such as \" or \\. For the line "a\x80b" = 3 read from pos 0, the text
    // is a, byte 0x80, b, and pos ends at 8, on the " = ".
    std::string text;
    if (pos < line.size() && line[pos] == '"') {
        for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
            if (line[pos] != '\\') {
                text += line[pos];
                continue;
            }
            // ++pos steps onto the escape letter, and the loop's own increment steps past it. For
            // \x, the two hex digits follow the x, and pos += 2 leaves pos on the second digit.
            const char e = line[++pos];
            if (e == 'x') {
                text += static_cast<char>(std::stoi(line.substr(pos + 1, 2), nullptr, 16));
                pos += 2;
            } else {
                text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
            }
        }
        // Skips the closing quote so the caller finds " = " right at pos.
        ++pos;
        return text;
    }
    // A bare name runs up to the first " = ", or to the line's end if there is none. A bare value
    // always runs to the line's end, so a value may itself hold " = ".
    const std::size_t end = isName ? line.find(" = ", pos) : std::string::npos;
    text = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos += text.size();
    return text;
}

// One line of show's plain listing. child marks a line indented by two spaces, that is, an entry
// inside a table. value stays empty when the line has no " = ".
struct Listed {
    bool child = false;
    std::string name;
    std::string value;
};

std::vector<Listed> PlainEntries(const std::string& out) {
    std::vector<Listed> entries;
    std::istringstream lines(out);
    std::string line;
    // The loop has no body. It throws away at most the first two lines of show's output, which lie
    // ahead of the entries, and stops early if the output is shorter.
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        Listed e;
        std::size_t pos = 0;
        // rfind with a start of 0 serves as a starts-with test for the two-space indent.
        if (line.rfind("  ", 0) == 0) {
            e.child = true;
            pos = 2;
        }
        e.name = ReadListed(line, pos, true);
        // An entry shows a value only when " = " follows right after the name that was read.
        // Otherwise value stays empty.
        if (line.compare(pos, 3, " = ") == 0) {
            pos += 3;
            e.value = ReadListed(line, pos, false);
        }
        entries.push_back(e);
    }
    return entries;
}

// Runs show plain and show --json on the same file and checks that the JSON's entries match the
// listed lines one by one, in the same order. Names and values must denote the listed bytes. Each
// entry's table is the last top-level name seen, or null for a top-level entry. The kind and line
// fields must also agree.
void ExpectJsonMatchesPlain(const std::string& file) {
    SCOPED_TRACE(file);
    const ToolRun plain = RunToolBytes({"show", file});
    const ToolRun json = RunToolBytes({"show", "--json", file});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject all = doc.object();
    // The JSON keeps five header lines and a level object that has a code, whatever the file.
    EXPECT_EQ(all["headerLines"].toArray().size(), 5);
    EXPECT_TRUE(all["level"].toObject().contains("code"));

    const std::vector<Listed> listed = PlainEntries(plain.out);
    const QJsonArray entries = all["entries"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(entries.size()), listed.size());
    std::string table;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject e = entries[i].toObject();
        const Listed& l = listed[static_cast<std::size_t>(i)];
        EXPECT_TRUE(Denotes(e["name"].toString(), l.name)) << l.name;
        EXPECT_TRUE(Denotes(e["value"].toString(), l.value)) << l.value;
        EXPECT_EQ(e["line"].toInteger(), i + 8);
        EXPECT_EQ(e["table"].isNull(), !l.child);
        if (!l.child) {
            table = l.name;
        } else {
            EXPECT_TRUE(Denotes(e["table"].toString(), table));
        }
        const QString kind = e["kind"].toString();
        EXPECT_TRUE(kind == "table" || kind == "valued" || kind == "plain") << kind.toStdString();
        // An entry is "valued" exactly when the listing shows a non-empty value, or when it is a
        // child that is not a table. A child with an empty value still counts as valued, while a
        // top-level entry without a listed value must be "table" or "plain".
        EXPECT_EQ(kind == "valued", !l.value.empty() || (l.child && kind != "table"));
    }
}

TEST(JsonOutput, ShowJsonHoldsWhatShowLists) {
    QTemporaryDir dir;
    const std::string fixture = dir.filePath("f.sav").toStdString();
    // The fixture has entries before any table, a name that contains " = ", a value with a tab,
    // two-byte UTF-8 next to a lone 0xe9, bytes from the 0x80 to 0x9f range, and a name starting
    // with a quote. Both the plain parser and Denotes must carry these back to the same bytes.
    ASSERT_TRUE(WriteFile(
        fixture, CrLfSave("CABH_night",
                          {"first.top|7", "env|x", "Table|saved", "saved.r|3", "name = odd|v\tw",
                           "Table|caf\xc3\xa9\xe9", "k|\x80\x81\x9f", "\"q|\xed\xa0\x80"})));
    ExpectJsonMatchesPlain(fixture);
    // The same check then runs on the shared sample save.
    ExpectJsonMatchesPlain(SAMPLE_SAVE);
}

TEST(JsonOutput, ShowJsonHoldsWhatShowListsForTheBadInputCorpus) {
    std::ifstream expected(std::string(VELMORIA_BADINPUT_DIR) + "/expected.txt");
    std::string file;
    std::string result;
    std::size_t entries = 0;
    int accepted = 0;
    for (std::string line; std::getline(expected, line);) {
        std::istringstream fields(line);
        // Each list line gives a file, its expected result and an entry count. Blank lines, lines
        // starting with # and lines lacking those three fields are skipped.
        if (line.empty() || line[0] == '#' || !(fields >> file >> result >> entries)) {
            continue;
        }
        const std::string path = std::string(VELMORIA_BADINPUT_DIR) + "/" + file;
        if (result == "accepted") {
            ++accepted;
            ExpectJsonMatchesPlain(path);
        } else {
            const ToolRun r = RunToolBytes({"show", "--json", path});
            // A file that is not accepted must fail with status 1 and must leave standard output
            // empty, so no half-written JSON reaches a reader.
            EXPECT_EQ(r.exitCode, 1) << file;
            EXPECT_EQ(r.out, "") << file;
        }
    }
    // A missing list file yields no lines at all. Without this count the test would pass without
    // checking anything.
    EXPECT_GT(accepted, 0) << "the corpus list was not found";
}

TEST(JsonOutput, EveryByteStandsForItsWindows1252Character) {
    struct Case {
        std::string value;
        std::u32string expected;
    };
    // Each byte is expected as its own Windows-1252 character, with no attempt to decode UTF-8.
    // Valid UTF-8 pairs, surrogate and overlong forms, and a sequence above U+10FFFF all come out
    // one character per byte.
    const std::vector<Case> cases = {
        {"plain", U"plain"},
        {"\xc3\xa9", U"\u00c3\u00a9"}, // UTF-8 is two bytes, so two characters
        {"\xe9", U"\u00e9"},           // one Windows-1252 byte
        {"\x80\x81\x9f", U"\u20ac\u0081\u0178"},
        {"\xed\xa0\x80", U"\u00ed\u00a0\u20ac"}, // a surrogate is not UTF-8
        {"\xc0\xaf", U"\u00c0\u00af"},           // nor an overlong form
        {"\xf4\x90\x80\x80", U"\u00f4\u0090\u20ac\u20ac"},
        {"a\x01z", U"a\u0001z"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.filePath("v.sav").toStdString();
        ASSERT_TRUE(WriteFile(path, CrLfSave("bvwc", {"Table|t", "t.v|" + c.value})));
        const ToolRun r = RunToolBytes({"get", "--json", path, "t.v"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_EQ(e["value"].toString().toStdU32String(), c.expected) << c.value;
        EXPECT_EQ(e["name"].toString(), "t.v");
        EXPECT_EQ(e["table"].toString(), "t");
        EXPECT_EQ(e["kind"].toString(), "valued");
        EXPECT_EQ(e["line"].toInteger(), 9);
    }
}

TEST(JsonOutput, DiffJsonListsWhatThePlainDiffLists) {
    QTemporaryDir dir;
    const std::string a = dir.filePath("a.sav").toStdString();
    const std::string b = dir.filePath("b.sav").toStdString();
    // The two saves differ in both header arguments given to CrLfSave. They hold the same t.x and
    // t.y in a different order, change t.z from 3 to 4, drop gone and add new, giving the six
    // expected kinds in the order listed.
    ASSERT_TRUE(
        WriteFile(a, CrLfSave("bvwc", {"Table|t", "t.x|1", "t.y|2", "t.z|3", "gone|1"}, "One")));
    ASSERT_TRUE(
        WriteFile(b, CrLfSave("casa", {"Table|t", "t.y|2", "t.z|4", "t.x|1", "new|\xe9"}, "Two")));
    const ToolRun plain = RunToolBytes({"diff", a, b});
    const ToolRun json = RunToolBytes({"diff", "--json", a, b});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_TRUE(all["differ"].toBool());
    const QJsonArray list = all["differences"].toArray();
    std::vector<std::string> changes;
    for (const QJsonValue& v : list) {
        changes.push_back(v.toObject()["change"].toString().toStdString());
    }
    const std::vector<std::string> expected = {"save name", "level",   "moved",
                                               "changed",   "removed", "added"};
    // The order matters as well as the set: header differences come first, then moved, changed,
    // removed and added.
    EXPECT_EQ(changes, expected);
    std::vector<std::string> plainChanges;
    std::istringstream lines(plain.out);
    for (std::string line; std::getline(lines, line);) {
        // A plain diff line's label is the text before its first colon. A line with no colon is
        // taken whole.
        plainChanges.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(plainChanges, expected) << plain.out;
    const QJsonObject moved = list[2].toObject();
    EXPECT_EQ(moved["name"].toString(), "t.x");
    EXPECT_EQ(moved["table"].toString(), "t");
    EXPECT_EQ(moved["fromLine"].toInteger(), 9);
    EXPECT_EQ(moved["toLine"].toInteger(), 11);
    EXPECT_EQ(list[3].toObject()["from"].toString(), "3");
    EXPECT_EQ(list[3].toObject()["to"].toString(), "4");
    // The single byte 0xe9 comes back as the one character U+00E9.
    EXPECT_EQ(list[5].toObject()["to"].toString(), QString(QChar(0xe9)));

    // A save compared with itself must exit 0, with differ false and an empty list.
    const ToolRun same = RunToolBytes({"diff", "--json", a, a});
    EXPECT_EQ(same.exitCode, 0);
    const QJsonObject none = QJsonDocument::fromJson(QByteArray::fromStdString(same.out)).object();
    EXPECT_FALSE(none["differ"].toBool());
    EXPECT_TRUE(none["differences"].toArray().isEmpty());
}

// diff --json tells whether the saves differ before it lists a difference:
// that answer must agree with the list and the exit status in every case.
TEST(JsonOutput, DiffJsonSaysTheyDifferExactlyWhenItListsADifference) {
    const std::vector<std::string> base = {"Table|t", "t.x|1", "t.y|2"};
    struct Case {
        const char* what;
        // otherLine[4] changes the third of the five lines that follow the name and level.
        std::vector<std::string> header; // name, level, then the five others
        std::vector<std::string> entries;
        std::vector<std::string> changes;
    };
    const std::vector<std::string> same = Header("One", "bvwc");
    std::vector<std::string> otherLine = same;
    otherLine[4] = "h4 changed";
    const std::vector<Case> cases = {
        {"the same", same, base, {}},
        {"a value", same, {"Table|t", "t.x|9", "t.y|2"}, {"changed"}},
        {"an entry moved", same, {"Table|t", "t.y|2", "t.x|1"}, {"moved"}},
        {"an entry added", same, {"Table|t", "t.x|1", "t.y|2", "t.z|3"}, {"added"}},
        {"an entry removed", same, {"Table|t", "t.x|1"}, {"removed"}},
        {"a table name",
         same,
         {"Table|u", "t.x|1", "t.y|2"},
         {"removed", "removed", "removed", "added", "added", "added"}},
        {"the save name", Header("Two", "bvwc"), base, {"save name"}},
        {"the level", Header("One", "casa"), base, {"level"}},
        {"a header line", otherLine, base, {"header line"}},
    };
    QTemporaryDir dir;
    const std::string a = dir.filePath("a.sav").toStdString();
    const std::string b = dir.filePath("b.sav").toStdString();
    // The save a is written once, while b is rewritten for each case, both with CRLF line ends.
    ASSERT_TRUE(WriteFile(a, SaveBytes(Join(same, base), "\r\n")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(b, SaveBytes(Join(c.header, c.entries), "\r\n")));
        const ToolRun r = RunToolBytes({"diff", "--json", a, b});
        EXPECT_EQ(r.exitCode, c.changes.empty() ? 0 : 1) << r.err;
        // parse throws on output that is not JSON, which fails the case as an uncaught exception.
        const nlohmann::json all = nlohmann::json::parse(r.out);
        std::vector<std::string> changes;
        for (const nlohmann::json& d : all["differences"]) {
            changes.push_back(d["change"].get<std::string>());
        }
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(all["differ"], !c.changes.empty());
    }
}

// Every byte a save's text can hold goes out through the tool's JSON and is
// read back, by another parser and this test's own table, as the same bytes:
// names, values, table names, the save name, the level code, header lines,
// diff's values and the backups' paths.
TEST(JsonOutput, EveryByteComesBackFromTheJson) {
    // lineBytes holds 253 bytes: 1 to 255 without CR and LF. valueBytes then drops "|" as well,
    // leaving 252.
    std::string lineBytes; // all a line can hold: no NUL, CR or LF
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            lineBytes += static_cast<char>(b);
        }
    }
    std::string valueBytes; // nor the "|" that ends a name
    for (const char c : lineBytes) {
        if (c != '|') {
            valueBytes += c;
        }
    }
    const std::string name = "n" + lineBytes;
    std::vector<std::string> header = Header(lineBytes, "\x81\xc3\xa9\x9d");
    // Header fills all seven lines, and header[2] then sets the first of the five free lines to
    // every line byte. That is why headerLines[0] must read back as lineBytes.
    header[2] = lineBytes;
    const std::string bytes =
        SaveBytes(Join(header, {"Table|" + lineBytes, name + "|" + valueBytes}), "\r\n");

    QTemporaryDir dir;
    QTemporaryDir backups;
    // A file name of every byte a name may hold (no NUL, no "/").
    std::string fileName;
    for (int b = 1; b < 256; ++b) {
        if (b != '/') {
            fileName += static_cast<char>(b);
        }
    }
    // The file name holds 254 bytes, including CR, LF, quotes and backslashes, so the paths that
    // saves and backups report are tested with these bytes too.
    const std::string path = dir.path().toStdString() + "/" + fileName;
    ASSERT_TRUE(WriteFile(path, bytes));

    const ToolRun show = RunToolBytes({"show", "--json", path});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const nlohmann::json all = nlohmann::json::parse(show.out);
    EXPECT_EQ(BytesOf(all["saveName"]), lineBytes);
    EXPECT_EQ(BytesOf(all["level"]["code"]), "\x81\xc3\xa9\x9d");
    EXPECT_EQ(BytesOf(all["headerLines"][0]), lineBytes);
    ASSERT_EQ(all["entries"].size(), 2u);
    EXPECT_EQ(BytesOf(all["entries"][0]["name"]), lineBytes);
    EXPECT_EQ(BytesOf(all["entries"][1]["table"]), lineBytes);
    EXPECT_EQ(BytesOf(all["entries"][1]["name"]), name);
    EXPECT_EQ(BytesOf(all["entries"][1]["value"]), valueBytes);

    const ToolRun get = RunToolBytes({"get", "--json", path, name});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(BytesOf(nlohmann::json::parse(get.out)["value"]), valueBytes);

    const std::string other = dir.filePath("other.sav").toStdString();
    // other differs from path only in the entry's value, so diff's first difference must be a
    // "changed" whose from is valueBytes.
    ASSERT_TRUE(
        WriteFile(other, SaveBytes(Join(header, {"Table|" + lineBytes, name + "|x"}), "\r\n")));
    const ToolRun diff = RunToolBytes({"diff", "--json", path, other});
    ASSERT_EQ(diff.exitCode, 1) << diff.err;
    const nlohmann::json changed = nlohmann::json::parse(diff.out)["differences"][0];
    EXPECT_EQ(changed["change"], "changed");
    EXPECT_EQ(BytesOf(changed["from"]), valueBytes);
    EXPECT_EQ(BytesOf(changed["name"]), name);
    EXPECT_EQ(BytesOf(changed["table"]), lineBytes);

    // saves --json, on the game's folder holding the file of every byte and
    // one named as UTF-8 would write "café" (bytes C3 A9): each path, mapped
    // back, names its file, and the name and level are the bytes.
    QTemporaryDir homeDir;
    // The game's folder is built inside a Wine prefix under a temporary HOME, holding the file of
    // every byte and the café save.
    const std::string profiles = homeDir.path().toStdString() +
                                 "/.wine/drive_c/Program Files/Lanternworks/Velmoria/Profiles";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(profiles)));
    const std::string inProfiles = profiles + "/" + fileName;
    const std::string cafe = profiles + "/caf\xc3\xa9.sav";
    const std::string cafeBytes = SaveBytes(Header("caf\xc3\xa9", "bvwc"));
    ASSERT_TRUE(WriteFile(inProfiles, bytes));
    ASSERT_TRUE(WriteFile(cafe, cafeBytes));
    {
        const ScopedEnv useHome("HOME", QFile::encodeName(homeDir.path()));
        // HOME points at the temporary folder and WINEPREFIX is cleared for this block only. The
        // tool is expected to find exactly one folder, the one built above.
        const ScopedEnv noPrefix("WINEPREFIX", QByteArray());
        const ToolRun found = RunToolBytes({"saves", "--json"});
        ASSERT_EQ(found.exitCode, 0) << found.err;
        const nlohmann::json listed = nlohmann::json::parse(found.out);
        ASSERT_EQ(listed["saves"].size(), 2u) << found.out;
        ASSERT_EQ(listed["folders"].size(), 1u);
        EXPECT_EQ(BytesOf(listed["folders"][0]["path"]), profiles);
        for (const nlohmann::json& save : listed["saves"]) {
            const std::string savePath = BytesOf(save["path"]);
            ASSERT_TRUE(savePath == inProfiles || savePath == cafe) << savePath;
            // Reading the file at the mapped-back path, and getting its exact contents, proves
            // that the JSON path names the real file on disk.
            EXPECT_EQ(ReadFile(savePath), savePath == cafe ? cafeBytes : bytes);
            EXPECT_EQ(BytesOf(save["saveName"]), savePath == cafe ? "caf\xc3\xa9" : lineBytes);
            EXPECT_EQ(BytesOf(save["levelCode"]), savePath == cafe ? "bvwc" : "\x81\xc3\xa9\x9d");
            EXPECT_EQ(BytesOf(save["folder"]["path"]), profiles);
        }
    }

    // The backup an edit keeps lies in a folder named after the file: its
    // path, mapped back, must name that file. (A name that is UTF-8, whose
    // bytes are each a character of their own all the same.)
    const std::string named = dir.path().toStdString() + "/caf\xc3\xa9 \xe2\x82\xac.sav";
    ASSERT_TRUE(WriteFile(named, bytes));
    // The backup folder setting stays in force until the end of the test.
    const ScopedEnv backupDir("VELMORIA_BACKUP_DIR", QFile::encodeName(backups.path()));
    // The edit changes the value and the level. The one backup kept must still hold the bytes from
    // before the edit, with the old save name.
    const ToolRun edit = RunToolBytes({"edit", named, "--set", name, "1", "--level", "bvwc"});
    ASSERT_EQ(edit.exitCode, 0) << edit.err;
    const ToolRun listed = RunToolBytes({"backups", "--json", named});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const nlohmann::json kept = nlohmann::json::parse(listed.out);
    ASSERT_EQ(kept.size(), 1u) << listed.out;
    const std::string keptPath = BytesOf(kept[0]["path"]);
    EXPECT_NE(keptPath.find("caf\xc3\xa9 \xe2\x82\xac"), std::string::npos) << keptPath;
    EXPECT_EQ(ReadFile(keptPath), bytes);
    EXPECT_EQ(BytesOf(kept[0]["saveName"]), lineBytes);
}

} // namespace
