/*
 * Builds the text of a file error, turning an errno value and a path into the pieces FileErrorText
 * joins as: Cannot verb file "path". reason
 */
#include "document/UserErrors.h"

#include "document/ByteText.h"
#include "platform/File.h"

namespace velmoria {

FileErrorCause FileErrorCause::FromErrno(int error) {
    return FileErrorCause(platform::SystemErrorText(error));
}

FileError::FileError(std::string_view verb, const std::filesystem::path& path,
                     const FileErrorCause& cause)
    : UserError(FileErrorText(verb, platform::PathText(path), cause.Text())) {}

std::string FileErrorText(std::string_view verb, std::string_view path, std::string_view reason) {
    // The reason ends without its full stop and blanks; the error box adds one.
    std::string_view r = Trim(reason);
    // Full stops and bytes up to 32 are taken off in any mix, so "Denied. \n" ends as "Denied".
    while (!r.empty() && (r.back() == '.' || static_cast<unsigned char>(r.back()) <= 32)) {
        r.remove_suffix(1);
    }
    std::string text = "Cannot ";
    text += verb;
    text += " file \"";
    text += path;
    text += "\". ";
    text += r;
    return text;
}

} // namespace velmoria
