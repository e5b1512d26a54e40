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

    std::string temporaryDirectory() const override;
    std::string applicationSupportDirectory() const override;
    std::string documentsDirectory() const override;
    std::string downloadsDirectory() const override;
};

} // namespace plugins
