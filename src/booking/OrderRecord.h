#pragma once
// One ticket of an order as the site reports it; fields are named after the site's keys.

#include <string>

namespace ta {

struct OrderRecord {
    std::string sequence_no;
    std::string order_date;
    std::string ticket_totalnum;
    std::string str_ticket_price_page;
    std::string cancel_flag; // "Y" is shown as "可以"
    std::string train_no;
    std::string station_train_code;
    std::string start_train_date_page;
    std::string from_station_name;
    std::string to_station_name;
    std::string passenger_name;
    std::string seat_type_name;
    std::string coach_name;
    std::string seat_name;
    std::string lose_time;
    std::string ticket_type_name;
    std::string start_time_page;
    std::string arrive_time_page;
    std::string ticket_status_name; // 待支付, 已支付, 已退票...

    bool operator==(const OrderRecord&) const = default;
};

} // namespace ta
