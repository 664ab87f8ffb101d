#pragma once
// The pure halves of today's order steps: the 2024 request bodies and the order page's slide
// switch.

#include <string>
#include <string_view>

#include "booking/OrderSteps.h"
#include "booking/PassengerRecord.h"

namespace ta {

// The order page asks for the slide check (var if_check_slide_passcode='1').
bool SlidePasscodeRequired(std::string_view page);

// seat,0,ticket type,name,document type,masked document,masked mobile,N,allEncStr; the masked
// values exactly as the site gave them. Encoded as a whole, as the 2018 string is.
std::string TodayPassengerTicketStr(std::string_view seatType, std::string_view ticketType,
                                    const PassengerRecord& passenger);
// name,document type,masked document,passenger type, then "_"; encoded as a whole.
std::string TodayOldPassengerStr(const PassengerRecord& passenger);

std::string TodaySubmitOrderBody(std::string_view secretStr, std::string_view trainDate,
                                 std::string_view backTrainDate, std::string_view purposeCode,
                                 std::string_view fromStationName, std::string_view toStationName,
                                 std::string_view bedLevelInfo, std::string_view seatDiscountInfo);
std::string TodayCheckOrderInfoBody(std::string_view passengerTicketStr,
                                    std::string_view oldPassengerStr, std::string_view submitToken);
// getQueueCount as the 2024 page sends it: the date as Date.toString() (TodayQueueDateText), the
// order page's leftTicketStr encoded once more and its train_location.
std::string TodayQueueCountBody(std::string_view pageTrainDate, std::string_view trainNo,
                                std::string_view trainCode, std::string_view seatType,
                                std::string_view fromTelecode, std::string_view toTelecode,
                                std::string_view pageLeftTicketStr, std::string_view purposeCode,
                                std::string_view pageTrainLocation, std::string_view submitToken);
std::string TodayConfirmBody(std::string_view passengerTicketStr, std::string_view oldPassengerStr,
                             std::string_view purposeCode, std::string_view keyCheckIsChange,
                             std::string_view leftTicketStr, std::string_view trainLocation,
                             std::string_view chooseSeats, std::string_view seatDetailType,
                             std::string_view submitToken);

} // namespace ta
