// The simulated site: the orders it holds, their queue and payment deadlines and their JSON.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <cmath>

namespace ta::sim {

namespace {

// What every ticket of an order repeats.
struct OrderFacts {
    std::string fromName, toName, price, statusName, reserve, lose, dateTime;
    std::string sequenceNo, date, seatCode, seatTypeName;
    long cents = 0;
    bool unpaid = false;
    ojson station;
};

ojson StationJson(const TrainSpec& train, const std::string& fromName, const std::string& toName) {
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
    return station;
}

ojson TicketJson(const OrderFacts& f, const Passenger& p, const std::string& ticketType,
                 const std::string& coach, const std::string& seatName, const std::string& seatNo) {
    ojson passenger;
    passenger["passenger_name"] = p.name;
    passenger["passenger_id_type_code"] = p.idTypeCode;
    passenger["passenger_id_type_name"] = p.idTypeName;
    passenger["passenger_id_no"] = p.idNo;
    passenger["total_times"] = "98";
    ojson ticket;
    ticket["stationTrainDTO"] = f.station;
    ticket["passengerDTO"] = passenger;
    ticket["ticket_no"] = f.sequenceNo + "1" + coach + seatNo;
    ticket["sequence_no"] = f.sequenceNo;
    ticket["batch_no"] = "1";
    ticket["train_date"] = f.date + " 00:00:00";
    ticket["coach_no"] = coach;
    ticket["coach_name"] = coach;
    ticket["seat_no"] = seatNo;
    ticket["seat_name"] = seatName;
    ticket["seat_flag"] = "0";
    ticket["seat_type_code"] = f.seatCode;
    ticket["seat_type_name"] = f.seatTypeName;
    ticket["ticket_type_code"] = ticketType;
    ticket["ticket_type_name"] = TicketTypeName(ticketType);
    ticket["reserve_time"] = f.reserve;
    ticket["limit_time"] = f.reserve;
    ticket["lose_time"] = f.lose;
    ticket["pay_limit_time"] = f.lose;
    ticket["ticket_price"] = f.cents;
    ticket["print_eticket_flag"] = "N";
    ticket["resign_flag"] = "4";
    ticket["return_flag"] = "N";
    ticket["confirm_flag"] = "N";
    ticket["pay_mode_code"] = "Y";
    ticket["ticket_status_code"] = f.unpaid ? "i" : "a";
    ticket["ticket_status_name"] = f.statusName;
    ticket["cancel_flag"] = f.unpaid ? "Y" : "N";
    ticket["amount_char"] = 0;
    ticket["trade_mode"] = "";
    ticket["start_train_date_page"] = f.dateTime;
    ticket["str_ticket_price_page"] = f.price;
    ticket["come_go_traveller_ticket_page"] = "N";
    ticket["return_deliver_flag"] = "N";
    ticket["deliver_fee_char"] = "";
    ticket["is_need_alert_flag"] = false;
    ticket["is_deliver"] = "N";
    ticket["dynamicProp"] = "";
    ticket["fee_char"] = "";
    ticket["insure_query_no"] = "";
    return ticket;
}

ojson OrderObject(const OrderFacts& f, const TrainSpec& train, ojson tickets, ojson names) {
    const long count = static_cast<long>(tickets.size());
    ojson o;
    o["sequence_no"] = f.sequenceNo;
    o["order_date"] = f.reserve;
    o["ticket_totalnum"] = count;
    o["ticket_price_all"] = f.cents * count;
    o["cancel_flag"] = f.unpaid ? "Y" : "N";
    o["resign_flag"] = "4";
    o["return_flag"] = "N";
    o["print_eticket_flag"] = "N";
    o["pay_flag"] = f.unpaid ? "Y" : "N";
    o["pay_resign_flag"] = "N";
    o["confirm_flag"] = "N";
    o["tickets"] = std::move(tickets);
    o["reserve_flag_query"] = "p";
    o["if_show_resigning_info"] = "N";
    o["recordCount"] = std::to_string(count);
    o["isNeedSendMailAndMsg"] = "N";
    o["array_passser_name_page"] = std::move(names);
    o["from_station_name_page"] = ojson::array({f.fromName});
    o["to_station_name_page"] = ojson::array({f.toName});
    o["start_train_date_page"] = f.dateTime;
    o["start_time_page"] = train.depart;
    o["arrive_time_page"] = train.arrive;
    o["train_code_page"] = train.code;
    o["ticket_total_price_page"] = f.price;
    o["come_go_traveller_order_page"] = "N";
    o["canOffLinePay"] = "N";
    o["if_deliver"] = "N";
    o["insure_query_no"] = "";
    return o;
}

} // namespace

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
    const SeatClass* seatClass = SeatClassByField(order.seatField);
    OrderFacts f;
    f.fromName = StationName(m_scenario, train.from);
    f.toName = StationName(m_scenario, train.to);
    f.price = Price(train, order.seatCode);
    f.cents = std::lround(std::atof(f.price.c_str()) * 100);
    f.unpaid = order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued;
    f.statusName = "待支付";
    if (order.status == OrderStatus::Paid)
        f.statusName = "已支付";
    else if (order.status == OrderStatus::Cancelled)
        f.statusName = "已取消";
    else if (order.status == OrderStatus::Expired)
        f.statusName = "已超时";
    f.reserve = LocalDateTime(order.orderMs);
    f.lose = LocalDateTime(order.loseMs);
    f.dateTime = order.date + " " + train.depart;
    f.sequenceNo = order.sequenceNo;
    f.date = order.date;
    f.seatCode = order.seatCode;
    f.seatTypeName = seatClass ? seatClass->name : "";
    f.station = StationJson(train, f.fromName, f.toName);

    ojson tickets = ojson::array();
    ojson names = ojson::array();
    for (const Ticket& t : order.tickets) {
        tickets.push_back(TicketJson(f, t.passenger, t.ticketType, t.coach, t.seatName, t.seatNo));
        names.push_back(t.passenger.name);
    }
    return OrderObject(f, train, std::move(tickets), std::move(names));
}

} // namespace ta::sim
