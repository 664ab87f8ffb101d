#include "booking/today/WaitlistForms.h"

#include "text/Encoding.h"

namespace ta {

namespace {

std::string Encoded(std::string_view text) {
    return UrlEncode(text, true, true);
}

// <secretStr>,<seat># per extra train, encoded as a whole.
std::string PlansValue(const std::vector<WaitlistTrain>& plans) {
    std::string value;
    for (const WaitlistTrain& plan : plans) {
        value += plan.secretStr + "," + plan.seatType + "#";
    }
    return Encoded(value);
}

} // namespace

std::string WaitlistSecretBody(const WaitlistTrain& train) {
    return "secretList=" + Encoded(train.secretStr + "#" + train.seatType + "|") + "&_json_att=";
}

std::string SuccessRateBody(const std::vector<WaitlistTrain>& plans, int deadlineMinutes,
                            std::size_t passengers) {
    return "plans=" + PlansValue(plans) +
           "&realize_limit_time_diff=" + std::to_string(deadlineMinutes) +
           "&add_train_flag=N&passenger_num=" + std::to_string(passengers);
}

std::string ConfirmWaitlistBody(const std::vector<WaitlistPassenger>& passengers,
                                int deadlineMinutes, bool acceptNoSeat,
                                const std::vector<WaitlistTrain>& plans) {
    std::string info;
    for (const WaitlistPassenger& p : passengers) {
        info += p.ticketType + "#" + p.listed.passenger_name + "#" +
                p.listed.passenger_id_type_code + "#" + p.listed.passenger_id_no + "#" +
                p.listed.allEncStr + "#0;";
    }
    // encryptedData is the browser's risk token; the site takes it empty, as at confirmSingle.
    return "passengerInfo=" + Encoded(info) +
           "&jzParam=&hbTrain=&lkParam=&sessionId=&sig=&scene=nc_login&encryptedData="
           "&if_receive_wseat=" +
           (acceptNoSeat ? "Y" : "N") +
           "&realize_limit_time_diff=" + std::to_string(deadlineMinutes) +
           "&plans=" + PlansValue(plans) +
           "&tmp_train_date=&tmp_train_time=&add_train_flag=N&add_train_seat_type_code=";
}

std::string WaitlistOrdersBody(int pageNo, std::string_view startDate, std::string_view endDate) {
    return "page_no=" + std::to_string(pageNo) + "&query_start_date=" + Encoded(startDate) +
           "&query_end_date=" + Encoded(endDate);
}

std::string CancelWaitlistBody(std::string_view reserveNo) {
    return "reserve_no=" + Encoded(reserveNo);
}

} // namespace ta
