// The always-failing test plug-in.
#include "tests/plugins/failing_plugin.h"

#include <stdexcept>

namespace plugins {

namespace {

// Every folder getter below ends here, so each throws PathsError naming its folder and none ever
// returns a path; [[noreturn]] lets those getters end without a return statement.
[[noreturn]] void notRegistered(std::string_view folder)
{
    throw PathsError(folder, "the failing test plug-in is never registered");
}

} // namespace

// This message is the text the registrant's warning line quotes after "threw an error:".
void FailingPlugin::checkRegistration() { throw std::runtime_error("registration check failed"); }

std::string FailingPlugin::temporaryDirectory() const { notRegistered("temporary"); }

std::string FailingPlugin::applicationSupportDirectory() const
{
    notRegistered("application support");
}

std::string FailingPlugin::documentsDirectory() const { notRegistered("documents"); }

std::string FailingPlugin::downloadsDirectory() const { notRegistered("downloads"); }

} // namespace plugins
