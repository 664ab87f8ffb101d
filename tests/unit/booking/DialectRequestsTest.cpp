// Each road's requests as its dialect builds them: every order step's path, method, the body's
// fields in order and the header lines, from one table run once per road. Today's values are
// those of the 2024 browser capture (G7784 Shanghai to Changzhou), 2018's those of the 2018
// page's order flow.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "booking/OrderSteps.h"
#include "booking/SiteDialect.h"

namespace ta {
namespace {

using Lines = std::vector<std::string>;

constexpr std::string_view kOrigin = "https://kyfw.12306.cn";

std::string At(std::string_view path) {
    return std::string(kOrigin) + std::string(path);
}

// The body's fields as sent, in order ("key=value"; the browser's bare key stays bare).
Lines Fields(std::string_view body) {
    Lines fields;
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        fields.emplace_back(body.substr(0, end));
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return fields;
}

// The header block's lines as "Name: value" (the blank after the colon is not the site's
// concern); a stray line break or a break at the end shows as a line of its own.
Lines HeaderLines(std::string_view block) {
    Lines lines;
    for (;;) {
        const std::size_t end = block.find("\r\n");
        std::string_view line = block.substr(0, end);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            lines.emplace_back(line);
        } else {
            std::string_view value = line.substr(colon + 1);
            while (value.starts_with(' ')) {
                value.remove_prefix(1);
            }
            lines.push_back(std::string(line.substr(0, colon)) + ": " + std::string(value));
        }
        if (end == std::string_view::npos) {
            return lines;
        }
        block.remove_prefix(end + 2);
    }
}

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// --- 2018: the page's fixed blocks ---
const Lines k2018Ajax = {
    "X-Requested-With: XMLHttpRequest",
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/49.0.2623.75 Safari/537.36",
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
    "Referer: " + At("/otn/login/init"),
    "Upgrade-Insecure-Requests: 1",
};
const std::string k2018Agent = "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 "
                               "(KHTML, like Gecko) Chrome/39.0.2171.95 Safari/537.36";
const Lines k2018PassengerList = {"Referer: " + At("/otn/confirmPassenger/initDc"), k2018Agent};
const Lines k2018Query = {"Referer: " + At("/otn/leftTicket/init")};
const Lines k2018Page = {
    k2018Agent,
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
    "Upgrade-Insecure-Requests: 1",
};

// --- today: one current browser, its lines by the kind of request ---
const Lines kTodayXhr = {
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36",
    "Accept: application/json, text/javascript, */*; q=0.01",
    "X-Requested-With: XMLHttpRequest",
};
const Lines kTodayXhrForm = {
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
    "Origin: " + std::string(kOrigin),
};
const Lines kCors = {"Sec-Fetch-Site: same-origin", "Sec-Fetch-Mode: cors",
                     "Sec-Fetch-Dest: empty"};
const Lines kTodayPage = {
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36",
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;"
    "q=0.8",
    "Upgrade-Insecure-Requests: 1",
};
const Lines kNavigate = {"Sec-Fetch-Mode: navigate", "Sec-Fetch-User: ?1",
                         "Sec-Fetch-Dest: document"};

Lines TodayFormFrom(std::string_view page) {
    return Join({kTodayXhr, kTodayXhrForm, {"Referer: " + At(page)}, kCors});
}
Lines TodayGetFrom(std::string_view page) {
    return Join({kTodayXhr, {"Referer: " + At(page)}, kCors});
}

// The order as the pipeline has it when it builds each step: the query's entry, the order
// page's values and the passenger strings (already encoded). The query's and the page's
// leftTicket and train_location differ, so that a step taking the wrong one shows.
GrabRequest CapturedOrder() {
    GrabRequest r;
    r.fromStationName = "上海";
    r.toStationName = "常州";
    r.fromTelecode = "SHH";
    r.toTelecode = "CZH";
    r.trainCode = "G7784";
    r.trainNo = "55000G778410";
    r.trainDate = "2024-04-25";
    r.seatType = "M";
    r.secretStr = "s%2Bt%2F%3D";
    r.leftTicket = "qT%2Bq%3D";
    r.trainLocation = "P2";
    r.seatDiscountInfo = "90091";
    r.submitToken = "7f3c9a";
    r.orderLeftTicketStr = "pG%2Bp%3D";
    r.orderTrainDate = "20240425";
    r.orderTrainLocation = "H1";
    r.keyCheckIsChange = "9C1A7F";
    r.passengerTicketStr = "M%2C0%2C1%2C%E5%BC%A0%E4%B8%89%2C1%2C3207%2A%2A%2A815%2C177%2A%2A%2A%"
                           "2A5166%2CN%2Ca1b2";
    r.oldPassengerStr = "%E5%BC%A0%E4%B8%89%2C1%2C3207%2A%2A%2A815%2C1%5F";
    r.chooseSeats = "1D";
    r.seatDetailType = "000";
    return r;
}
const std::string kTicketStr = "passengerTicketStr=" + CapturedOrder().passengerTicketStr;
const std::string kOldStr = "oldPassengerStr=" + CapturedOrder().oldPassengerStr;
constexpr const char* kTrainDateText = "train_date=Thu+Apr+25+2024+00%3A00%3A00+GMT%2B0800+";

// What one road sends for a step; none: the road does not send it.
struct Sent {
    std::string path;
    std::string method;
    Lines fields;
    Lines headers;
};

struct StepCase {
    const char* step;
    std::function<std::optional<SiteRequest>(const SiteDialect&)> build;
    std::optional<Sent> y2018;
    std::optional<Sent> today;
};

std::vector<StepCase> OrderSteps() {
    const GrabRequest r = CapturedOrder();
    return {
        {"the order page that hands out the passenger list's token",
         [](const SiteDialect& d) { return d.PassengerPage(kOrigin); },
         Sent{"/otn/confirmPassenger/initDc", "POST", {"_json_att="}, k2018Ajax}, std::nullopt},
        {"the passenger list",
         [](const SiteDialect& d) { return d.PassengerList(kOrigin, "5e6f"); },
         Sent{"/otn/confirmPassenger/getPassengerDTOs",
              "POST",
              {"_json_att=", "REPEAT_SUBMIT_TOKEN=5e6f"},
              k2018PassengerList},
         Sent{"/otn/confirmPassenger/getPassengerDTOs",
              "POST",
              {},
              TodayFormFrom("/otn/view/index.html")}},
        {"submitOrderRequest",
         [r](const SiteDialect& d) {
             return d.SubmitOrderRequest(kOrigin, r, "2024-04-22", "ADULT");
         },
         // 2018 sent the station names as they are.
         Sent{"/otn/leftTicket/submitOrderRequest",
              "POST",
              {"secretStr=s%2Bt%2F%3D", "train_date=2024-04-25", "back_train_date=2024-04-22",
               "tour_flag=dc", "purpose_codes=ADULT", "query_from_station_name=上海",
               "query_to_station_name=常州", "undefined"},
              k2018Ajax},
         Sent{"/otn/leftTicket/submitOrderRequest",
              "POST",
              {"secretStr=s%2Bt%2F%3D", "train_date=2024-04-25", "back_train_date=2024-04-22",
               "tour_flag=dc", "purpose_codes=ADULT", "query_from_station_name=%E4%B8%8A%E6%B5%B7",
               "query_to_station_name=%E5%B8%B8%E5%B7%9E",
               "bed_level_info=", "seat_discount_info=90091", "undefined"},
              TodayFormFrom(kQueryPage)}},
        {"initDc, the order page", [](const SiteDialect& d) { return d.OrderPage(kOrigin); },
         Sent{"/otn/confirmPassenger/initDc", "POST", {"_json_att="}, k2018Ajax},
         // Today's browser opens it as a form the query page posts.
         Sent{"/otn/confirmPassenger/initDc",
              "POST",
              {"_json_att="},
              Join({kTodayPage,
                    {"Content-Type: application/x-www-form-urlencoded",
                     "Origin: " + std::string(kOrigin), "Referer: " + At(kQueryPage),
                     "Sec-Fetch-Site: same-origin"},
                    kNavigate})}},
        {"checkOrderInfo", [r](const SiteDialect& d) { return d.CheckOrderInfo(kOrigin, r); },
         Sent{"/otn/confirmPassenger/checkOrderInfo",
              "POST",
              {"cancel_flag=2", "bed_level_order_num=000000000000000000000000000000", kTicketStr,
               kOldStr, "tour_flag=dc", "randCode=", "whatsSelect=1",
               "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              k2018Ajax},
         Sent{"/otn/confirmPassenger/checkOrderInfo",
              "POST",
              {"cancel_flag=2", "bed_level_order_num=000000000000000000000000000000", kTicketStr,
               kOldStr, "tour_flag=dc", "whatsSelect=1", "sessionId=", "sig=", "scene=nc_login",
               "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              TodayFormFrom(kOrderPage)}},
        {"getQueueCount", [r](const SiteDialect& d) { return d.QueueCount(kOrigin, r); },
         // 2018: the query's leftTicket as it is, and the zone's name encoded twice, as the
         // 2018 page's script engine gave it.
         Sent{"/otn/confirmPassenger/getQueueCount",
              "POST",
              {std::string(kTrainDateText) +
                   "(%C3%A4%C2%B8%C2%AD%C3%A5%C2%9B%C2%BD%C3%A6%C2%A0%C2%87%C3%A5%C2%87%C2%86%C3%"
                   "A6%C2%97%C2%B6%C3%A9%C2%97%C2%B4)",
               "train_no=55000G778410", "stationTrainCode=G7784", "seatType=M",
               "fromStationTelecode=SHH", "toStationTelecode=CZH", "leftTicket=qT%2Bq%3D",
               "purpose_codes=00", "train_location=H1", "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              k2018Ajax},
         // Today: the order page's leftTicketStr encoded once more.
         Sent{"/otn/confirmPassenger/getQueueCount",
              "POST",
              {std::string(kTrainDateText) +
                   "(%E4%B8%AD%E5%9B%BD%E6%A0%87%E5%87%86%E6%97%B6%E9%97%B4)",
               "train_no=55000G778410", "stationTrainCode=G7784", "seatType=M",
               "fromStationTelecode=SHH", "toStationTelecode=CZH", "leftTicket=pG%252Bp%253D",
               "purpose_codes=00", "train_location=H1", "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              TodayFormFrom(kOrderPage)}},
        {"confirmSingleForQueue", [r](const SiteDialect& d) { return d.Confirm(kOrigin, r); },
         // 2018: the train_location of the query's entry.
         Sent{"/otn/confirmPassenger/confirmSingleForQueue",
              "POST",
              {kTicketStr, kOldStr, "randCode=", "purpose_codes=00", "key_check_isChange=9C1A7F",
               "leftTicketStr=pG%252Bp%253D", "train_location=P2", "choose_seats=1D",
               "seatDetailType=000", "whatsSelect=1", "roomType=00", "dwAll=N",
               "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              k2018Ajax},
         Sent{"/otn/confirmPassenger/confirmSingleForQueue",
              "POST",
              {kTicketStr, kOldStr, "purpose_codes=00", "key_check_isChange=9C1A7F",
               "leftTicketStr=pG%252Bp%253D", "train_location=H1", "choose_seats=1D",
               "seatDetailType=000", "is_jy=N", "is_cj=Y", "encryptedData=", "whatsSelect=1",
               "roomType=00", "dwAll=N", "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              TodayFormFrom(kOrderPage)}},
        {"the queued order's report",
         [r](const SiteDialect& d) { return d.QueuedReport(kOrigin, r); }, std::nullopt,
         Sent{"/otn/basedata/log",
              "POST",
              {"type=dc", "_json_att=", "REPEAT_SUBMIT_TOKEN=7f3c9a"},
              TodayFormFrom(kOrderPage)}},
    };
}

class DialectRequests : public ::testing::TestWithParam<SiteProtocol> {
protected:
    const SiteDialect& Road() const { return DialectOf(GetParam()); }
    bool Y2018() const { return GetParam() == SiteProtocol::Y2018; }
};

TEST_P(DialectRequests, EveryOrderStepIsSentAsTheRoadsPageSentIt) {
    for (const StepCase& c : OrderSteps()) {
        SCOPED_TRACE(c.step);
        const std::optional<SiteRequest> got = c.build(Road());
        const std::optional<Sent>& want = Y2018() ? c.y2018 : c.today;
        ASSERT_EQ(got.has_value(), want.has_value());
        if (!got) {
            continue;
        }
        EXPECT_EQ(got->path, want->path);
        EXPECT_EQ(got->method, want->method);
        EXPECT_EQ(Fields(got->body), want->fields);
        EXPECT_EQ(HeaderLines(got->headers), want->headers);
    }
}

// The headers of the requests the shared code sends itself (the query, the connections opened
// ahead of need, the steps outside the order page's forms, the logout's page).
struct HeaderCase {
    const char* use;
    std::function<std::string(const SiteDialect&)> headers;
    Lines y2018;
    Lines today;
};

TEST_P(DialectRequests, TheSharedStepsTakeTheRoadsHeaders) {
    const HeaderCase cases[] = {
        {"the remaining-ticket query", [](const SiteDialect& d) { return d.QueryHeaders(kOrigin); },
         k2018Query,
         Join({{"If-Modified-Since: 0", "Cache-Control: no-cache"}, TodayGetFrom(kQueryPage)})},
        {"a connection opened ahead of need",
         [](const SiteDialect& d) { return d.WarmHeaders(kOrigin); }, k2018Query,
         Join({kTodayPage, {"Sec-Fetch-Site: none"}, kNavigate})},
        {"checkUser from the query page",
         [](const SiteDialect& d) { return d.StepHeaders(kOrigin, kQueryPage, true); }, k2018Ajax,
         TodayFormFrom(kQueryPage)},
        {"queryOrderWaitTime, a GET of the order page",
         [](const SiteDialect& d) { return d.StepHeaders(kOrigin, kOrderPage, false); }, k2018Ajax,
         TodayGetFrom(kOrderPage)},
        {"the unfinished orders",
         [](const SiteDialect& d) { return d.StepHeaders(kOrigin, kOrdersPage, true); }, k2018Ajax,
         TodayFormFrom(kOrdersPage)},
        {"the logout page",
         [](const SiteDialect& d) { return d.PageHeaders(kOrigin, "/otn/view/index.html"); },
         k2018Page,
         Join({kTodayPage,
               {"Referer: " + At("/otn/view/index.html"), "Sec-Fetch-Site: same-origin"},
               kNavigate})},
    };
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(HeaderLines(c.headers(Road())), Y2018() ? c.y2018 : c.today) << c.use;
    }
}

// What else tells the roads apart, besides their requests.
TEST_P(DialectRequests, TheRoadsOtherWays) {
    const SiteDialect& road = Road();
    EXPECT_EQ(road.Protocol(), GetParam());
    EXPECT_EQ(road.DefaultQueryPath(),
              Y2018() ? "/otn/leftTicket/query" : "/otn/leftTicket/queryG");
    EXPECT_EQ(road.ScopedCookies(), !Y2018());
    EXPECT_EQ(road.HasWaitlist(), !Y2018());
    EXPECT_EQ(road.HasQrLogin(), !Y2018());
    // An order page without a train_location: 2018's site took "H2", today's sends it empty.
    EXPECT_EQ(road.OrderTrainLocation(""), Y2018() ? "H2" : "");
    EXPECT_EQ(road.OrderTrainLocation("H1"), "H1");
    // Only today's order page asks for the slide check.
    EXPECT_EQ(road.AsksSlideCheck(" var if_check_slide_passcode='1';\n"), !Y2018());
    EXPECT_FALSE(road.AsksSlideCheck(" var if_check_slide_passcode='0';\n"));
}

INSTANTIATE_TEST_SUITE_P(BothRoads, DialectRequests,
                         ::testing::Values(SiteProtocol::Y2018, SiteProtocol::Today),
                         [](const ::testing::TestParamInfo<SiteProtocol>& info) {
                             return info.param == SiteProtocol::Y2018 ? "Y2018" : "Today";
                         });

} // namespace
} // namespace ta
