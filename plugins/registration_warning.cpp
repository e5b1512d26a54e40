// The warning line for a failed plug-in registration.
#include "plugins/registration_warning.h"

#include "plugins/stdout_line.h"
#include "ui/format/utf8.h"

#include <new>

namespace plugins {

namespace {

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

} // namespace

std::string terminalSafeText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    while (!text.empty()) {
        const ui::Utf8Character character = ui::decodeUtf8Character(text);
        if (!character.wellFormed)
            ui::appendUtf8(safe, ui::replacementCharacter);
        else if (isControlOrSeparator(character.codePoint))
            safe += ' ';
        else
            safe += text.substr(0, character.length);
        text.remove_prefix(character.length);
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
