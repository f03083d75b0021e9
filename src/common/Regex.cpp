// Wraps PCRE2 for UTF-8 matching. Patterns are compiled once per matcher into a cache of shared
// Compiled objects, JIT-compiled, and matched on a per-thread growable JIT stack, with the
// interpreter taking over when that stack runs out. match sets pattern and subject and finds the
// first match, and matchAgain resumes at its end. Offsets come from match data kept between calls,
// and the replace methods build new strings from them.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/Regex.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <pcre2.h>

namespace ardelon {

// Frees the compiled pattern once the last shared_ptr to it, in the cache or in m_current, goes
// away.
struct RegexMatcher::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() {
        if (code)
            pcre2_code_free(code);
    }
};

namespace {
// PCRE2_MATCH_INVALID_UTF makes invalid UTF-8 in a subject simply not match instead of failing the
// whole call.
constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_MATCH_INVALID_UTF;

// The JIT's default stack (32 KiB) runs out on a repeated group over a long line, such as
// a member line of a few thousand ids; this one grows on demand up to 16 MiB. One per
// thread, as a JIT stack may serve only one match at a time.
pcre2_match_context* jitMatchContext() {
    struct Holder {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr);
        pcre2_match_context* context = pcre2_match_context_create(nullptr);
        Holder() {
            if (stack && context)
                pcre2_jit_stack_assign(context, nullptr, stack);
        }
        ~Holder() {
            pcre2_match_context_free(context);
            pcre2_jit_stack_free(stack);
        }
    };
    // thread_local gives each thread its own stack and context, built on first use and freed when
    // the thread ends.
    thread_local Holder holder;
    return holder.context;
}

// One match; when even the larger JIT stack is not enough, the interpreter, which keeps
// its backtracking on the heap, takes over for this match.
int matchOnce(const pcre2_code* code, const std::string& subject, size_t offset, uint32_t options,
              pcre2_match_data* md) {
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, options, md,
                         jitMatchContext());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                         options | PCRE2_NO_JIT, md, nullptr);
    return rc;
}

// Returns the offset one character after i, or i+1 when i is already at the end, which run reads
// as no further position. A stray continuation byte counts as one character, and CR LF counts as
// one.
size_t utf8Advance(const std::string& s, size_t i) {
    if (i >= s.size())
        return i + 1;
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c >= 0x80 && c < 0xC0)
        n = 1;
    // Do not step over a line break pair as two positions.
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
        n = 2;
    return std::min(s.size(), i + n);
}
} // namespace

RegexMatcher::RegexMatcher() = default;

RegexMatcher::~RegexMatcher() {
    if (m_matchData)
        pcre2_match_data_free(static_cast<pcre2_match_data*>(m_matchData));
}

const RegexMatcher::Compiled& RegexMatcher::compile(const std::string& pattern) {
    auto it = m_cache.find(pattern);
    if (it != m_cache.end()) {
        m_current = it->second;
        return *m_current;
    }
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions,
                                   &err, &errOffset, ctx);
    pcre2_compile_context_free(ctx);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(err, message, sizeof message);
        throw Error(fmt(tr("Regular expression error at offset %d: %s"), static_cast<int>(errOffset),
                        reinterpret_cast<const char*>(message)));
    }
    // The result is not checked; pcre2_match uses the interpreter for code without JIT data.
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    // Past 256 entries the whole cache is dropped; m_current holds its own reference, so the
    // pattern in use survives.
    if (m_cache.size() > 256)
        m_cache.clear();
    m_cache.emplace(pattern, compiled);
    m_current = compiled;
    return *m_current;
}

bool RegexMatcher::run(size_t offset, bool notEmptyAtStart) {
    m_matched = false;
    if (!m_current || offset > m_subject.size())
        return false;
    if (m_matchData)
        pcre2_match_data_free(static_cast<pcre2_match_data*>(m_matchData));
    // Match data is made afresh for each run, sized from the current pattern, which may differ
    // from the last one; the previous block is freed first.
    auto* md = pcre2_match_data_create_from_pattern(m_current->code, nullptr);
    m_matchData = md;
    // Example, x* on "ab": the empty match at 0 leads matchAgain to run(0, true). The anchored
    // non-empty try fails, so the search moves on and finds the empty match at 1, then the one at
    // 2. At 2, utf8Advance gives 3, past the end, which ends the walk.
    uint32_t options = notEmptyAtStart ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    int rc = matchOnce(m_current->code, m_subject, offset, options, md);
    if (rc == PCRE2_ERROR_NOMATCH && notEmptyAtStart) {
        // An empty match at this place was refused; try again one character further on.
        size_t next = utf8Advance(m_subject, offset);
        if (next > m_subject.size())
            return false;
        rc = matchOnce(m_current->code, m_subject, next, 0, md);
    }
    // NOMATCH and PARTIAL give false without throwing.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        throw Error(fmt(tr("Regular expression error: %s"), reinterpret_cast<const char*>(message)));
    }
    m_matched = rc >= 0;
    return m_matched;
}

// The subject is kept in the matcher because group, the match offsets and the replace methods all
// read from m_subject.
bool RegexMatcher::match(const std::string& pattern, std::string subject) {
    compile(pattern);
    m_subject = std::move(subject);
    return run(0, false);
}

bool RegexMatcher::matchAgain() {
    if (!m_matched)
        return false;
    size_t start = matchStart();
    size_t end = matchEnd();
    return run(end, end == start);
}

int RegexMatcher::groupCount() const {
    if (!m_current)
        return 0;
    uint32_t n = 0;
    pcre2_pattern_info(m_current->code, PCRE2_INFO_CAPTURECOUNT, &n);
    return static_cast<int>(n);
}

std::string RegexMatcher::group(int n) const {
    // An n above the capture count or beyond the ovector gives "", the same as a group that took
    // no part.
    if (!m_matched || n < 0 || n > groupCount())
        return {};
    auto* md = static_cast<pcre2_match_data*>(m_matchData);
    if (static_cast<uint32_t>(n) >= pcre2_get_ovector_count(md))
        return {};
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    if (ov[2 * n] == PCRE2_UNSET)
        return {};
    return m_subject.substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n]);
}

size_t RegexMatcher::matchStart() const {
    if (!m_matched)
        return std::string::npos;
    return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(m_matchData))[0];
}

size_t RegexMatcher::matchEnd() const {
    if (!m_matched)
        return std::string::npos;
    return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(m_matchData))[1];
}

std::string RegexMatcher::replaceAll(const std::string& pattern, const std::string& subject,
                                     const std::string& replacement) {
    if (!match(pattern, subject))
        return subject;
    std::string out;
    size_t copied = 0;
    // Each round copies the text between the previous match end and this match start, then the
    // replacement, which is inserted literally with no group references.
    do {
        size_t s = matchStart(), e = matchEnd();
        out.append(m_subject, copied, s - copied);
        out += replacement;
        copied = e;
    } while (matchAgain());
    out.append(m_subject, copied, std::string::npos);
    return out;
}

std::string RegexMatcher::replaceFirst(const std::string& pattern, const std::string& subject,
                                       const std::string& replacement) {
    if (!match(pattern, subject))
        return subject;
    return m_subject.substr(0, matchStart()) + replacement + m_subject.substr(matchEnd());
}

// These functions only forward, so each call changes the given matcher's current match, subject
// and cache.
bool regexMatch(RegexMatcher& matcher, const std::string& pattern, const std::string& subject) {
    return matcher.match(pattern, subject);
}

std::string regexReplaceAll(RegexMatcher& matcher, const std::string& pattern, const std::string& subject,
                            const std::string& replacement) {
    return matcher.replaceAll(pattern, subject, replacement);
}

std::string regexReplaceFirst(RegexMatcher& matcher, const std::string& pattern, const std::string& subject,
                              const std::string& replacement) {
    return matcher.replaceFirst(pattern, subject, replacement);
}

} // namespace ardelon
