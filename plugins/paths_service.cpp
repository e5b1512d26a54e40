// The process-wide current paths service, and the error its implementations throw.
#include "plugins/paths_service.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace plugins {

namespace {

std::atomic<PathsService*> s_current { nullptr };

// Every instance ever made current, owned here until exit so that replacing the current service
// cannot leave a caller holding a dangling pointer. Registration happens a handful of times at
// most, so this stays tiny.
struct Instances {
    std::mutex mutex;
    std::vector<std::unique_ptr<PathsService>> owned;
};

Instances& instances()
{
    static Instances s_instances;
    return s_instances;
}

std::string errorMessage(std::string_view folder, std::string_view reason)
{
    std::string message = "cannot find the ";
    message += folder;
    message += " folder: ";
    message += reason;
    return message;
}

} // namespace

PathsError::PathsError(std::string_view folder, std::string_view reason)
    : std::runtime_error(errorMessage(folder, reason))
    , m_folder(folder)
{
}

PathsService* PathsService::current() noexcept { return s_current.load(std::memory_order_acquire); }

void PathsService::setCurrent(std::unique_ptr<PathsService> service)
{
    Instances& all = instances();
    const std::lock_guard lock(all.mutex);
    PathsService* next = service.get();
    if (service)
        all.owned.push_back(std::move(service));
    s_current.store(next, std::memory_order_release);
}

} // namespace plugins
