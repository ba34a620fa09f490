#include "document/TypedText.h"

#include "document/ByteText.h"
#include "document/Cp1252.h"

namespace velmoria {
namespace {

// The bytes that would split or end the line that holds the text, and in a
// value the "|" that would move the end of the entry's name. Each is ASCII,
// so it is the same character before and after conversion.
bool Refuses(TypedField field, char16_t c) {
    return c == '\r' || c == '\n' || c == '\0' || (field == TypedField::Value && c == '|');
}

QString Refused(char32_t c, TypedField field) {
    const QString name = CodePointName(c);
    const QString where = c == U'|' && field == TypedField::Value ? QStringLiteral("a value")
                                                                  : QStringLiteral("a save");
    if (c > 32 && QChar::isPrint(c)) {
        return QStringLiteral("the character \"%1\" (%2) cannot be stored in %3")
            .arg(QString::fromUcs4(&c, 1), name, where);
    }
    return QStringLiteral("the character %1 cannot be stored in %2").arg(name, where);
}

} // namespace

TypedText TakeTypedText(TypedField field, std::string_view typed) {
    for (const char b : typed) {
        if (Refuses(field, static_cast<unsigned char>(b))) {
            return {std::nullopt, Refused(static_cast<unsigned char>(b), field)};
        }
    }
    return {std::string(typed), {}};
}

TypedText TakeTypedText(TypedField field, const QString& typed) {
    qsizetype at = 0;
    while (at < typed.size() && !Refuses(field, typed[at].unicode())) {
        ++at;
    }
    char32_t bad = 0;
    std::optional<std::string> bytes = ToCp1252(at < typed.size() ? typed.left(at) : typed, &bad);
    if (!bytes) {
        return {std::nullopt, Refused(bad, field)}; // comes before typed[at]
    }
    if (at < typed.size()) {
        return {std::nullopt, Refused(typed[at].unicode(), field)};
    }
    return {std::move(bytes), {}};
}

} // namespace velmoria
