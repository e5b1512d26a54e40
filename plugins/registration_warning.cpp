// The warning line for a failed plug-in registration.
#include "plugins/registration_warning.h"

#include "plugins/stdout_line.h"

#include <new>

namespace plugins {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// Whether a terminal or a log viewer could take `codePoint` for something other than text: C0
// and C1 controls (ESC and CSI start escape sequences, NEL ends a line), DEL, the line and
// paragraph separators, and the bidirectional embeddings, overrides and isolates, which reorder
// the text around them.
bool isControlOrSeparator(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028
        || codePoint == 0x2029 || (codePoint >= 0x202A && codePoint <= 0x202E)
        || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point, or a
// length of 0 when it is not one (overlong forms, surrogates and values above U+10FFFF
// included), with `invalidLength` the bytes to replace: the lead byte and the continuation
// bytes that could still have belonged to it.
struct Decoded {
    std::size_t length;
    std::size_t invalidLength;
    char32_t codePoint;
};

Decoded decodeUtf8(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return { 1, 0, lead };
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80; // overlong below
        high = lead == 0xED ? 0x9F : 0xBF; // UTF-16 surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80; // overlong below
        high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
    } else {
        return { 0, 1, 0 };
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size() || byte(i) < low || byte(i) > high)
            return { 0, i, 0 };
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return { length, 0, codePoint };
}

} // namespace

std::string terminalSafeText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    while (!text.empty()) {
        const Decoded decoded = decodeUtf8(text);
        if (decoded.length == 0) {
            safe += replacementCharacter;
            text.remove_prefix(decoded.invalidLength);
            continue;
        }
        if (isControlOrSeparator(decoded.codePoint))
            safe += ' ';
        else
            safe += text.substr(0, decoded.length);
        text.remove_prefix(decoded.length);
    }
    return safe;
}

std::string registrationWarning(
    std::string_view packageName, const char* what, std::string_view manifestFileName)
{
    std::string line = "`";
    line += packageName;
    line += "` threw an error: ";
    line += what ? what : "unknown error";
    line += ". The app may not function as expected until you remove this plugin from ";
    line += manifestFileName;
    // The reason comes from a plug-in and the file name from the build: neither may end the
    // line early or talk to the terminal.
    return terminalSafeText(line);
}

void reportFailedRegistration(
    std::string_view packageName, const char* what, std::string_view manifestFileName) noexcept
{
    try {
        writeStdoutLine(registrationWarning(packageName, what, manifestFileName));
    } catch (const std::bad_alloc&) {
        // Out of memory for the line itself: nothing can be said, and start-up goes on.
    }
}

} // namespace plugins
