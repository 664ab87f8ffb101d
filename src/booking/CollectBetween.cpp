/*
 * Collects the pieces of a text that lie between a start and an end marker, trims them, wraps them
 * in prefix and suffix, and returns how many it put into out.
 */
#include "booking/CollectBetween.h"

#include "text/TextOps.h"

namespace ta {

int CollectBetween(std::string_view text, std::string_view start, std::string_view end,
                   bool caseSensitive, std::size_t maximum, std::string_view prefix,
                   std::string_view suffix, bool includeStart, bool includeEnd, int position,
                   std::vector<std::string>& out) {
    out.clear();
    // An empty start marker would never move the search forward.
    if (start.empty()) {
        return 0;
    }
    // position counts from 1, so 5 means offset 4; anything below 1 means the beginning.
    std::size_t pos = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    while (pos <= text.size()) {
        const std::size_t s = FindText(text, start, pos, !caseSensitive);
        if (s == std::string_view::npos) {
            break;
        }
        const std::size_t a = s + start.size();
        const std::size_t e = FindText(text, end, a, !caseSensitive);
        if (e == std::string_view::npos) {
            break;
        }
        std::string v =
            std::string(prefix) + TrimBlanks(text.substr(a, e - a)) + std::string(suffix);
        if (v.empty()) {
            pos = a;
            continue;
        }
        if (includeStart) {
            v.insert(0, start);
        }
        if (includeEnd) {
            v.append(end);
        }
        // The limit is exclusive and counts the included markers: with 5, four bytes stay and five
        // are dropped. 0 means no limit.
        if (maximum == 0 || v.size() < maximum) {
            out.push_back(std::move(v));
        }
        // The search resumes at the end marker, not behind it, so one marker can close a piece and
        // open the next: "a,b,c,d" with "," for both gives b and c.
        pos = e;
    }
    return static_cast<int>(out.size());
}

} // namespace ta
