#pragma once
// One frequent passenger of the account, as the site sent it.

#include <string>

namespace ta {

struct PassengerRecord {
    std::string passenger_name;
    std::string sex_name;
    std::string passenger_type;
    std::string passenger_type_name;
    std::string passenger_id_type_code;
    std::string passenger_id_type_name;
    std::string passenger_id_no;
    std::string mobile_no;
    std::string allEncStr{}; // today's site: who the masked document and mobile stand for

    bool operator==(const PassengerRecord&) const = default;
};

} // namespace ta
