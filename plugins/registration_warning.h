// The line the plug-in registrant prints when a plug-in's registration throws.
#pragma once

#include <string>
#include <string_view>

namespace plugins {

/// The warning for a registration of `packageName` that threw `what` (nullptr: "unknown
/// error"), naming the manifest to remove the plug-in from. Line breaks in `what` become spaces,
/// so the warning is always one line. Has no trailing newline.
std::string registrationWarning(
    std::string_view packageName, const char* what, std::string_view manifestFileName);

/// Writes registrationWarning(...) to standard output as one line and flushes. Never throws: the
/// registrant calls it from its handlers and start-up goes on.
void reportFailedRegistration(
    std::string_view packageName, const char* what, std::string_view manifestFileName) noexcept;

} // namespace plugins
