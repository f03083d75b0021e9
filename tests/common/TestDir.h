#pragma once

#include <filesystem>
#include <random>
#include <string>

// A fresh temporary folder, removed with everything in it at the end of the test.
class TestDir {
public:
    TestDir() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("ardelon-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TestDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;
    std::string path() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
