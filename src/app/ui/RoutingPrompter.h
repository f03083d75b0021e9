#pragma once

#include "common/Prompter.h"

#include <string>
#include <vector>

namespace ardelon {

// The main window's prompter: passes everything to the program's prompter, except while
// work runs that nobody asked for (reopening the last files at start). Then messages are
// collected for one status-bar line instead of boxes, and questions are answered No.
class RoutingPrompter : public Prompter {
public:
    explicit RoutingPrompter(Prompter& target) : m_target(target) {}

    // While a Quiet lives, messages go into `heard`.
    class Quiet {
    public:
        Quiet(RoutingPrompter& router, std::vector<std::string>& heard) : m_router(router), m_before(router.m_sink) {
            router.m_sink = &heard;
        }
        ~Quiet() { m_router.m_sink = m_before; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        RoutingPrompter& m_router;
        std::vector<std::string>* m_before;
    };

    void information(const std::string& text) override { m_sink ? m_sink->push_back(text) : m_target.information(text); }
    void warning(const std::string& text) override { m_sink ? m_sink->push_back(text) : m_target.warning(text); }
    void error(const std::string& text) override { m_sink ? m_sink->push_back(text) : m_target.error(text); }
    bool confirm(const std::string& text) override {
        if (!m_sink)
            return m_target.confirm(text);
        m_sink->push_back(text);
        return false;
    }
    bool okCancel(const std::string& text) override {
        if (!m_sink)
            return m_target.okCancel(text);
        m_sink->push_back(text);
        return false;
    }
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override {
        return m_sink ? false : m_target.askText(caption, prompt, value);
    }

private:
    Prompter& m_target;
    std::vector<std::string>* m_sink = nullptr;
};

} // namespace ardelon
