#include "booking/PassengerAnswer.h"

#include "booking/LeftTicketAnswer.h"
#include "text/RegexMatcher.h"
#include "text/TextOps.h"

namespace ta {

std::string RepeatSubmitTokenOf(std::string_view page) {
    return TextBetween(page, "globalRepeatSubmitToken = '", "'");
}

StepResult ParsePassengers(std::string_view answer, std::vector<PassengerRecord>& list) {
    if (HasSiteMessage(answer)) {
        return {false, SiteMessageOf(answer)};
    }
    RegexMatcher matcher;
    if (!matcher.Search(kPassengerPattern, answer)) {
        // A match limit hit halfway: the list read so far cannot be trusted.
        return {false, std::string(kPassengerListUnreadable)};
    }
    for (int i = 1; i <= matcher.MatchCount(); ++i) {
        list.push_back(PassengerRecord{matcher.SubMatchText(i, 1), matcher.SubMatchText(i, 2),
                                       matcher.SubMatchText(i, 6), matcher.SubMatchText(i, 7),
                                       matcher.SubMatchText(i, 3), matcher.SubMatchText(i, 4),
                                       matcher.SubMatchText(i, 5), matcher.SubMatchText(i, 8)});
    }
    return {true};
}

} // namespace ta
