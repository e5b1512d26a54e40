// The file-system-paths service: where this platform keeps the folders the application uses.
#pragma once

#include "program_name.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace plugins {

/// The folder the application keeps its own data in, inside the user's application data folder.
inline constexpr std::string_view applicationFolderName = ui::programName;

/// A folder could not be found. The message names the folder and says why, with the OS error
/// code when the OS failed.
class PathsError : public std::runtime_error {
public:
    /// `folder` is the folder asked for (e.g. "documents"); `reason` says why it has none and,
    /// where it can, what to do about it.
    PathsError(std::string_view folder, std::string_view reason);

    const std::string& folder() const noexcept { return m_folder; }

private:
    std::string m_folder;
};

/// The folders of this platform: temporary files, the application's data, the user's documents
/// and downloads. A folder returned may not exist yet; none is created. Folders are absolute
/// paths, as strings: UTF-8 on Windows,
/// the file system's own bytes elsewhere; `std::filesystem::path(std::u8string)` takes either.
/// (A std::filesystem::path in the interface would link the whole C++ locale into a statically
/// linked executable that never calls the service.) One process-wide instance
/// is current, set by the platform's plug-in when the registrant registers it.
class PathsService {
public:
    virtual ~PathsService() = default;

    /// The folder for temporary files. Throws PathsError when there is none.
    virtual std::string temporaryDirectory() const = 0;
    /// The application's own data folder (applicationFolderName inside the user's application
    /// data folder). Throws PathsError when there is none.
    virtual std::string applicationSupportDirectory() const = 0;
    /// The user's documents folder. Throws PathsError when there is none.
    virtual std::string documentsDirectory() const = 0;
    /// The user's downloads folder. Throws PathsError when there is none.
    virtual std::string downloadsDirectory() const = 0;

    /// The current service, or nullptr when none has been registered.
    static PathsService* current() noexcept;
    /// Makes `service` current (nullptr: none). The instance it replaces stays alive until the
    /// process exits, so a pointer once returned by current() never dangles.
    static void setCurrent(std::unique_ptr<PathsService> service);
};

/// Registers `Implementation` as the paths service: runs its static checkRegistration(), which
/// throws when the implementation cannot work in this process (the current service then stays
/// as it was), and then makes a new instance of it current.
template <class Implementation> void registerPathsService()
{
    static_assert(std::is_base_of_v<PathsService, Implementation>,
        "a paths service implementation derives from plugins::PathsService");
    Implementation::checkRegistration();
    PathsService::setCurrent(std::make_unique<Implementation>());
}

} // namespace plugins
