#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ardelon {

// A Perl-compatible matcher over UTF-8 text with the program's options: multi-line
// ("^" and "$" at every line), any of CR, LF, CR LF ends a line ("." never matches a
// line break, "$" matches before a CR), "\s" matches line breaks. Invalid UTF-8 in a
// subject never fails a match. Each matcher keeps its own walk over the matches, so
// an operation that walks one matcher may freely call others.
class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Finds the first match of pattern in subject. A bad pattern throws Error.
    bool match(const std::string& pattern, std::string subject);
    // Moves on to the next match after the current one.
    bool matchAgain();
    bool matched() const { return m_matched; }

    // Group n of the current match: 0 the whole match, "" for a group that took no part.
    std::string group(int n) const;
    int groupCount() const;
    size_t matchStart() const;
    size_t matchEnd() const;
    const std::string& subject() const { return m_subject; }

    std::string replaceAll(const std::string& pattern, const std::string& subject,
                           const std::string& replacement);
    std::string replaceFirst(const std::string& pattern, const std::string& subject,
                             const std::string& replacement);

private:
    struct Compiled;
    const Compiled& compile(const std::string& pattern);
    bool run(size_t offset, bool notEmptyAtStart);

    std::unordered_map<std::string, std::shared_ptr<Compiled>> m_cache;
    std::shared_ptr<Compiled> m_current;
    std::string m_subject;
    void* m_matchData = nullptr;
    bool m_matched = false;
};

bool regexMatch(RegexMatcher& matcher, const std::string& pattern, const std::string& subject);
std::string regexReplaceAll(RegexMatcher& matcher, const std::string& pattern, const std::string& subject,
                            const std::string& replacement);
std::string regexReplaceFirst(RegexMatcher& matcher, const std::string& pattern, const std::string& subject,
                              const std::string& replacement);

} // namespace ardelon
