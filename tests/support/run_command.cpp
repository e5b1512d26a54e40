// Runs a built program to its end and collects what it did (POSIX only).
#include "tests/support/run_command.h"

#ifndef _WIN32

#include "tests/support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ui::test {

// Writes input to in.txt in a fresh temporary folder and has the shell redirect the three streams
// to files. It then reads the files back and removes the folder.
CommandResult runCommand(const std::string& executable, const std::string& arguments,
    const std::string& input, const char* stdoutPath)
{
    const std::filesystem::path dir = temporaryFolder("run-command");
    const auto inPath = dir / "in.txt";
    const auto outPath = dir / "out.txt";
    const auto errPath = dir / "err.txt";
    std::ofstream(inPath, std::ios::binary) << input;

    // Only the executable and the file paths are put in single quotes. The arguments go in as
    // given, so the caller quotes them. Without stdoutPath, standard output goes to out.txt.
    const std::string command = "'" + executable + "' " + arguments + " < '" + inPath.string()
        + "' > '" + (stdoutPath ? std::string(stdoutPath) : outPath.string()) + "' 2> '"
        + errPath.string() + "'";
    const int status = std::system(command.c_str());
    CommandResult result;
    // std::system returns -1 when it cannot run the command at all. In that case exitCode keeps
    // its -1.
    if (status != -1)
        result.exitCode = decodeStatus(status);
    // When stdoutPath is given, nothing was written to out.txt, so out is left empty.
    result.out = stdoutPath ? std::string() : readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove_all(dir);
    return result;
}

CommandResult runProgram(const std::vector<std::string>& arguments,
    const EnvironmentChanges& changes, Clock::duration timeout)
{
    ChildProcess child(arguments, changes);
    CommandResult result;
    auto status = child.waitForExit(timeout);
    // An empty status means the program did not end within the timeout. Its group is killed and
    // the status is read again after the kill.
    if (!status) {
        child.killGroup();
        status = child.exitStatus();
        result.timedOut = true;
    }
    // When no status is available even after the kill, the exit code is -1.
    result.exitCode = status.value_or(-1);
    result.out = child.standardOutput();
    result.err = child.standardError();
    return result;
}

std::string describe(const std::vector<std::string>& arguments, const CommandResult& result)
{
    std::string text = "`";
    for (const auto& argument : arguments)
        text += (text.size() == 1 ? "" : " ") + argument;
    text += "` ";
    if (result.timedOut)
        text += "did not finish in time";
    else
        text += "exited with " + std::to_string(result.exitCode);
    if (!result.err.empty())
        text += ": " + result.err;
    return text;
}

} // namespace ui::test

#endif
