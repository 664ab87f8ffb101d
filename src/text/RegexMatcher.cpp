// Runs a PCRE2 pattern over a text and stores copies of the matches and their groups, which the
// accessors then hand out by 1-based number. Search replaces the whole collection, so the numbers
// refer to the latest call. The compiled pattern stays in m_compiled with its source in m_pattern,
// and both are set together after a successful compile. When Search returns false, the collection
// is empty.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/RegexMatcher.h"

#include "text/Utf8.h"

#include <pcre2.h>

#include <algorithm>

namespace ta {

// Owns the compiled code. Copies of a matcher share one instance, and the last owner frees it.
struct RegexMatcher::Compiled {
    pcre2_code* code = nullptr;
    uint32_t groupCount = 0;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() { pcre2_code_free(code); }
};

namespace {

using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
using CompileContext =
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)>;

// A group that took no part has unset offsets and becomes an empty string, so it looks the same as
// one that matched nothing.
std::string Group(std::string_view text, const PCRE2_SIZE* ovector, uint32_t k) {
    const PCRE2_SIZE begin = ovector[2 * k];
    const PCRE2_SIZE end = ovector[2 * k + 1];
    if (begin == PCRE2_UNSET || end < begin) {
        return {};
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace

bool RegexMatcher::Search(std::string_view pattern, std::string_view text) {
    m_matches.clear();
    if (!m_compiled || pattern != m_pattern) {
        // Drop the old pattern before compiling, so that a failure leaves no pair that a later
        // call could take for valid.
        m_compiled.reset();
        m_pattern.clear();
        CompileContext context(pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
        if (!context) {
            return false;
        }
        // The script engines' rules: "." stops only at LF, "$" means the very end.
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        auto compiled = std::make_shared<Compiled>();
        // PCRE2_MATCH_INVALID_UTF lets the search pass over malformed bytes in the text instead of
        // failing on them.
        compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_INVALID_UTF |
                                           PCRE2_DOLLAR_ENDONLY,
                                       &error, &errorOffset, context.get());
        if (compiled->code == nullptr) {
            return false;
        }
        pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE); // the interpreter stays the fallback
        pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->groupCount);
        m_compiled = std::move(compiled);
        m_pattern = std::string(pattern);
    }

    const Compiled& re = *m_compiled;
    MatchData data(pcre2_match_data_create_from_pattern(re.code, nullptr), &pcre2_match_data_free);
    if (!data) {
        return false;
    }
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE from = 0;
    // from may equal the text length, so that a pattern which can match nothing gets its try at
    // the very end.
    while (from <= text.size()) {
        int rc = pcre2_match(re.code, subject, text.size(), from, 0, data.get(), nullptr);
        // JIT code runs on a limited stack of its own; the interpreter repeats the same search
        // without it.
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            rc =
                pcre2_match(re.code, subject, text.size(), from, PCRE2_NO_JIT, data.get(), nullptr);
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            // A limit hit halfway: no reliable collection.
            m_matches.clear();
            return false;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        Match match;
        match.text = Group(text, ovector, 0);
        match.groups.reserve(re.groupCount);
        for (uint32_t k = 1; k <= re.groupCount; ++k) {
            match.groups.push_back(Group(text, ovector, k));
        }
        m_matches.push_back(std::move(match));

        const PCRE2_SIZE end = ovector[1];
        // "a*" over "baa" finds "" at 0, steps to 1, finds "aa" and goes on from 3, where a last
        // "" ends the loop.
        if (end > ovector[0] && end > from) {
            from = end;
        } else {
            // Like the script engines: after an empty match the next search starts one
            // character further on.
            const PCRE2_SIZE at = std::max(end, from);
            if (at >= text.size()) {
                break;
            }
            // Step over a whole character, so the next search does not start inside a multi-byte
            // sequence.
            from = at + DecodeUtf8At(text, at).length;
        }
    }
    return true;
}

int RegexMatcher::MatchCount() const {
    return static_cast<int>(m_matches.size());
}

std::string RegexMatcher::MatchText(int i) const {
    if (i < 1 || i > MatchCount()) {
        return {};
    }
    return m_matches[static_cast<std::size_t>(i - 1)].text;
}

std::string RegexMatcher::SubMatchText(int i, int j) const {
    if (i < 1 || i > MatchCount()) {
        return {};
    }
    const auto& groups = m_matches[static_cast<std::size_t>(i - 1)].groups;
    // groups holds an entry for unset groups too, so j counts as in the pattern.
    if (j < 1 || static_cast<std::size_t>(j) > groups.size()) {
        return {};
    }
    return groups[static_cast<std::size_t>(j - 1)];
}

} // namespace ta
