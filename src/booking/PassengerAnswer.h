#pragma once
// Reading the order page's token and the account's passenger list.

#include <string>
#include <string_view>
#include <vector>

#include "booking/PassengerRecord.h"
#include "booking/StepResult.h"

namespace ta {

// Ten groups; phone_no and email must be there but are not kept.
inline constexpr std::string_view kPassengerPattern =
    "passenger_name\":\"(.*?)\".*?sex_name\":\"(.*?)\".*?passenger_id_type_code\":\"(.*?)\","
    "\"passenger_id_type_name\":\"(.*?)\",\"passenger_id_no\":\"(.*?)\",\"passenger_type\":\"(.*?)"
    "\".*?passenger_type_name\":\"(.*?)\".*?mobile_no\":\"(.*?)\",\"phone_no\":\"(.*?)\","
    "\"email\":\"(.*?)\"";

// The answer could not be read through (the pattern match gave up on it).
inline constexpr std::string_view kPassengerListUnreadable = "乘客列表读取失败，请重试！";

// The globalRepeatSubmitToken of an initDc page, up to the next "'"; empty when absent.
std::string RepeatSubmitTokenOf(std::string_view page);

// A getPassengerDTOs answer: passed with every passenger appended in the site's order, or failed
// with the site's message (kPassengerListUnreadable when it could not be read), the list untouched.
StepResult ParsePassengers(std::string_view answer, std::vector<PassengerRecord>& list);

} // namespace ta
