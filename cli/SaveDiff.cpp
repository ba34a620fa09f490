/*
 * Turns the differences CompareSaves reports into diff's output, each written as it is found: a
 * text line or a JSON object per difference, followed by notes on bytes that differ but that the
 * game reads the same. WriteSaveDiff hands CompareSaves a sink with two callbacks. Its begin
 * callback creates the JSON writer and opens the object and the "differences" array. Its
 * difference callback counts each difference and writes it. In JSON mode everything written after
 * begin uses the writer, so begin must have run first. The closing of the array and object happens
 * only after CompareSaves returns.
 */
#include "cli/SaveDiff.h"

#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"

#include <optional>

namespace velmoria::cli {
namespace {

using Kind = SaveDifference::Kind;

// The word diff gives each kind of difference, in text and in JSON.
std::string_view ChangeWord(Kind kind) {
    // The Changed case and any kind not listed here both fall through to the "changed" after the
    // switch.
    switch (kind) {
    case Kind::SaveName:
        return "save name";
    case Kind::Level:
        return "level";
    case Kind::HeaderLine:
        return "header line";
    case Kind::Removed:
        return "removed";
    case Kind::Added:
        return "added";
    case Kind::Moved:
        return "moved";
    case Kind::Changed:
        break;
    }
    return "changed";
}

// Entries inside a table are shown as "table / name", and those outside as the bare name; both
// parts are quoted by ListedText where needed.
std::string Where(const SaveDifference& d) {
    std::string text;
    if (d.inTable) {
        text += ListedText(d.table, true);
        text += " / ";
    }
    text += ListedText(d.name, true);
    return text;
}

std::string TextOf(const SaveDifference& d) {
    const std::string c(ChangeWord(d.kind));
    if (d.kind == Kind::SaveName || d.kind == Kind::HeaderLine) {
        std::string text = c;
        if (d.fromLine != 0) {
            text += ' ';
            text += std::to_string(d.fromLine);
        }
        return text + ": " + QuotedText(d.from) + " -> " + QuotedText(d.to);
    }
    if (d.kind == Kind::Level) {
        return c + ": " + DescribeLevel(d.from, d.fromLevel) + " -> " +
               DescribeLevel(d.to, d.toLevel);
    }
    // The " = value" part appears only when the value is non-empty, so an entry without a value
    // shows just its place.
    if (d.kind == Kind::Removed) {
        return c + ": " + Where(d) + (d.from.empty() ? "" : " = " + ListedText(d.from, false));
    }
    if (d.kind == Kind::Added) {
        return c + ": " + Where(d) + (d.to.empty() ? "" : " = " + ListedText(d.to, false));
    }
    if (d.kind == Kind::Moved) {
        return c + ": " + Where(d) + " from line " + std::to_string(d.fromLine) + " to line " +
               std::to_string(d.toLine);
    }
    return c + ": " + Where(d) + ": " + QuotedText(d.from) + " -> " + QuotedText(d.to);
}

// Members in the order of their names, as the tool has always listed them.
void WriteJson(JsonWriter& json, const SaveDifference& d) {
    // Only entry kinds carry "name" and "table"; "table" is null for an entry outside any table.
    const bool isEntry =
        d.kind != Kind::SaveName && d.kind != Kind::Level && d.kind != Kind::HeaderLine;
    json.BeginObject();
    json.Key("change");
    json.Word(ChangeWord(d.kind));
    // Added has no "from" and Removed has no "to". Either line number is left out when it is 0.
    if (d.kind != Kind::Added) {
        json.Key("from");
        json.Bytes(d.from);
    }
    if (d.fromLine != 0) {
        json.Key("fromLine");
        json.Integer(static_cast<std::int64_t>(d.fromLine));
    }
    if (isEntry) {
        json.Key("name");
        json.Bytes(d.name);
        json.Key("table");
        if (d.inTable) {
            json.Bytes(d.table);
        } else {
            json.Null();
        }
    }
    if (d.kind != Kind::Removed) {
        json.Key("to");
        json.Bytes(d.to);
    }
    if (d.toLine != 0) {
        json.Key("toLine");
        json.Integer(static_cast<std::int64_t>(d.toLine));
    }
    json.EndObject();
}

struct NoteWords {
    const char* kind; // in JSON
    const char* text; // in the text's note line
};

NoteWords WordsOf(const SaveComparisonNote& note) {
    return note.kind == SaveComparisonNote::Kind::LevelLetterCase
               ? NoteWords{"level letter case", "the level code's letter case"}
               : NoteWords{"line ends", "the line ends"};
}

} // namespace

bool WriteSaveDiff(const SaveDocument& a, const SaveDocument& b, bool json, std::ostream& out,
                   DiffScope scope) {
    // Each difference is written as it is found, in JSON as in text.
    std::optional<JsonWriter> writer;
    std::size_t count = 0;
    ComparisonSink sink;
    // differ is written as the first member. In text mode begin writes nothing.
    sink.begin = [&](bool differ) {
        if (json) {
            writer.emplace(out);
            writer->BeginObject();
            writer->Key("differ");
            writer->Boolean(differ);
            writer->Key("differences");
            writer->BeginArray();
        }
    };
    sink.difference = [&](const SaveDifference& d) {
        ++count;
        if (json) {
            WriteJson(*writer, d);
        } else {
            out << TextOf(d) << '\n';
        }
    };
    // The notes come back only after every difference has gone through the sink, so in both forms
    // they follow the differences.
    const std::vector<SaveComparisonNote> notes = CompareSaves(a, b, sink, scope);

    if (!json && !notes.empty()) {
        std::string line = "note: not changes, the game reads them the same: ";
        // Several notes share one line joined by " and ", e.g. "...: the line ends (x -> y) and
        // the level code's letter case (a -> A)".
        for (std::size_t i = 0; i < notes.size(); ++i) {
            line += (i == 0 ? "" : " and ") + std::string(WordsOf(notes[i]).text) + " (" +
                    VisibleText(notes[i].from) + " -> " + VisibleText(notes[i].to) + ")";
        }
        out << line << '\n';
    }

    if (json) {
        writer->EndArray();
        // Only when there are any, so the shape of every other diff stays.
        if (!notes.empty()) {
            writer->Key("notes");
            writer->BeginArray();
            for (const SaveComparisonNote& note : notes) {
                writer->BeginObject();
                writer->Key("from");
                writer->Bytes(note.from);
                writer->Key("kind");
                writer->Text(WordsOf(note).kind);
                writer->Key("to");
                writer->Bytes(note.to);
                writer->EndObject();
            }
            writer->EndArray();
        }
        writer->EndObject();
        writer->Finish();
    }
    // Only differences are counted: saves that differ only in the noted ways give false.
    return count > 0;
}

} // namespace velmoria::cli
