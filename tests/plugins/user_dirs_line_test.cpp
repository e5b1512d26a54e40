// Reading one user-dirs.dirs line as a POSIX shell would when it sources the file.
#include "plugins/linux/user_dirs_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using plugins::parseUserDirsLine;

constexpr std::string_view key = "XDG_DOCUMENTS_DIR";

TEST(UserDirsLine, QuotingFollowsTheShell)
{
    const struct {
        std::string_view line;
        // nullopt: the line gives no value.
        std::optional<bool> insideHome;
        const char* path;
    } cases[] = {
        { R"(XDG_DOCUMENTS_DIR="$HOME/Papers")", true, "Papers" },
        { R"(XDG_DOCUMENTS_DIR="$HOME")", true, "" },
        { R"(XDG_DOCUMENTS_DIR="$HOME/")", true, "" },
        { R"(XDG_DOCUMENTS_DIR="$HOME//a/b")", true, "a/b" },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers")", false, "/srv/papers" },
        { " \tXDG_DOCUMENTS_DIR = \"/srv/papers\"", false, "/srv/papers" },
        // A backslash escapes only $ ` " and \ inside double quotes; before others it stays.
        { R"(XDG_DOCUMENTS_DIR="$HOME/a\"b\\c\$d\`e")", true, R"(a"b\c$d`e)" },
        { R"(XDG_DOCUMENTS_DIR="/srv/a\b\n\ c")", false, R"(/srv/a\b\n\ c)" },
        { R"(XDG_DOCUMENTS_DIR="/srv/a\\")", false, R"(/srv/a\)" },
        // An escaped $HOME is literal text, so the value is relative, so it is ignored.
        { R"(XDG_DOCUMENTS_DIR="\$HOME/x")", std::nullopt, nullptr },
        // What a shell would expand is not guessed at.
        { R"(XDG_DOCUMENTS_DIR="$HOMEWORK/x")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/$USER")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="$HOME/$USER")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/`id`")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="$HOME-x")", std::nullopt, nullptr },
        // What may follow the closing quote.
        { "XDG_DOCUMENTS_DIR=\"/srv/papers\"\r", false, "/srv/papers" },
        { "XDG_DOCUMENTS_DIR=\"/srv/papers\" \t# moved", false, "/srv/papers" },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers"#x)", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers"x)", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers" x)", std::nullopt, nullptr },
        // Not an assignment of this key to a quoted absolute or home path.
        { R"(XDG_DOCUMENTS_DIR="Papers")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR=/srv/papers)", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR='/srv/papers')", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers)", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="/srv/papers\")", std::nullopt, nullptr },
        { R"(# XDG_DOCUMENTS_DIR="/srv/papers")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIRS="/srv/papers")", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS="/srv/papers")", std::nullopt, nullptr },
        { "", std::nullopt, nullptr },
        { "XDG_DOCUMENTS_DIR", std::nullopt, nullptr },
        { "XDG_DOCUMENTS_DIR=", std::nullopt, nullptr },
        { "XDG_DOCUMENTS_DIR=\"", std::nullopt, nullptr },
        { R"(XDG_DOCUMENTS_DIR="$HOME/Документы")", true, "Документы" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const auto entry = parseUserDirsLine(c.line, key);
        ASSERT_EQ(entry.has_value(), c.insideHome.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->insideHome, *c.insideHome);
        EXPECT_EQ(entry->path, c.path);
    }
}

} // namespace
