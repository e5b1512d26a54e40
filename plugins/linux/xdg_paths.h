// The paths service for Linux and other POSIX desktops, after the XDG base directory rules.
#pragma once

#include "plugins/paths_service.h"

namespace plugins {

/// Folders from the environment, read on every call: TMPDIR (else /tmp) for temporary files,
/// XDG_DATA_HOME (else ~/.local/share) for application data, and XDG_DOCUMENTS_DIR and
/// XDG_DOWNLOAD_DIR from the environment or from $XDG_CONFIG_HOME/user-dirs.dirs (else
/// ~/Documents and ~/Downloads). Relative values are invalid and ignored. The home folder is
/// $HOME, or the user's entry in the user database when HOME is unset or relative.
class XdgPaths final : public PathsService {
public:
    /// The registrant's entry point: checks, then makes a new instance current.
    static void registerPlugin() { registerPathsService<XdgPaths>(); }
    /// Throws PathsError when the home folder cannot be found.
    static void checkRegistration();

    std::string temporaryDirectory() const override;
    std::string applicationSupportDirectory() const override;
    std::string documentsDirectory() const override;
    std::string downloadsDirectory() const override;
};

} // namespace plugins
