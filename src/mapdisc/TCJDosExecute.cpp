/*
 * Runs the set program with its output on a pipe, polls that pipe in 10 ms steps and passes each
 * complete line to OnNewLine. It returns the child's exit status once the pipe reaches end of file
 * or Abort is seen. OnWorking runs on every pass of the read loop, so a handler there can call
 * Abort; Execute then sends SIGTERM, stops reading and still waits for the child to end.
 */
#include "mapdisc/TCJDosExecute.h"

#include "common/Error.h"
#include "common/Process.h"
#include "common/TextCodec.h"
#include "common/Translator.h"

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ardelon::mapdisc {

std::string TCJDosExecute::CommandLine() const {
    return m_program.empty() ? std::string() : formatCommandLine(m_program, m_arguments);
}

// Cuts every complete line from pending and erases what was consumed, so a partial line waits for
// the next read; e.g. with CR LF endings, "ab\r\ncd" delivers "ab" and leaves "cd".
void TCJDosExecute::deliverLines(std::string& pending) {
    size_t start = 0;
    while (true) {
        size_t end;
        size_t endLength;
        if (UnxiCRLF) {
            end = pending.find('\n', start);
            endLength = 1;
        } else {
            end = pending.find("\r\n", start);
            endLength = 2;
        }
        if (end == std::string::npos)
            break;
        // Console tools write the locale's encoding, UTF-8 here; a stray byte must not
        // break the log.
        std::string line = sanitizeUtf8(std::string_view(pending).substr(start, end - start));
        start = end + endLength;
        if (OnNewLine)
            OnNewLine(*this, line);
    }
    pending.erase(0, start);
}

uint32_t TCJDosExecute::Execute() {
    // Cleared here so an Abort from an earlier run does not stop this one.
    m_abort = false;
    if (m_program.empty())
        return 9999;

    std::string executable = findExecutable(m_program);
    // The program runs in its own folder, where a relative path would name another file.
    if (!executable.empty() && executable.front() != '/')
        executable = std::filesystem::absolute(executable).lexically_normal().string();
    int fds[2];
    if (executable.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        throw Error(tr("Can't create process!\rExecutable file: ") + m_program);
    int pid = spawnProcess(executable, m_arguments, m_folder, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw Error(tr("Can't create process!\rExecutable file: ") + m_program);
    }

    std::string pending;
    char buffer[4096];
    while (true) {
        if (OnWorking)
            OnWorking(*this);
        pollfd p{fds[0], POLLIN, 0};
        // The 10 ms timeout bounds the time between OnWorking calls while the program is silent.
        int ready = ::poll(&p, 1, 10);
        // An interrupted poll just repeats the loop; any other poll error ends reading.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes means end of file; text still in pending without a line end is dropped.
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            deliverLines(pending);
        }
        if (m_abort) {
            ::kill(pid, SIGTERM);
            break;
        }
    }
    ::close(fds[0]);

    int status = 0;
    // Retries a wait interrupted by a signal, so the child is reaped even after an abort.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return static_cast<uint32_t>(128 + WTERMSIG(status));
    return 9999;
}

} // namespace ardelon::mapdisc
