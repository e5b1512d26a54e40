// The always-failing test plug-in.
#include "tests/plugins/failing_plugin.h"

#include <stdexcept>

namespace plugins {

namespace {

[[noreturn]] void notRegistered(std::string_view folder)
{
    throw PathsError(folder, "the failing test plug-in is never registered");
}

} // namespace

void FailingPlugin::checkRegistration() { throw std::runtime_error("registration check failed"); }

std::filesystem::path FailingPlugin::temporaryDirectory() const { notRegistered("temporary"); }

std::filesystem::path FailingPlugin::applicationSupportDirectory() const
{
    notRegistered("application support");
}

std::filesystem::path FailingPlugin::documentsDirectory() const { notRegistered("documents"); }

std::filesystem::path FailingPlugin::downloadsDirectory() const { notRegistered("downloads"); }

} // namespace plugins
