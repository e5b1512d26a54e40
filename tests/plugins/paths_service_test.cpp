// The paths service: its process-wide registry, and this platform's implementation for real.
#include "plugins/paths_service.h"
#include "tests/support/files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#if defined(__linux__)
#include "plugins/linux/xdg_paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#elif defined(_WIN32)
#include "plugins/windows/known_folders_paths.h"

#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using plugins::PathsService;

// A service whose registration check can be made to fail.
class SwitchablePaths final : public PathsService {
public:
    // Static, so it is shared by every test in this binary; a test that sets it to false sets it
    // back to true at once, so later registrations of this type pass.
    static inline bool s_available = true;

    // Throwing here makes registerPathsService<SwitchablePaths>() throw, as the first test below
    // expects.
    static void checkRegistration()
    {
        if (!s_available)
            throw std::runtime_error("not available in this test");
    }

    // Fixed strings, so a test can tell that this type answered and that an instance is still
    // callable.
    std::string temporaryDirectory() const override { return "switchable-temporary"; }
    std::string applicationSupportDirectory() const override { return "switchable-support"; }
    std::string documentsDirectory() const override { return "switchable-documents"; }
    std::string downloadsDirectory() const override { return "switchable-downloads"; }
};

// Registers once so that a current service exists, then makes the check fail: the exception must
// reach the caller, and current() must still be the first instance, so a failed check replaces
// nothing.
TEST(PathsService, FailedCheckPropagatesAndKeepsTheCurrentService)
{
    SwitchablePaths::s_available = true;
    plugins::registerPathsService<SwitchablePaths>();
    PathsService* const before = PathsService::current();
    ASSERT_NE(before, nullptr);

    SwitchablePaths::s_available = false;
    EXPECT_THROW(plugins::registerPathsService<SwitchablePaths>(), std::runtime_error);
    // Restored straight after the throw so the registrations in later tests pass.
    SwitchablePaths::s_available = true;
    EXPECT_EQ(PathsService::current(), before);
}

// Two registrations of the same type must give two distinct instances. The first must stay
// callable after it is replaced, and the second after current is cleared, so an instance outlives
// its time as current.
TEST(PathsService, EachRegistrationMakesANewInstanceAndEarlierOnesStayUsable)
{
    SwitchablePaths::s_available = true;
    plugins::registerPathsService<SwitchablePaths>();
    PathsService* const first = PathsService::current();
    plugins::registerPathsService<SwitchablePaths>();
    PathsService* const second = PathsService::current();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // A pointer handed out before the replacement still works (the sanitizer build would catch
    // a use after free here).
    EXPECT_EQ(first->documentsDirectory(), "switchable-documents");

    // Clearing with nullptr must leave the instance alive, since second is called again below.
    PathsService::setCurrent(nullptr);
    EXPECT_EQ(PathsService::current(), nullptr);
    EXPECT_EQ(second->downloadsDirectory(), "switchable-downloads");
}

using Folder = std::string (PathsService::*)() const;

#if defined(__linux__)

// Sets and unsets environment variables, and puts them all back when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Restores in reverse order of set(), so a name set twice gets its oldest saved value last.
    // Example: HOME is "/a", set to "/b" then "/c"; the saved entries "/a" and "/b" restore "/b"
    // first and then "/a", which stays.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    /// Sets `name` to `value`, or unsets it for nullptr.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // Records the old value on every call, even for a name set before, which the reverse
        // restore relies on; nullopt marks a name that was unset, so the destructor unsets it
        // instead of setting it to an empty string.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A private home folder and an environment with none of the variables the service reads.
class XdgPathsTest : public ::testing::Test {
protected:
    // Points HOME at a fresh folder and unsets every variable the service reads, so results depend
    // only on what each test sets; .config is made so tests can write user-dirs.dirs into it.
    void SetUp() override
    {
        m_root = ui::test::temporaryFolder("xdg-paths-test");
        m_home = m_root / "home";
        fs::create_directories(m_home / ".config");
        // m_environment puts all of these back when the fixture is destroyed, which happens after
        // TearDown.
        m_environment.set("HOME", m_home.c_str());
        for (const char* name : { "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR",
                 "XDG_DOWNLOAD_DIR" })
            m_environment.set(name, nullptr);
    }

    // Removal errors are ignored so that a folder left half-made cannot fail the test on its way
    // out.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Makes the parent folders first; binary mode writes the text unchanged, so a case with "\r\n"
    // reaches the file as given.
    void writeFile(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path m_root;
    fs::path m_home;
    ScopedEnvironment m_environment;
    // Used directly, without registration, by most tests below.
    plugins::XdgPaths m_paths;
};

// Each case sets one variable on top of the cleared environment. An unset, empty or relative value
// falls back to the default: TMPDIR="tmp/relative" gives "/tmp". An absolute value is used as
// given, except that the support folder appends the application's name: XDG_DATA_HOME="/srv/data"
// gives "/srv/data/new-version-installer".
TEST_F(XdgPathsTest, EachFolderTakesItsAbsoluteVariableOrItsDefault)
{
    const struct {
        const char* folder;
        Folder get;
        const char* variable;
        const char* value;
        fs::path expected;
    } cases[] = {
        { "temporary", &PathsService::temporaryDirectory, "TMPDIR", nullptr, "/tmp" },
        { "temporary", &PathsService::temporaryDirectory, "TMPDIR", "/var/tmp/mine",
            "/var/tmp/mine" },
        { "temporary", &PathsService::temporaryDirectory, "TMPDIR", "", "/tmp" },
        { "temporary", &PathsService::temporaryDirectory, "TMPDIR", "tmp/relative", "/tmp" },
        { "support", &PathsService::applicationSupportDirectory, "XDG_DATA_HOME", nullptr,
            m_home / ".local/share/new-version-installer" },
        { "support", &PathsService::applicationSupportDirectory, "XDG_DATA_HOME", "/srv/data",
            "/srv/data/new-version-installer" },
        { "support", &PathsService::applicationSupportDirectory, "XDG_DATA_HOME", "data",
            m_home / ".local/share/new-version-installer" },
        { "documents", &PathsService::documentsDirectory, "XDG_DOCUMENTS_DIR", nullptr,
            m_home / "Documents" },
        { "documents", &PathsService::documentsDirectory, "XDG_DOCUMENTS_DIR", "/srv/papers",
            "/srv/papers" },
        { "documents", &PathsService::documentsDirectory, "XDG_DOCUMENTS_DIR", "",
            m_home / "Documents" },
        { "downloads", &PathsService::downloadsDirectory, "XDG_DOWNLOAD_DIR", nullptr,
            m_home / "Downloads" },
        { "downloads", &PathsService::downloadsDirectory, "XDG_DOWNLOAD_DIR", "/srv/incoming",
            "/srv/incoming" },
        { "downloads", &PathsService::downloadsDirectory, "XDG_DOWNLOAD_DIR", "incoming",
            m_home / "Downloads" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " with " + c.variable + "="
            + (c.value ? "\"" + std::string(c.value) + "\"" : "(unset)"));
        // One scope per case, so each case's variable is put back before the next case sets its
        // own.
        ScopedEnvironment environment;
        environment.set(c.variable, c.value);
        EXPECT_EQ((m_paths.*c.get)(), c.expected);
    }
}

// Reads user-dirs.dirs from HOME/.config, since XDG_CONFIG_HOME is unset. An entry counts only
// with the exact key, blanks allowed around the key and "=", and a closed double-quoted value that
// is absolute or starts with $HOME followed by "/" or its end. Backslash escapes a quote,
// backslash or "$"; before a letter it stays. Any other form falls back to the default folder, and
// the last matching line wins.
TEST_F(XdgPathsTest, UserDirsFileIsReadWithHomeExpansionAndQuoting)
{
    const struct {
        const char* what;
        const char* file;
        Folder get;
        fs::path expected;
    } cases[] = {
        { "home-relative", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
            &PathsService::documentsDirectory, m_home / "Papers" },
        { "absolute", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", &PathsService::documentsDirectory,
            "/srv/papers" },
        { "home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", &PathsService::documentsDirectory,
            m_home },
        { "escapes and blanks", "  XDG_DOCUMENTS_DIR = \"$HOME/My \\\"Own\\\" \\\\Papers\"\n",
            &PathsService::documentsDirectory, m_home / "My \"Own\" \\Papers" },
        { "downloads among others",
            "# written by "
            "hand\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n",
            &PathsService::downloadsDirectory, m_home / "Incoming" },
        { "the last line wins",
            "XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n",
            &PathsService::documentsDirectory, m_home / "second" },
        { "CRLF line ends", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\r\n",
            &PathsService::documentsDirectory, m_home / "Papers" },
        { "comment", "# XDG_DOCUMENTS_DIR=\"/commented\"\n", &PathsService::documentsDirectory,
            m_home / "Documents" },
        { "relative value", "XDG_DOCUMENTS_DIR=\"Papers\"\n", &PathsService::documentsDirectory,
            m_home / "Documents" },
        { "other variable", "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n",
            &PathsService::documentsDirectory, m_home / "Documents" },
        { "longer key", "XDG_DOCUMENTS_DIRS=\"/other\"\n", &PathsService::documentsDirectory,
            m_home / "Documents" },
        { "unquoted", "XDG_DOCUMENTS_DIR=/srv/papers\n", &PathsService::documentsDirectory,
            m_home / "Documents" },
        { "unterminated", "XDG_DOCUMENTS_DIR=\"/srv/papers\n", &PathsService::documentsDirectory,
            m_home / "Documents" },
        { "escaped $HOME is literal, so relative", "XDG_DOCUMENTS_DIR=\"\\$HOME/x\"\n",
            &PathsService::documentsDirectory, m_home / "Documents" },
        { "a backslash before a letter stays", "XDG_DOCUMENTS_DIR=\"/srv/a\\b\"\n",
            &PathsService::documentsDirectory, "/srv/a\\b" },
        { "another variable", "XDG_DOCUMENTS_DIR=\"/srv/$USER\"\n",
            &PathsService::documentsDirectory, m_home / "Documents" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so no entry carries over into the next case.
        writeFile(m_home / ".config/user-dirs.dirs", c.file);
        EXPECT_EQ((m_paths.*c.get)(), c.expected);
    }
}

// Traces the precedence. An absolute XDG_CONFIG_HOME selects its own file ("from-config-home"). A
// relative one is ignored, so HOME/.config is read ("from-default"). A set XDG_DOCUMENTS_DIR then
// wins over both files.
TEST_F(XdgPathsTest, EnvironmentBeatsTheUserDirsFileFoundThroughXdgConfigHome)
{
    writeFile(m_home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/from-default\"\n");
    writeFile(m_root / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/from-config-home\"\n");

    // m_environment records each change, so the fixture undoes these too.
    m_environment.set("XDG_CONFIG_HOME", (m_root / "config").c_str());
    EXPECT_EQ(m_paths.documentsDirectory(), m_home / "from-config-home");
    m_environment.set("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(m_paths.documentsDirectory(), m_home / "from-default") << "relative: ignored";
    m_environment.set("XDG_DOCUMENTS_DIR", "/srv/from-environment");
    EXPECT_EQ(m_paths.documentsDirectory(), "/srv/from-environment");
}

// With HOME unset, empty or relative, both the registration check and the folders must use the
// user database's home for the current uid. Without such an entry, with an absolute home, the test
// fails rather than skips.
TEST_F(XdgPathsTest, HomeFallsBackToTheUserDatabase)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_TRUE(user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        << "this test needs a user database entry with a home folder for uid " << getuid();
    const fs::path databaseHome = user->pw_dir;

    for (const char* home : { static_cast<const char*>(nullptr), "", "relative/home" }) {
        SCOPED_TRACE(home ? "HOME=\"" + std::string(home) + "\"" : "HOME unset");
        ScopedEnvironment environment;
        environment.set("HOME", home);
        EXPECT_NO_THROW(plugins::XdgPaths::checkRegistration());
        EXPECT_EQ(m_paths.downloadsDirectory(), databaseHome / "Downloads");
        EXPECT_EQ(m_paths.applicationSupportDirectory(),
            databaseHome / ".local/share/new-version-installer");
    }
}

TEST_F(XdgPathsTest, AbsoluteUserDirsEntryNeedsNoHomeFolder)
{
    // A user with no home at all: HOME unset and no entry in the user database. Only root can
    // become such a user, in a child process.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as a user the user database does not know";
    // Counts up from 54321 to the first uid with no user database entry, so getpwuid finds nothing
    // for the child after setuid.
    uid_t stranger = 54321;
    while (getpwuid(stranger) != nullptr)
        ++stranger;
    writeFile(m_root / "config/user-dirs.dirs",
        "XDG_DOCUMENTS_DIR=\"/srv/papers\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    // Lets others search m_root, so the child, running as an unknown uid, can still reach
    // config/user-dirs.dirs below it.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    m_environment.set("XDG_CONFIG_HOME", (m_root / "config").c_str());
    // Unset before fork so the child inherits it; m_environment restores HOME in the parent only.
    m_environment.set("HOME", nullptr);

    // Exit status: 0 when all holds, else the number of the first check that failed.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child ends only through _exit, which skips destructors and exit handlers, so its copy of
    // the fixture neither restores the environment nor removes m_root while the parent still needs
    // them.
    if (child == 0) {
        if (setuid(stranger) != 0)
            _exit(10);
        try {
            // Without any home the check must throw PathsError; reaching _exit(1) means it passed.
            plugins::XdgPaths::checkRegistration();
            _exit(1);
        } catch (const plugins::PathsError&) {
        }
        try {
            // An absolute entry needs no home, so documents must give "/srv/papers" without
            // throwing.
            if (m_paths.documentsDirectory() != "/srv/papers")
                _exit(2);
        } catch (const plugins::PathsError&) {
            _exit(3);
        }
        try {
            // This entry starts with $HOME, so with no home it must throw.
            m_paths.downloadsDirectory();
            _exit(4);
        } catch (const plugins::PathsError&) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: registration passed without a home; 2: wrong documents folder; 3: documents "
           "needed a home; 4: a $HOME entry was resolved without one; 10: setuid failed";
}

TEST_F(XdgPathsTest, RegisteringMakesAnXdgServiceCurrent)
{
    // registerPlugin must make current() an XdgPaths, which then reads the fixture's HOME:
    // documents defaults to HOME/Documents.
    plugins::XdgPaths::registerPlugin();
    const auto* current = dynamic_cast<const plugins::XdgPaths*>(PathsService::current());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->documentsDirectory(), m_home / "Documents");
}

#elif defined(_WIN32)

/// A folder the service named, as a path (UTF-8 on Windows, bytes elsewhere).
fs::path asPath(const std::string& folder)
{
    // Copying the bytes into a u8string makes fs::path read them as UTF-8; built from std::string,
    // the path would use the narrow code page on Windows.
    return fs::path(std::u8string(folder.begin(), folder.end()));
}
TEST(KnownFoldersPaths, FoldersAreExistingAbsoluteDirectories)
{
    plugins::KnownFoldersPaths::registerPlugin();
    const PathsService* paths = PathsService::current();
    ASSERT_NE(dynamic_cast<const plugins::KnownFoldersPaths*>(paths), nullptr);

    const struct {
        const char* folder;
        Folder get;
    } cases[] = {
        { "temporary", &PathsService::temporaryDirectory },
        { "documents", &PathsService::documentsDirectory },
        { "downloads", &PathsService::downloadsDirectory },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = asPath((paths->*c.get)());
        EXPECT_TRUE(folder.is_absolute()) << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        // has_filename is false for a path ending in a separator, such as "C:\\Temp\\".
        EXPECT_TRUE(folder.has_filename()) << folder << " ends with a separator";
    }

    // The application's own folder is made by the application, so only its parent exists.
    const fs::path support = asPath(paths->applicationSupportDirectory());
    EXPECT_TRUE(support.is_absolute()) << support;
    EXPECT_EQ(support.filename(), "new-version-installer");
    EXPECT_TRUE(fs::is_directory(support.parent_path())) << support;
}

// A broken profile (AppData pointing nowhere) fails the registration check with the shell's
// error, instead of passing and failing at the first use.
TEST(KnownFoldersPaths, RegistrationChecksTheApplicationDataFolder)
{
    // The per-user shell folders key. The test points its AppData value at a drive that does not
    // exist, then restores the old value.
    constexpr wchar_t key[]
        = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY folders = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders),
        ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    std::wstring saved;
    // Called with no buffer, this only reports the value's type and size in bytes.
    const bool hadValue
        = RegQueryValueExW(folders, L"AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (hadValue) {
        // One wchar_t more than size holds, so a value stored without a terminating null still
        // fits; size keeps the byte count read, and that count is written back unchanged.
        saved.resize(size / sizeof(wchar_t) + 1);
        RegQueryValueExW(
            folders, L"AppData", nullptr, &type, reinterpret_cast<BYTE*>(saved.data()), &size);
    }
    const std::wstring nowhere = L"Q:\\no such drive\\AppData\\Roaming";
    ASSERT_EQ(RegSetValueExW(folders, L"AppData", 0, REG_EXPAND_SZ,
                  reinterpret_cast<const BYTE*>(nowhere.c_str()),
                  static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);

    bool threw = false;
    std::string message;
    try {
        plugins::KnownFoldersPaths::checkRegistration();
    } catch (const plugins::PathsError& error) {
        threw = true;
        message = error.what();
    }

    // Restored before any result is checked, so a failed expectation cannot leave AppData pointing
    // nowhere.
    if (hadValue)
        RegSetValueExW(
            folders, L"AppData", 0, type, reinterpret_cast<const BYTE*>(saved.data()), size);
    else
        RegDeleteValueW(folders, L"AppData");
    RegCloseKey(folders);

    EXPECT_TRUE(threw) << "the check passed with AppData at " << fs::path(nowhere);
    EXPECT_NE(message.find("application support"), std::string::npos) << message;
    // The message must name the folder and carry the shell's error code in hex.
    EXPECT_NE(message.find("HRESULT 0x"), std::string::npos) << message;
    // Passing again after the restore shows that the earlier failure came from the changed value.
    EXPECT_NO_THROW(plugins::KnownFoldersPaths::checkRegistration()) << "after restoring AppData";
}

// Folders come as UTF-8, whatever the characters, and without GetTempPathW's trailing
// backslash unless the folder is a drive's root.
TEST(KnownFoldersPaths, TheTemporaryFolderIsUtf8WithoutATrailingSeparator)
{
    const fs::path base = fs::temp_directory_path();
    // A non-ASCII folder name, so the test can see whether the UTF-16 result is converted to
    // UTF-8.
    const fs::path cyrillic = base / L"хувилбар \u00e9";
    fs::create_directories(cyrillic);
    // 32768 wide characters holds the longest value an environment variable can have.
    wchar_t saved[32768] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, 32768);
    const plugins::KnownFoldersPaths paths;
    // GetTempPathW reads TMP; the trailing backslash given here must be gone from the result,
    // which must equal the path's UTF-8 bytes.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", (cyrillic.wstring() + L"\\").c_str()));
    const std::string named = paths.temporaryDirectory();
    const std::u8string expected = cyrillic.u8string();
    EXPECT_EQ(named, std::string(expected.begin(), expected.end()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", L"C:\\"));
    // A drive root keeps its backslash: "C:\\" comes back unchanged.
    EXPECT_EQ(paths.temporaryDirectory(), "C:\\");
    // A saved length of zero means TMP had no value, and passing nullptr removes the variable
    // again.
    SetEnvironmentVariableW(L"TMP", savedLength ? saved : nullptr);
    fs::remove(cyrillic);
}

#endif

} // namespace
