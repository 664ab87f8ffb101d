#include "booking/today/TodayOrderSteps.h"

#include "booking/OrderSteps.h"
#include "text/Encoding.h"

namespace ta {

namespace {

std::string Encoded(std::string_view text) {
    return UrlEncode(text, true, true);
}

} // namespace

bool SlidePasscodeRequired(std::string_view page) {
    return page.find("if_check_slide_passcode='1'") != std::string_view::npos ||
           page.find("if_check_slide_passcode = '1'") != std::string_view::npos;
}

std::string TodayPassengerTicketStr(std::string_view seatType, std::string_view ticketType,
                                    const PassengerRecord& p) {
    return Encoded(std::string(seatType) + ",0," + std::string(ticketType) + "," +
                   p.passenger_name + "," + p.passenger_id_type_code + "," + p.passenger_id_no +
                   "," + p.mobile_no + ",N," + p.allEncStr);
}

std::string TodayOldPassengerStr(const PassengerRecord& p) {
    return Encoded(p.passenger_name + "," + p.passenger_id_type_code + "," + p.passenger_id_no +
                   "," + p.passenger_type + "_");
}

std::string TodaySubmitOrderBody(std::string_view secretStr, std::string_view trainDate,
                                 std::string_view backTrainDate, std::string_view purposeCode,
                                 std::string_view fromStationName, std::string_view toStationName,
                                 std::string_view bedLevelInfo, std::string_view seatDiscountInfo) {
    // secretStr goes as the entry holds it (already encoded by the site); the bare "undefined"
    // key is the browser's, kept as the site sees it from every page.
    return "secretStr=" + std::string(secretStr) + "&train_date=" + Encoded(trainDate) +
           "&back_train_date=" + Encoded(backTrainDate) +
           "&tour_flag=dc&purpose_codes=" + Encoded(purposeCode) +
           "&query_from_station_name=" + Encoded(fromStationName) +
           "&query_to_station_name=" + Encoded(toStationName) +
           "&bed_level_info=" + Encoded(bedLevelInfo) +
           "&seat_discount_info=" + Encoded(seatDiscountInfo) + "&undefined";
}

std::string TodayCheckOrderInfoBody(std::string_view passengerTicketStr,
                                    std::string_view oldPassengerStr,
                                    std::string_view submitToken) {
    return "cancel_flag=2&bed_level_order_num=000000000000000000000000000000&passengerTicketStr=" +
           std::string(passengerTicketStr) + "&oldPassengerStr=" + std::string(oldPassengerStr) +
           "&tour_flag=dc&whatsSelect=1&sessionId=&sig=&scene=nc_login&_json_att=&REPEAT_SUBMIT_"
           "TOKEN=" +
           Encoded(submitToken);
}

std::string TodayQueueCountBody(std::string_view pageTrainDate, std::string_view trainNo,
                                std::string_view trainCode, std::string_view seatType,
                                std::string_view fromTelecode, std::string_view toTelecode,
                                std::string_view pageLeftTicketStr, std::string_view purposeCode,
                                std::string_view pageTrainLocation, std::string_view submitToken) {
    return "train_date=" + TodayQueueDateText(pageTrainDate) + "&train_no=" + Encoded(trainNo) +
           "&stationTrainCode=" + Encoded(trainCode) + "&seatType=" + Encoded(seatType) +
           "&fromStationTelecode=" + Encoded(fromTelecode) +
           "&toStationTelecode=" + Encoded(toTelecode) +
           "&leftTicket=" + Encoded(pageLeftTicketStr) + "&purpose_codes=" + Encoded(purposeCode) +
           "&train_location=" + Encoded(pageTrainLocation) +
           "&_json_att=&REPEAT_SUBMIT_TOKEN=" + Encoded(submitToken);
}

std::string TodayConfirmBody(std::string_view passengerTicketStr, std::string_view oldPassengerStr,
                             std::string_view purposeCode, std::string_view keyCheckIsChange,
                             std::string_view leftTicketStr, std::string_view trainLocation,
                             std::string_view chooseSeats, std::string_view seatDetailType,
                             std::string_view submitToken) {
    // encryptedData is the browser's risk token; the site takes it empty (2024-25).
    return "passengerTicketStr=" + std::string(passengerTicketStr) +
           "&oldPassengerStr=" + std::string(oldPassengerStr) +
           "&purpose_codes=" + Encoded(purposeCode) +
           "&key_check_isChange=" + Encoded(keyCheckIsChange) +
           "&leftTicketStr=" + Encoded(leftTicketStr) +
           "&train_location=" + Encoded(trainLocation) + "&choose_seats=" + Encoded(chooseSeats) +
           "&seatDetailType=" + Encoded(seatDetailType) +
           "&is_jy=N&is_cj=Y&encryptedData=&whatsSelect=1"
           "&roomType=00&dwAll=N&_json_att=&REPEAT_SUBMIT_TOKEN=" +
           Encoded(submitToken);
}

} // namespace ta
