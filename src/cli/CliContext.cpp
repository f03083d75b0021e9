/*
 * Provides the terminal side of the command line. It holds a process-wide quiet switch for stderr
 * messages and a prompter that answers from flags instead of asking. It also escapes line breaks
 * for one-line output and draws a stderr progress bar only when stderr is a terminal.
 */
#include "cli/CliContext.h"

#include "common/Error.h"
#include "common/MessageText.h"

#include <cstdio>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace ardelon::cli {

namespace {
bool g_quietMessages = false;
} // namespace

void setQuietMessages(bool quiet) { g_quietMessages = quiet; }

void printMessage(const char* prefix, const std::string& text) {
    // Quiet mode still lets through messages whose prefix is exactly "error: ".
    if (g_quietMessages && std::string_view(prefix) != "error: ")
        return;
    std::cerr << prefix << messageLine(text) << "\n";
}

std::ostream& CliContext::report() {
    // An ostream with no buffer discards everything written to it, so quiet output costs the
    // callers nothing.
    static std::ostream nowhere(nullptr);
    return quiet ? nowhere : std::cout;
}

void TerminalPrompter::information(const std::string& text) { printMessage("", text); }
void TerminalPrompter::warning(const std::string& text) { printMessage("warning: ", text); }
void TerminalPrompter::error(const std::string& text) { printMessage("error: ", text); }

// Without --yes every confirmation ends the command with ExitRefused. With it, the question is
// echoed with "yes".
bool TerminalPrompter::confirm(const std::string& text) {
    if (!assumeYes)
        throw ExitError(text + " (pass --yes to confirm)", ExitRefused);
    printMessage("", text + " yes");
    return true;
}

bool TerminalPrompter::okCancel(const std::string& text) { return confirm(text); }

bool TerminalPrompter::askText(const std::string&, const std::string& prompt, std::string& value) {
    // Commands pass every text as an argument; a question here is answered with the proposal.
    printMessage("", prompt + " " + value);
    return true;
}

// Escapes line breaks and tabs as text: "a\nb" becomes "a\\nb".
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

TerminalProgress::TerminalProgress() : m_tty(::isatty(STDERR_FILENO) != 0) {}

void TerminalProgress::setText(const std::string& text) {
    m_text = text;
    redraw();
}

// The line is erased with "\r\033[K" only if a bar was actually drawn on a terminal.
void TerminalProgress::finish() {
    if (m_tty && maximum() > 0 && anythingShown())
        std::fputs("\r\033[K", stderr);
    forgetShown();
}

void TerminalProgress::showPercent(int percent) {
    if (!m_tty || maximum() <= 0)
        return;
    // The bar is 30 characters wide: 50 percent gives 15 '=' and 15 spaces.
    int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", m_text.c_str(), filled, "==============================",
                 30 - filled, "", percent);
    std::fflush(stderr);
}

} // namespace ardelon::cli
