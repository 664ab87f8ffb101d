// Every parser of a booking-site answer on arbitrary bytes: none may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "booking/LeftTicketAnswer.h"
#include "booking/OrderAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/PassengerAnswer.h"
#include "booking/QueryPushback.h"
#include "booking/StationTable.h"
#include "booking/TrainQueryAnswer.h"
#include "booking/UnfinishedOrders.h"
#include "text/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer =
        ta::DecodeAnswer(std::string_view(reinterpret_cast<const char*>(data), size));

    std::vector<ta::TrainRow> rows;
    ta::ParseTrainRows(answer, ta::StationTable::BuiltIn(), rows);
    ta::TrainRow row;
    ta::ReadOneTrain(answer, "G1", row);
    ta::PushbackOf(200, false, answer);
    ta::MovedQueryPath(answer);
    ta::ReadTrainQueryAnswer(answer, ta::StationTable::BuiltIn());

    std::vector<ta::PassengerRecord> passengers;
    ta::ParsePassengers(answer, passengers);
    ta::RepeatSubmitTokenOf(answer);

    ta::ParseOrderRecord(answer);
    for (const ta::OrderRecord& record : ta::ParseOrderHistory(answer)) {
        ta::OrderColumns(record);
    }

    const ta::InitDcValues page = ta::ParseInitDc(answer);
    ta::QueueDateText(page.trainDateValue);
    ta::ReadLoginCheck(answer);
    ta::ReadSubmitOrderRequest(answer);
    ta::ReadCheckOrderInfo(answer);
    ta::ReadQueueCount(answer);
    ta::ReadConfirm(answer);
    ta::OrderIdOf(answer);
    ta::ReadResultOrder(answer);
    ta::ReadCancelOrder(answer);
    ta::ReadUnfinishedOrders(answer, 200);
    ta::UnpaidHoldOf(answer);
    return 0;
}
