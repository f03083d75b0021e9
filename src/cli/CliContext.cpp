#include "cli/CliContext.h"

#include "common/Error.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace ardelon::cli {

void TerminalPrompter::information(const std::string& text) { std::cerr << text << "\n"; }
void TerminalPrompter::warning(const std::string& text) { std::cerr << "warning: " << text << "\n"; }
void TerminalPrompter::error(const std::string& text) { std::cerr << "error: " << text << "\n"; }

bool TerminalPrompter::confirm(const std::string& text) {
    if (!assumeYes)
        throw Error(text + " (pass --yes to confirm)");
    std::cerr << text << " yes\n";
    return true;
}

bool TerminalPrompter::okCancel(const std::string& text) { return confirm(text); }

bool TerminalPrompter::askText(const std::string&, const std::string& prompt, std::string& value) {
    // Commands pass every text as an argument; a question here is answered with the proposal.
    std::cerr << prompt << " " << value << "\n";
    return true;
}

TerminalProgress::TerminalProgress() : m_tty(::isatty(STDERR_FILENO) != 0) {}

void TerminalProgress::setMaximum(long long maximum) {
    m_max = maximum;
    m_lastPercent = -1;
    draw();
}
void TerminalProgress::setPosition(long long position) {
    m_pos = position;
    draw();
}
void TerminalProgress::step(long long by) {
    m_pos += by;
    draw();
}
void TerminalProgress::setText(const std::string& text) {
    m_text = text;
    m_lastPercent = -1;
    draw();
}
void TerminalProgress::finish() {
    if (m_tty && m_lastPercent >= 0)
        std::fputs("\r\033[K", stderr);
    m_lastPercent = -1;
}

void TerminalProgress::draw() {
    if (!m_tty || m_max <= 0)
        return;
    int percent = static_cast<int>(100 * std::min(m_pos, m_max) / m_max);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", m_text.c_str(), filled, "==============================",
                 30 - filled, "", percent);
    std::fflush(stderr);
}

} // namespace ardelon::cli
