// The line index of EntryLines: the lines taken, what is known of the
// entries found in them, and the lines written back. Finding entries by name
// is EntryNameSearch.cpp.

#include "document/EntryLines.h"

#include "document/EntryLineWalk.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <functional>
#include <stdexcept>

namespace velmoria {

// Holds the taken buffer, text_ viewing the entry lines inside it, and found_, the entries
// recorded by Find or Keep keyed by line number. Name, Value, TableOf and Kind read those records
// against text_, so they answer only for found entries; found_.at throws std::out_of_range for any
// other. Take clears everything first, including earlier Find results and any keeping state.
// SetValue marks an entry edited, after which Value returns the stored string and Compose writes
// that line anew; NormaliseBreaks does Compose's break rewriting for saves that hold a CR.
void EntryLines::Take(ByteBuffer buffer, std::size_t begin, std::size_t end) {
    Clear();
    buffer_ = std::move(buffer);
    text_ = std::string_view(buffer_).substr(begin, end - begin);
}

// While keeping, text_ views keptText_, not the buffer, so there is nothing to copy.
void EntryLines::CopyBuffer() {
    if (kept_ || buffer_.empty()) {
        return;
    }
    // The offset is taken before the buffer is replaced. For example, lines at buffer offset 10,
    // 50 bytes long, view copy[10, 60).
    const std::size_t begin = static_cast<std::size_t>(text_.data() - buffer_.data());
    ByteBuffer copy{std::string_view(buffer_)};
    text_ = std::string_view(copy).substr(begin, text_.size());
    buffer_ = std::move(copy);
}

void EntryLines::Clear() {
    // The records go with the text their offsets index.
    found_.clear();
    text_ = {};
    buffer_.Release();
    keeping_.reset();
    kept_ = false;
    keptText_.clear();
}

void EntryLines::Visit(std::string_view lines,
                       const std::function<void(const EntryLineView&)>& visit) {
    // The walk kept since BeginKeeping carries the line number and whether a table was seen across
    // pieces, so a line whose table came in an earlier piece is still a child.
    Walk& walk = keeping_->walk;
    ForEachLineMarked(
        lines, kSeparator,
        [&](std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar) {
            const std::string_view line = lines.substr(start, length);
            EntryLineView entry;
            entry.line = line;
            const LineShape shape = Step(walk, line, firstBar, lastBar, entry.isChild);
            entry.name = line.substr(shape.nameOffset, shape.nameLength);
            entry.isTable = shape.isTable;
            if (shape.hasValue) {
                // With a value the name starts at 0 and ends at the last separator: "a|b|c" gives
                // name "a|b" and value "c".
                entry.value = line.substr(shape.nameLength + 1);
            }
            visit(entry);
        });
}

void EntryLines::EndKeeping() {
    keeping_.reset();
    // Name, Value and TableOf now read the copies Keep made; kept_ stays true, so the whole-text
    // calls still throw.
    text_ = keptText_;
}

void EntryLines::RequireAllLines() const {
    if (kept_) {
        throw std::logic_error("only some entry lines were kept");
    }
}

std::string_view EntryLines::Source() const {
    RequireAllLines();
    return {buffer_.data(), buffer_.size()};
}

std::size_t EntryLines::NormaliseBreaks(std::string_view text, std::size_t& from, std::size_t to,
                                        char* out, std::size_t room) {
    const char* const data = text.data();
    std::size_t i = from;
    std::size_t made = 0;
    // Each step writes at most 16 bytes, and never more than it reads.
    while (i < to && made + 16 <= room) {
#if defined(__SSE2__)
        if (i + 16 <= to) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const unsigned crs = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))));
            if (crs == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), chunk);
                made += 16;
                i += 16;
                continue;
            }
            // The index of the first CR in the chunk, under 16 since crs is not zero; for a CR at
            // byte 5, five bytes are copied and the CR is handled just below.
            const unsigned before = static_cast<unsigned>(__builtin_ctz(crs));
            std::memcpy(out + made, data + i, before);
            made += before;
            i += before;
        }
#endif
        if (data[i] == '\r') {
            out[made++] = '\n';
            ++i;
            // A CR LF pair is consumed in one step, so a full block never splits it.
            if (i < to && data[i] == '\n') {
                ++i;
            }
        } else {
            out[made++] = data[i++];
        }
    }
    // from can stop short of to when room ran out; AppendNormalised calls again.
    from = i;
    return made;
}

std::size_t EntryLines::Count() const {
    RequireAllLines();
    return CountLines(text_);
}

std::string_view EntryLines::Name(NodeId k) const {
    const Entry& e = found_.at(k);
    return text_.substr(e.start + e.nameOffset, e.nameLength);
}

std::string_view EntryLines::Value(NodeId k) const {
    const Entry& e = found_.at(k);
    if (e.edited) {
        return e.value;
    }
    if (e.hasValue) {
        // The value follows the name and one separator, hence length minus nameLength minus one.
        return text_.substr(e.start + e.nameLength + 1, e.length - e.nameLength - 1);
    }
    return {};
}

bool EntryLines::TableOf(NodeId k, std::string_view& table) const {
    const Entry& e = found_.at(k);
    if (!e.isChild) {
        return false;
    }
    table = text_.substr(e.tableNameStart, e.tableNameLength);
    return true;
}

EntryKind EntryLines::Kind(NodeId k) const {
    const Entry& e = found_.at(k);
    // Value decides, so an entry set to an empty value outside any table becomes Plain.
    return KindOf(e.isTable, e.isChild, !Value(k).empty());
}

void EntryLines::SetValue(NodeId k, std::string value) {
    Entry& e = found_.at(k);
    e.value = std::move(value);
    e.edited = true;
}

std::size_t EntryLines::EditedValueBytes() const {
    std::size_t bytes = 0;
    for (const auto& [k, e] : found_) {
        if (e.edited) {
            // Values of 3 and 0 bytes give 5.
            bytes += e.value.size() + 1;
        }
    }
    return bytes;
}

std::size_t EntryLines::NulAt() const {
    RequireAllLines();
    const std::size_t before = TextBeforeNul(text_).size();
    if (before == text_.size()) {
        return std::string::npos;
    }
    // An offset in the buffer, not in text_: lines starting at 10 with a NUL 4 bytes in give 14.
    return static_cast<std::size_t>(text_.data() - buffer_.data()) + before;
}

} // namespace velmoria
