// The paths service for Windows, from the shell's known folders.
#pragma once

#include "plugins/paths_service.h"

namespace plugins {

/// Folders from the shell: the roaming application data folder (with applicationFolderName
/// inside it), Documents and Downloads from SHGetKnownFolderPath, and the temporary folder from
/// GetTempPathW. Errors carry the HRESULT or GetLastError code.
class KnownFoldersPaths final : public PathsService {
public:
    /// The registrant's entry point: checks, then makes a new instance current.
    static void registerPlugin() { registerPathsService<KnownFoldersPaths>(); }
    /// Throws PathsError, with the shell's HRESULT, when the roaming application data folder
    /// (where applicationSupportDirectory() is) cannot be found.
    static void checkRegistration();

    std::string temporaryDirectory() const override;
    std::string applicationSupportDirectory() const override;
    std::string documentsDirectory() const override;
    std::string downloadsDirectory() const override;
};

} // namespace plugins
