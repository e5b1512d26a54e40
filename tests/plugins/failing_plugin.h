// A paths service plug-in whose registration check always fails, to drive the registrant's warning.
#pragma once

#include "plugins/paths_service.h"

namespace plugins {

/// Never becomes current: checkRegistration() always throws
/// std::runtime_error("registration check failed").
class FailingPlugin final : public PathsService {
public:
    static void registerPlugin() { registerPathsService<FailingPlugin>(); }
    static void checkRegistration();

    std::filesystem::path temporaryDirectory() const override;
    std::filesystem::path applicationSupportDirectory() const override;
    std::filesystem::path documentsDirectory() const override;
    std::filesystem::path downloadsDirectory() const override;
};

} // namespace plugins
