#pragma once
// Today's passenger list: documents and mobiles come masked by the site, and allEncStr stands
// for the person in the order forms.

#include <string>
#include <string_view>
#include <vector>

#include "booking/PassengerRecord.h"
#include "booking/StepResult.h"

namespace ta {

// A getPassengerDTOs answer of today's site, read key by key (their order is not relied on):
// passed with every passenger appended in the site's order, or failed with the site's message
// (kPassengerListUnreadable when there is no list), the list untouched.
StepResult ParseTodayPassengers(std::string_view answer, std::vector<PassengerRecord>& list);

} // namespace ta
