/*
 * Checks how CollectBetween gathers the texts between two markers, first with quote marks on both
 * sides, then with its options varied one call at a time.
 */
#include <gtest/gtest.h>

#include "booking/CollectBetween.h"

namespace ta {
namespace {

std::vector<std::string> Quoted(std::string_view text) {
    std::vector<std::string> out;
    CollectBetween(text, "\"", "\"", true, 0, {}, {}, false, false, 1, out);
    return out;
}

TEST(CollectBetween, QuotedEntriesAlternateWithTheirSeparators) {
    // A closing quote also serves as the next opening one, so the commas between entries are
    // collected too.
    EXPECT_EQ(Quoted("\"a\",\"b\",\"c\""), (std::vector<std::string>{"a", ",", "b", ",", "c"}));
    // Empty and blank-only entries are not collected; blanks around a text are trimmed,
    // full-width ones too.
    EXPECT_EQ(Quoted("\"\",\"   \",\" x \",\"\u3000y\u3000\""),
              (std::vector<std::string>{",", ",", "x", ",", "y"}));
    EXPECT_TRUE(Quoted("no quotes").empty());
    EXPECT_TRUE(Quoted("\"unterminated").empty());
}

TEST(CollectBetween, OptionsShapeTheCollectedTexts) {
    std::vector<std::string> out{"stale"};
    // Case-insensitive markers; the maximum keeps only texts shorter than it.
    const int n = CollectBetween("<a>1</a><A>22</A><a>333</a>", "<a>", "</a>", false, 4, "[", "]",
                                 false, false, 1, out);
    // The added brackets count: "[1]" has 3 characters and stays below 4, while "[22]" has 4 and
    // is dropped. The old "stale" entry is gone as well.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out, (std::vector<std::string>{"[1]"}));
    CollectBetween("<a>1</a><A>22</A><a>333</a>", "<a>", "</a>", false, 0, "[", "]", false, false,
                   1, out);
    EXPECT_EQ(out, (std::vector<std::string>{"[1]", "[22]", "[333]"}));
    CollectBetween("<a>1</a><A>22</A>", "<a>", "</a>", true, 0, {}, {}, true, true, 1, out);
    EXPECT_EQ(out, (std::vector<std::string>{"<a>1</a>"}));
    // Positions count from 1: the first element fills 1 to 8, so a start at 9 finds only the
    // second.
    CollectBetween("<a>1</a><a>2</a>", "<a>", "</a>", true, 0, {}, {}, false, false, 9, out);
    EXPECT_EQ(out, (std::vector<std::string>{"2"}));
    EXPECT_EQ(CollectBetween("abc", "", "c", true, 0, {}, {}, false, false, 1, out), 0);
}

} // namespace
} // namespace ta
