#pragma once

#include "TestDir.h"
#include "common/TextFile.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The catalogue server of catalogue_server.py, on 127.0.0.1 and a free port, serving
// the files of its own folder (root()). Stopped when the object goes.
class CatalogueServer {
public:
    CatalogueServer() {
        std::filesystem::create_directories(m_dir.file("www"));
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string script = ARDELON_CATALOGUE_SERVER;
            const std::string www = root(), log = logFile();
            ::execlp("python3", "python3", script.c_str(), www.c_str(), log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[64] = {0};
        if (!f || !std::fgets(line, sizeof line, f) || std::sscanf(line, "PORT %d", &m_port) != 1)
            throw std::runtime_error("the catalogue server did not start");
        std::fclose(f);
    }
    ~CatalogueServer() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = {}) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }
    std::string root() const { return m_dir.file("www"); }
    void put(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(root() + "/" + name).parent_path());
        ardelon::writeFileBytes(root() + "/" + name, bytes);
    }
    void remove(const std::string& name) const { std::filesystem::remove(root() + "/" + name); }
    // "1" makes the cache check say the cached catalogue is outdated.
    void setCheckAnswer(const std::string& answer) const { put("check-answer", answer); }

    std::string logFile() const { return m_dir.file("requests.log"); }
    // The requests so far, one JSON line each; forgetting them starts a new count.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(logFile()))
            return out;
        for (const auto& line : ardelon::splitLines(ardelon::readFileBytes(logFile())))
            out.push_back(line);
        return out;
    }
    void forgetRequests() const { std::filesystem::remove(logFile()); }

private:
    TestDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};
