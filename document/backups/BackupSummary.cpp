// What a backup holds, told from no more than its header.

#include "document/LineCutter.h"
#include "document/SaveBackups.h"
#include "document/SaveDocument.h"
#include "document/SaveFile.h"

namespace velmoria {

BackupSummary SummarizeBackup(const platform::File& file) {
    std::string head;
    char buffer[1 << 16];
    bool ended = false;
    std::size_t cut = std::string::npos;
    while (head.size() < kSummaryBytes + 8 && !ended) {
        std::size_t n = 0;
        try {
            n = file.ReadAt(buffer, sizeof buffer, head.size());
        } catch (const platform::SystemError&) {
            // An error reads as the end: the summary is only shown.
        }
        if (n == 0) {
            ended = true;
            break;
        }
        head.append(buffer, n);
        if (head.size() < 8) {
            continue;
        }
        const std::string_view body(head.data() + 8, head.size() - 8);
        const std::string_view text = TextBeforeNul(body);
        if (text.size() < body.size()) {
            ended = true; // the text ends at the NUL whatever follows
            break;
        }
        // Seven lines with their breaks read: the rest cannot change the header.
        std::size_t pos = 0;
        std::size_t lines = 0;
        std::string_view line;
        while (lines < kHeaderLineCount && pos < text.size()) {
            const std::size_t end = FindLineEnd(text, pos);
            if (end == text.size()) {
                break;
            }
            pos = ReadLine(text, pos, line);
            ++lines;
        }
        if (lines == kHeaderLineCount) {
            cut = 8 + pos;
            break;
        }
    }
    if (!ended && cut == std::string::npos) {
        return {};
    }
    SaveDocument doc;
    if (doc.OpenBytes(std::string_view(head).substr(0, cut), EntryAccess::Lines) !=
        OpenResult::Accepted) {
        return {HeaderVerdict::Refused, {}, {}};
    }
    return {HeaderVerdict::Valid, doc.SaveName(), doc.LevelCodeAsRead()};
}

} // namespace velmoria
