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
    /// Throws std::runtime_error when shell32 does not provide SHGetKnownFolderPath.
    static void checkRegistration();

    std::filesystem::path temporaryDirectory() const override;
    std::filesystem::path applicationSupportDirectory() const override;
    std::filesystem::path documentsDirectory() const override;
    std::filesystem::path downloadsDirectory() const override;
};

} // namespace plugins
