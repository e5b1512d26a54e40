// The warning line for a failed plug-in registration.
#include "plugins/registration_warning.h"

#include "plugins/stdout_line.h"

#include <algorithm>
#include <new>

namespace plugins {

std::string registrationWarning(
    std::string_view packageName, const char* what, std::string_view manifestFileName)
{
    std::string reason = what ? what : "unknown error";
    std::replace_if(
        reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');

    std::string line = "`";
    line += packageName;
    line += "` threw an error: ";
    line += reason;
    line += ". The app may not function as expected until you remove this plugin from ";
    line += manifestFileName;
    return line;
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
