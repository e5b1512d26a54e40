// The line the plug-in registrant prints when a plug-in's registration throws.
#pragma once

#include <string>
#include <string_view>

namespace plugins {

/// `text` made safe to show in a terminal on one line: each control character (C0, DEL and C1,
/// so line breaks, ESC and NEL too), line or paragraph separator (U+2028, U+2029) and
/// bidirectional embedding, override or isolate becomes a space, and each ill-formed UTF-8
/// sequence becomes U+FFFD. Well-formed text of any script stays as it is.
std::string terminalSafeText(std::string_view text);

/// The warning for a registration of `packageName` that threw `what` (nullptr: "unknown
/// error"), naming the manifest to remove the plug-in from, made terminalSafeText() as a whole,
/// so the warning is always one line and never an escape sequence. Has no trailing newline.
std::string registrationWarning(
    std::string_view packageName, const char* what, std::string_view manifestFileName);

/// Writes registrationWarning(...) to standard output as one line and flushes. Never throws: the
/// registrant calls it from its handlers and start-up goes on.
void reportFailedRegistration(
    std::string_view packageName, const char* what, std::string_view manifestFileName) noexcept;

} // namespace plugins
