#include "booking/today/TodayPassengers.h"

#include "booking/LeftTicketAnswer.h"
#include "booking/PassengerAnswer.h"
#include "booking/TodayAnswers.h"

namespace ta {

namespace {

// The objects of the JSON array that starts at `at` ("["), each as its text.
std::vector<std::string_view> ArrayObjects(std::string_view text, std::size_t at) {
    std::vector<std::string_view> objects;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            if (depth == 1 && c == '{') {
                start = i;
            }
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
            if (depth == 1 && c == '}') {
                objects.push_back(text.substr(start, i - start + 1));
            }
            if (depth == 0) {
                return objects;
            }
        }
    }
    return {}; // the array never closed: a cut answer
}

} // namespace

StepResult ParseTodayPassengers(std::string_view answer, std::vector<PassengerRecord>& list) {
    if (HasSiteMessage(answer)) {
        return {false, SiteMessageOf(answer)};
    }
    constexpr std::string_view kList = "\"normal_passengers\":";
    const std::size_t at = answer.find(kList);
    if (at == std::string_view::npos) {
        return {false, std::string(kPassengerListUnreadable)};
    }
    const std::size_t open = answer.find_first_not_of(" \t\r\n", at + kList.size());
    if (open == std::string_view::npos || answer[open] != '[') {
        return {false, std::string(kPassengerListUnreadable)};
    }
    std::vector<PassengerRecord> found;
    for (std::string_view object : ArrayObjects(answer, open)) {
        auto value = [&](std::string_view key) { return JsonValueText(object, key).value_or(""); };
        PassengerRecord p;
        p.passenger_name = value("passenger_name");
        p.sex_name = value("sex_name");
        p.passenger_type = value("passenger_type");
        p.passenger_type_name = value("passenger_type_name");
        p.passenger_id_type_code = value("passenger_id_type_code");
        p.passenger_id_type_name = value("passenger_id_type_name");
        p.passenger_id_no = value("passenger_id_no");
        p.mobile_no = value("mobile_no");
        p.allEncStr = value("allEncStr");
        if (p.passenger_name.empty() || p.allEncStr.empty()) {
            return {false,
                    std::string(kPassengerListUnreadable)}; // no order could name this person
        }
        found.push_back(std::move(p));
    }
    if (found.empty() && answer.find("\"normal_passengers\":[]") == std::string_view::npos) {
        return {false, std::string(kPassengerListUnreadable)};
    }
    list.insert(list.end(), found.begin(), found.end());
    return {true};
}

} // namespace ta
