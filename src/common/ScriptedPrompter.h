/*
 * Test doubles. ScriptedPrompter takes answers from a first-in-first-out queue, one per question,
 * and logs every call as a kind and a text. Information, warning and error only log, while
 * confirm, okCancel and askText log and then take the next answer. RecordingProgress keeps the
 * last maximum and position, every text and whether finish was called.
 */
#pragma once

#include "common/Error.h"
#include "common/Progress.h"
#include "common/Prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace ardelon {

// A Prompter that answers from a script and records every message, for tests and
// for unattended runs. Questions without a scripted answer raise an Error, so a
// test never passes on an unexpected question.
class ScriptedPrompter : public Prompter {
public:
    struct Message {
        std::string kind; // "information", "warning", "error", "confirm", "okCancel", "askText"
        std::string text;
    };

    // answerNo and answerCancel queue the same answer, so either one scripts a No or a Cancel;
    // answerYes also serves as OK.
    void answerYes() { m_answers.push_back({true, {}}); }
    void answerNo() { m_answers.push_back({false, {}}); }
    void answerText(const std::string& text) { m_answers.push_back({true, text}); }
    void answerCancel() { m_answers.push_back({false, {}}); }

    void information(const std::string& text) override { m_messages.push_back({"information", text}); }
    void warning(const std::string& text) override { m_messages.push_back({"warning", text}); }
    void error(const std::string& text) override { m_messages.push_back({"error", text}); }
    bool confirm(const std::string& text) override {
        // The question is logged before its answer is taken, so one that throws for lack of an
        // answer still shows in messages().
        m_messages.push_back({"confirm", text});
        return next(text).yes;
    }
    bool okCancel(const std::string& text) override {
        m_messages.push_back({"okCancel", text});
        return next(text).yes;
    }
    // The log joins caption and prompt with ": ", but a missing answer's error names only the
    // prompt; on a refusal, value keeps its proposed text.
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override {
        m_messages.push_back({"askText", caption + ": " + prompt});
        Answer a = next(prompt);
        if (a.yes)
            value = a.text;
        return a.yes;
    }

    const std::vector<Message>& messages() const { return m_messages; }
    std::vector<std::string> texts(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& m : m_messages)
            if (m.kind == kind)
                out.push_back(m.text);
        return out;
    }
    // True while scripted answers remain unused, so a test can check that every expected question
    // was asked.
    bool pendingAnswers() const { return !m_answers.empty(); }
    void clear() {
        m_messages.clear();
        m_answers.clear();
    }

private:
    struct Answer {
        bool yes;
        std::string text;
    };
    Answer next(const std::string& question) {
        if (m_answers.empty())
            throw Error("unexpected question: " + question);
        Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::deque<Answer> m_answers;
    std::vector<Message> m_messages;
};

// A Progress that remembers what it was told.
class RecordingProgress : public Progress {
public:
    long long maximum = 0;
    long long position = 0;
    int steps = 0;
    bool finished = false;
    std::vector<std::string> textsShown;
    void setMaximum(long long m) override { maximum = m; }
    void setPosition(long long p) override { position = p; }
    // step adds to position and counts calls; setPosition overwrites position without touching
    // steps.
    void step(long long by) override {
        position += by;
        ++steps;
    }
    void setText(const std::string& t) override { textsShown.push_back(t); }
    void finish() override { finished = true; }
};

} // namespace ardelon
