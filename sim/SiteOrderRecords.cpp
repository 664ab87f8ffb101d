// The simulated site: the orders it holds, their queue and payment deadlines and their JSON.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <cmath>

namespace ta::sim {

// --- orders -----------------------------------------------------------------------------

bool SiteState::Ready(const Order& order) const {
    return order.status != OrderStatus::Queued;
}

void SiteState::GiveBack(Order& order) {
    TrainDay& day = Day(order.train, order.date);
    SeatValue& seat = day.seats[order.seatField];
    if (seat.kind != SeatValue::Count)
        seat = SeatValue{};
    seat.count += static_cast<int>(order.tickets.size());
}

void SiteState::Settle() {
    const std::int64_t now = NowMs();
    for (auto& order : m_orders) {
        if (order.status == OrderStatus::Queued && now >= order.orderMs + m_scenario.queueMs)
            order.status = OrderStatus::Unpaid;
        if (order.status == OrderStatus::Unpaid && now >= order.loseMs) {
            order.status = OrderStatus::Expired;
            GiveBack(order);
        }
    }
}

nlohmann::ordered_json SiteState::OrderJson(const Order& order) const {
    const TrainSpec& train = m_scenario.trains[order.train];
    const std::string fromName = StationName(m_scenario, train.from);
    const std::string toName = StationName(m_scenario, train.to);
    const SeatClass* seatClass = SeatClassByField(order.seatField);
    const std::string price = Price(train, order.seatCode);
    const long cents = std::lround(std::atof(price.c_str()) * 100);
    const bool unpaid = order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued;
    const char* statusName = "待支付";
    if (order.status == OrderStatus::Paid)
        statusName = "已支付";
    else if (order.status == OrderStatus::Cancelled)
        statusName = "已取消";
    else if (order.status == OrderStatus::Expired)
        statusName = "已超时";
    const std::string reserve = LocalDateTime(order.orderMs);
    const std::string lose = LocalDateTime(order.loseMs);
    const std::string dateTime = order.date + " " + train.depart;

    ojson station;
    station["trainDTO"] = ojson{{"train_no", train.trainNo}}; // train_no closes its object
    station["station_train_code"] = train.code;
    station["from_station_telecode"] = train.from;
    station["from_station_name"] = fromName;
    station["start_time"] = "1970-01-01 " + train.depart + ":00";
    station["to_station_telecode"] = train.to;
    station["to_station_name"] = toName;
    station["arrive_time"] = "1970-01-01 " + train.arrive + ":00";
    station["distance"] = "1318";
    ojson tickets = ojson::array();
    ojson names = ojson::array();
    for (const Ticket& t : order.tickets) {
        ojson passenger;
        passenger["passenger_name"] = t.passenger.name;
        passenger["passenger_id_type_code"] = t.passenger.idTypeCode;
        passenger["passenger_id_type_name"] = t.passenger.idTypeName;
        passenger["passenger_id_no"] = t.passenger.idNo;
        passenger["total_times"] = "98";
        ojson ticket;
        ticket["stationTrainDTO"] = station;
        ticket["passengerDTO"] = passenger;
        ticket["ticket_no"] = order.sequenceNo + "1" + t.coach + t.seatNo;
        ticket["sequence_no"] = order.sequenceNo;
        ticket["batch_no"] = "1";
        ticket["train_date"] = order.date + " 00:00:00";
        ticket["coach_no"] = t.coach;
        ticket["coach_name"] = t.coach;
        ticket["seat_no"] = t.seatNo;
        ticket["seat_name"] = t.seatName;
        ticket["seat_flag"] = "0";
        ticket["seat_type_code"] = order.seatCode;
        ticket["seat_type_name"] = seatClass ? seatClass->name : "";
        ticket["ticket_type_code"] = t.ticketType;
        ticket["ticket_type_name"] = TicketTypeName(t.ticketType);
        ticket["reserve_time"] = reserve;
        ticket["limit_time"] = reserve;
        ticket["lose_time"] = lose;
        ticket["pay_limit_time"] = lose;
        ticket["ticket_price"] = cents;
        ticket["print_eticket_flag"] = "N";
        ticket["resign_flag"] = "4";
        ticket["return_flag"] = "N";
        ticket["confirm_flag"] = "N";
        ticket["pay_mode_code"] = "Y";
        ticket["ticket_status_code"] = unpaid ? "i" : "a";
        ticket["ticket_status_name"] = statusName;
        ticket["cancel_flag"] = unpaid ? "Y" : "N";
        ticket["amount_char"] = 0;
        ticket["trade_mode"] = "";
        ticket["start_train_date_page"] = dateTime;
        ticket["str_ticket_price_page"] = price;
        ticket["come_go_traveller_ticket_page"] = "N";
        ticket["return_deliver_flag"] = "N";
        ticket["deliver_fee_char"] = "";
        ticket["is_need_alert_flag"] = false;
        ticket["is_deliver"] = "N";
        ticket["dynamicProp"] = "";
        ticket["fee_char"] = "";
        ticket["insure_query_no"] = "";
        tickets.push_back(ticket);
        names.push_back(t.passenger.name);
    }
    const long count = static_cast<long>(order.tickets.size());

    ojson o;
    o["sequence_no"] = order.sequenceNo;
    o["order_date"] = reserve;
    o["ticket_totalnum"] = count;
    o["ticket_price_all"] = cents * count;
    o["cancel_flag"] = unpaid ? "Y" : "N";
    o["resign_flag"] = "4";
    o["return_flag"] = "N";
    o["print_eticket_flag"] = "N";
    o["pay_flag"] = unpaid ? "Y" : "N";
    o["pay_resign_flag"] = "N";
    o["confirm_flag"] = "N";
    o["tickets"] = tickets;
    o["reserve_flag_query"] = "p";
    o["if_show_resigning_info"] = "N";
    o["recordCount"] = std::to_string(count);
    o["isNeedSendMailAndMsg"] = "N";
    o["array_passser_name_page"] = names;
    o["from_station_name_page"] = ojson::array({fromName});
    o["to_station_name_page"] = ojson::array({toName});
    o["start_train_date_page"] = dateTime;
    o["start_time_page"] = train.depart;
    o["arrive_time_page"] = train.arrive;
    o["train_code_page"] = train.code;
    o["ticket_total_price_page"] = price;
    o["come_go_traveller_order_page"] = "N";
    o["canOffLinePay"] = "N";
    o["if_deliver"] = "N";
    o["insure_query_no"] = "";
    return o;
}

} // namespace ta::sim
