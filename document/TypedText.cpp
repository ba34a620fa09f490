#include "document/TypedText.h"

#include "document/ByteText.h"
#include "document/Cp1252.h"

namespace velmoria {
namespace {

// The bytes that would split or end the line that holds the text. Each is
// ASCII, so it is the same character before and after conversion.
bool Refuses(TypedField field, char16_t c) {
    (void)field;
    return c == '\r' || c == '\n' || c == '\0';
}

QString Refused(char32_t c, TypedField field) {
    (void)field;
    const QString name = CodePointName(c);
    if (c > 32 && QChar::isPrint(c)) {
        return QStringLiteral("the character \"%1\" (%2) cannot be stored in a save")
            .arg(QString::fromUcs4(&c, 1), name);
    }
    return QStringLiteral("the character %1 cannot be stored in a save").arg(name);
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
