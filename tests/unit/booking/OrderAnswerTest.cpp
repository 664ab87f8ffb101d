#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/OrderAnswer.h"
#include "booking/UnfinishedOrders.h"

namespace ta {
namespace {

using test::Compact;
using test::Fixture;

constexpr const char* kUnpaid = "queryMyOrderNoComplete__one_unpaid_order_G41_2017.txt";

// The record is compared as a whole, so a field the parser fills differently fails the test even
// if no column shows it. Values are in their parsed form: `cancel_flag` is already the display
// text and not the site's "Y", and price and ticket count are text, not numbers.
OrderRecord G41() {
    OrderRecord r;
    r.sequence_no = "E079331507";
    r.order_date = "2017-02-09 10:10:55";
    r.ticket_totalnum = "1";
    r.str_ticket_price_page = "553.0";
    r.cancel_flag = "可以";
    r.train_no = ""; // the answer has no train_no
    r.station_train_code = "G41";
    r.start_train_date_page = "2017-02-11 09:16";
    r.from_station_name = "北京南";
    r.to_station_name = "上海虹桥";
    r.passenger_name = "张远龙";
    r.seat_type_name = "二等座";
    r.coach_name = "10";
    r.seat_name = "08B号";
    r.lose_time = "2017-02-09 10:40:55";
    r.ticket_type_name = "成人票";
    r.start_time_page = "09:16";
    r.arrive_time_page = "14:48";
    r.ticket_status_name = "待支付";
    return r;
}

TEST(OrderAnswer, UnpaidOrderFillsEveryField) {
    // The recorded answer was pretty-printed by its publisher; the site sends it compact.
    const std::string answer = Compact(Fixture(kUnpaid));
    EXPECT_TRUE(HasOrderList(answer));
    EXPECT_EQ(ParseOrderRecord(answer), G41());
    // Eleven columns come from a larger record because some are joined: station and time give
    // "北京南09:16", and ticket type, coach and seat give "成人票(10车08B号)". Fields such as `lose_time`
    // and `seat_type_name` do not appear in any column.
    EXPECT_EQ(OrderColumns(G41()),
              (std::vector<std::string>{"E079331507", "2017-02-09 10:10:55", "G41", "北京南09:16",
                                        "上海虹桥14:48", "张远龙", "成人票(10车08B号)", "1",
                                        "553.0", "可以", "待支付"}));
}

TEST(OrderAnswer, QueuedOrderHasNoOrderList) {
    const std::string answer = Fixture("queryMyOrderNoComplete__in_queue_orderCacheDTO_2018.txt");
    EXPECT_FALSE(HasOrderList(answer));
    // A queued order yields no record, so a caller cannot learn from the history alone that an
    // order is waiting.
    EXPECT_TRUE(ParseOrderHistory(answer).empty());
    EXPECT_FALSE(HasOrderList(""));
}

TEST(OrderAnswer, CancelFlagOtherThanYStays) {
    // The input is a bare fragment and not a JSON document, so the field has to be found by its
    // text. Only "Y" is translated; "N" passes through as it is.
    EXPECT_EQ(ParseOrderRecord(R"("cancel_flag":"N",)").cancel_flag, "N");
    EXPECT_EQ(ParseOrderRecord(R"("cancel_flag":"Y",)").cancel_flag, "可以");
    // With nothing to read, a record still comes back, with its number empty.
    EXPECT_EQ(ParseOrderRecord("").sequence_no, "");
}

TEST(OrderAnswer, HistoryGivesOneRecordPerTicket) {
    // The recorded unpaid answer (its final brace is missing) gives its one ticket.
    const std::vector<OrderRecord> one = ParseOrderHistory(Compact(Fixture(kUnpaid)));
    // ASSERT ends the test here on a wrong size, so the index below cannot run past the list.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], G41());

    // Two orders, E1 with two tickets and E2 with one, must give three records. Order fields stand
    // on both sides of the `tickets` array: `order_date` comes before it, `start_time_page` behind
    // it. The second ticket of E1 leaves out `lose_time`, and the tickets of E2 lack other fields,
    // so a reader must not depend on a fixed set.
    const std::string two =
        R"({"status":true,"data":{"OrderDTODataList":[)"
        R"({"sequence_no":"E1","order_date":"2018-12-01 10:00:00","ticket_totalnum":2,"cancel_flag":"N",)"
        R"("tickets":[{"stationTrainDTO":{"station_train_code":"G1","from_station_name":"北京南",)"
        R"("to_station_name":"上海虹桥","train_no":"240000G10101"},"passengerDTO":{"passenger_name":"甲",)"
        R"("total_times":"1"},"sequence_no":"E1","coach_name":"01","seat_name":"01A号",)"
        R"("seat_type_name":"商务座","ticket_type_name":"成人票","str_ticket_price_page":"1748.0",)"
        R"("lose_time":"","start_train_date_page":"2018-12-02 09:00","cancel_flag":"N",)"
        R"("x":0},{"stationTrainDTO":{"station_train_code":"G1","from_station_name":"北京南",)"
        R"("to_station_name":"上海虹桥","train_no":"240000G10101"},"passengerDTO":{"passenger_name":"乙",)"
        R"("total_times":"1"},"sequence_no":"E1","coach_name":"01","seat_name":"01B号",)"
        R"("seat_type_name":"商务座","ticket_type_name":"学生票","str_ticket_price_page":"874.0",)"
        R"("cancel_flag":"N","x":0}],"start_time_page":"09:00","arrive_time_page":"13:28",)"
        R"("x":0},)"
        R"({"sequence_no":"E2","order_date":"2018-12-03 11:00:00","ticket_totalnum":1,)"
        R"("tickets":[{"stationTrainDTO":{"station_train_code":"D5","from_station_name":"南京",)"
        R"("to_station_name":"上海","train_no":"5l000D50"},"passengerDTO":{"passenger_name":"丙",)"
        R"("x":"1"},"sequence_no":"E2","coach_name":"03","seat_name":"11F号","cancel_flag":"Y",)"
        R"("ticket_type_name":"成人票","str_ticket_price_page":"93.0","x":0}],)"
        R"("start_time_page":"07:00","arrive_time_page":"08:40","x":0}],"order_total_number":"2"}})";
    const std::vector<OrderRecord> records = ParseOrderHistory(two);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].sequence_no, "E1");
    EXPECT_EQ(records[0].passenger_name, "甲");
    EXPECT_EQ(records[0].train_no, "240000G10101");
    EXPECT_EQ(records[0].order_date, "2018-12-01 10:00:00"); // from the order
    // `ticket_totalnum` is a number without quotes in the answer, yet it is read as text.
    EXPECT_EQ(records[0].ticket_totalnum, "2");
    // The time stands behind the tickets of E1 and still has to reach each of them; records[1]
    // checks the same with the arrival time.
    EXPECT_EQ(records[0].start_time_page, "09:00");
    EXPECT_EQ(records[1].passenger_name, "乙");
    EXPECT_EQ(records[1].seat_name, "01B号");
    EXPECT_EQ(records[1].ticket_type_name, "学生票");
    EXPECT_EQ(records[1].arrive_time_page, "13:28");
    // The third record must take its values from E2. A reader that kept the first order's times
    // would give 09:00 below and not 07:00.
    EXPECT_EQ(records[2].sequence_no, "E2");
    EXPECT_EQ(records[2].passenger_name, "丙");
    EXPECT_EQ(records[2].station_train_code, "D5");
    // E2 has this flag only on its ticket, and the "Y" is translated here as it is for a single
    // record.
    EXPECT_EQ(records[2].cancel_flag, "可以");
    EXPECT_EQ(records[2].start_time_page, "07:00");
    EXPECT_TRUE(ParseOrderHistory(R"({"status":false,"messages":["未登录"]})").empty());
    // Brackets and a quote that are never closed must end in an empty list, not in a read past the
    // end.
    EXPECT_TRUE(ParseOrderHistory("garbage [ { \"").empty());
}

// The unfinished-order answers as the site writes them (with white space) and compactly: what
// each says of the unpaid-order hold, and its kind. A queued order holds the grab as a listed one
// does; only the site's own "status": true with neither releases it.
TEST(OrderAnswer, UnfinishedAnswersSayWhetherAnOrderHolds) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<bool> hold;
        UnfinishedKind kind;
    };
    const Case cases[] = {
        {"queued, as recorded", Fixture("queryMyOrderNoComplete__in_queue_orderCacheDTO_2018.txt"),
         true, UnfinishedKind::Queued},
        {"queued, compact", R"({"status":true,"data":{"orderCacheDTO":{"requestId":1}}})", true,
         UnfinishedKind::Queued},
        {"unpaid, as recorded", Fixture(kUnpaid), true, UnfinishedKind::Orders},
        {"none, compact", R"({"status":true,"httpstatus":200,"data":{},"messages":[]})", false,
         UnfinishedKind::None},
        {"none, spaced", "{\n \"status\": true,\n \"data\": {}\n}", false, UnfinishedKind::None},
        {"refused", R"({"status":false,"messages":["系统忙，请稍后重试"]})", std::nullopt,
         UnfinishedKind::Refused},
        {"error page", "<html><body>502 Bad Gateway</body></html>", std::nullopt,
         UnfinishedKind::NotOrders},
        {"nothing", "", std::nullopt, UnfinishedKind::NoAnswer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpaidHoldOf(c.answer), c.hold) << c.name;
        EXPECT_EQ(ReadUnfinishedOrders(c.answer, 200).kind, c.kind) << c.name;
    }
}

} // namespace
} // namespace ta
