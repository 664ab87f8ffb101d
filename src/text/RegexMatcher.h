#pragma once
// Global matching of a pattern over a text, on PCRE2 (UTF, \uXXXX escapes, JIT where available).
// One matcher belongs to one thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

class RegexMatcher {
public:
    RegexMatcher() = default;

    // Finds all matches of `pattern` in `text`. False when the pattern does not compile; true
    // otherwise, also when nothing matched.
    bool Search(std::string_view pattern, std::string_view text);

    int MatchCount() const;
    // Match number `i` (from 1); empty when out of range.
    std::string MatchText(int i) const;
    // Group `j` (from 1) of match `i` (from 1); empty when out of range or when it took no part.
    std::string SubMatchText(int i, int j) const;

private:
    struct Match {
        std::string text;
        std::vector<std::string> groups;
    };
    struct Compiled;

    std::vector<Match> m_matches;
    // The last compiled pattern: workers search with the same pattern over and over.
    std::string m_pattern;
    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace ta
