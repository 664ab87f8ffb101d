#pragma once
// Collecting every text between two markers, the way the train list of a query is taken apart.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

// Fills `out` (emptied first) with every trimmed text between `start` and the next `end`, each
// wrapped in prefix/suffix (and the markers when asked). The search for the next start begins at
// the end marker just used, so with quotes as both markers the "," between two quoted entries is
// collected too. Empty texts are skipped; with a maximum above 0 only texts shorter than it are
// kept. `position` is 1-based. Returns the number of texts collected.
int CollectBetween(std::string_view text, std::string_view start, std::string_view end,
                   bool caseSensitive, std::size_t maximum, std::string_view prefix,
                   std::string_view suffix, bool includeStart, bool includeEnd, int position,
                   std::vector<std::string>& out);

} // namespace ta
