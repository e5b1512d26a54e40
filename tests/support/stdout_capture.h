// Captures what the process writes to its standard output, below the C runtime's buffering.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ui::test {

namespace detail {

#if defined(_WIN32)
inline int duplicate(int fd) { return _dup(fd); }
inline int duplicateOnto(int fd, int target) { return _dup2(fd, target); }
inline void closeDescriptor(int fd) { _close(fd); }
inline int descriptorOf(std::FILE* file) { return _fileno(file); }
#else
inline int duplicate(int fd) { return dup(fd); }
inline int duplicateOnto(int fd, int target) { return dup2(fd, target); }
inline void closeDescriptor(int fd) { close(fd); }
inline int descriptorOf(std::FILE* file) { return fileno(file); }
#endif

} // namespace detail

/// Sends file descriptor 1 to a temporary file from construction until text(). On Windows the C
/// runtime of a console program moves the process's standard output handle along with
/// descriptor 1, so what is written through GetStdHandle is captured too.
class StdoutCapture {
public:
    StdoutCapture()
    {
        m_path = std::filesystem::temp_directory_path()
            / ("captured-stdout-" + std::to_string(std::random_device {}()) + ".txt");
        std::fflush(stdout);
        m_file = std::fopen(m_path.string().c_str(), "wb");
        EXPECT_NE(m_file, nullptr) << "cannot create " << m_path;
        if (m_file == nullptr)
            return;
        m_saved = detail::duplicate(1);
        EXPECT_NE(m_saved, -1) << "cannot duplicate descriptor 1";
        EXPECT_NE(detail::duplicateOnto(detail::descriptorOf(m_file), 1), -1)
            << "cannot redirect descriptor 1 to " << m_path;
    }

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    ~StdoutCapture()
    {
        restore();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }

    /// Stops capturing and returns every byte written meanwhile.
    std::string text()
    {
        restore();
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void restore()
    {
        if (m_file == nullptr)
            return;
        std::fflush(stdout);
        if (m_saved != -1) {
            detail::duplicateOnto(m_saved, 1);
            detail::closeDescriptor(m_saved);
            m_saved = -1;
        }
        std::fclose(m_file);
        m_file = nullptr;
    }

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

} // namespace ui::test
