#include "booking/OrderSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "booking/LeftTicketAnswer.h"
#include "booking/TodayAnswers.h"
#include "datetime/SiteTime.h"
#include "text/Encoding.h"
#include "text/SiteDate.h"
#include "text/TextOps.h"

namespace ta {

namespace {

bool Contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string_view::npos;
}

// Empty parts keep their commas, so "a", "" and "N" give "a,,N" and later fields stay in position.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) {
            out += ',';
        }
        out += part;
        first = false;
    }
    return out;
}

} // namespace

std::string PassengerTicketStr(std::string_view seatType, std::string_view ticketType,
                               std::string_view name, std::string_view idType,
                               std::string_view idNumber) {
    // The commas are encoded along with the values, since the whole joined text is passed to
    // UrlEncode.
    return UrlEncode(Joined({seatType, "0", ticketType, name, idType, idNumber, "", "N"}), true,
                     true);
}

std::string OldPassengerStr(std::string_view name, std::string_view idType,
                            std::string_view idNumber, std::string_view passengerType) {
    // The underscore is added after encoding and so is not passed through UrlEncode.
    return UrlEncode(Joined({name, idType, idNumber, passengerType}), true, true) + "_";
}

namespace {

// The page's train date as milliseconds text: yyyyMMdd is that day's midnight on the site's
// clock, whatever the local zone; any other value is taken as milliseconds already. Empty for a
// yyyyMMdd that is no day.
std::string PageDateMillis(std::string_view trainDateValue) {
    const bool digits8 =
        trainDateValue.size() == 8 && std::all_of(trainDateValue.begin(), trainDateValue.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
    if (!digits8) {
        return std::string(trainDateValue);
    }
    const auto number = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (char c : trainDateValue.substr(at, len)) {
            v = v * 10 + (c - '0');
        }
        return v;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(4, 2))},
                              day{static_cast<unsigned>(number(6, 2))}};
    if (!date.ok()) {
        return {};
    }
    const long long midnight = SiteMidnight(date).time_since_epoch().count();
    return std::to_string(midnight * 1000);
}

} // namespace

std::string QueueDateText(std::string_view trainDateValue) {
    const std::string millis = PageDateMillis(trainDateValue);
    return millis.empty() ? std::string() : SiteDateText(millis);
}

std::string TodayQueueDateText(std::string_view trainDateValue) {
    const std::string millis = PageDateMillis(trainDateValue);
    return millis.empty() ? std::string() : BrowserDateText(millis);
}

InitDcValues ParseInitDc(std::string_view page) {
    InitDcValues values;
    values.submitToken = TextBetween(page, "globalRepeatSubmitToken = '", "';");
    values.leftTicketStr = TextBetween(page, "leftTicketStr':'", "','");
    values.trainDateValue = TextBetween(page, "'train_date':'", "',");
    values.keyCheckIsChange = TextBetween(page, "'key_check_isChange':'", "','");
    values.trainCode = TextBetween(page, "'station_train_code':'", "'");
    values.trainLocation = TextBetween(page, "'train_location':'", "'");
    return values;
}

std::string OrderPageDate(std::string_view value) {
    const bool allDigits =
        !value.empty() && value.size() <= 15 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits) {
        return {};
    }
    using namespace std::chrono;
    year_month_day date;
    if (value.size() == 8) {
        const auto number = [&](std::size_t at, std::size_t len) {
            int v = 0;
            for (char c : value.substr(at, len)) {
                v = v * 10 + (c - '0');
            }
            return v;
        };
        date = year_month_day{year{number(0, 4)}, month{static_cast<unsigned>(number(4, 2))},
                              day{static_cast<unsigned>(number(6, 2))}};
    } else {
        long long millis = 0;
        for (char c : value) {
            millis = millis * 10 + (c - '0');
        }
        date = year_month_day{
            floor<days>(sys_time<milliseconds>(milliseconds(millis)) + kSiteUtcOffset)};
    }
    if (!date.ok()) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

bool OrderPageMatches(const InitDcValues& page, std::string_view trainCode,
                      std::string_view trainDate) {
    // A page without a train code never matches, even if the requested code is empty too. An
    // unreadable page date becomes an empty text and so differs from any real day.
    return !page.trainCode.empty() && page.trainCode == trainCode &&
           OrderPageDate(page.trainDateValue) == trainDate;
}

LoginCheck ReadLoginCheck(std::string_view answer) {
    // Read as JSON: the site writes "flag": false with a space when the login is gone.
    const std::optional<std::string> flag = JsonValueText(answer, "flag");
    if (flag == "true") {
        return LoginCheck::LoggedIn;
    }
    if (flag == "false" || IsLoginPage(answer)) {
        return LoginCheck::LoggedOut;
    }
    return LoginCheck::Unknown;
}

bool IsLoginPage(std::string_view answer) {
    return Contains(answer, "<title>登录 |");
}

StepResult ReadSubmitOrderRequest(std::string_view answer) {
    return Contains(answer, "status\":true") ? StepResult{true}
                                             : StepResult{false, SiteMessageOf(answer)};
}

StepResult ReadCheckOrderInfo(std::string_view answer) {
    return Contains(answer, "submitStatus\":true")
               ? StepResult{true}
               : StepResult{false, TextBetween(answer, "errMsg\":\"", "\"")};
}

StepResult ReadQueueCount(std::string_view answer) {
    if (!Contains(answer, "true")) {
        return {false, "获取队列数量失败"};
    }
    if (TextBetween(answer, "op_2\":\"", "\"") == "true") {
        return {false, "当前排队人数大于剩余票数!"};
    }
    if (TextBetween(answer, "ticket\":\"", ",") == "0") {
        return {false, "未知错误!"};
    }
    return {true};
}

StepResult ReadConfirm(std::string_view answer) {
    return ReadCheckOrderInfo(answer);
}

StepResult ReadResultOrder(std::string_view answer) {
    return Contains(answer, "submitStatus\":true") ? StepResult{true}
                                                   : StepResult{false, SiteMessageOf(answer)};
}

StepResult ReadCancelOrder(std::string_view answer) {
    return Contains(answer, "status\":true") ? StepResult{true}
                                             : StepResult{false, SiteMessageOf(answer)};
}

bool ConfirmRefused(std::string_view answer) {
    return FindText(answer, "submitStatus\":false", 0, false) != std::string_view::npos ||
           FindText(answer, "status\":false", 0, false) != std::string_view::npos;
}

std::string OrderIdOf(std::string_view answer) {
    return TextBetween(answer, "orderId\":\"", "\"");
}

std::string StepRefusalText(std::string_view answer) {
    if (!Contains(answer, "status\":false") && !Contains(answer, "submitStatus\":false")) {
        return {};
    }
    std::string text = SiteMessageOf(answer);
    if (text.empty()) {
        text = TextBetween(answer, "errMsg\":\"", "\"");
    }
    if (text.empty()) {
        text = TextBetween(answer, "data\":\"", "\"");
    }
    return text.empty() ? std::string("网站没有说明原因") : text;
}

bool SaysUnpaidOrder(std::string_view text) {
    return Contains(text, "未处理的订单") || Contains(text, "未完成订单") ||
           Contains(text, "待支付");
}

bool SaysLoggedOut(std::string_view answer) {
    return Contains(answer, "用户未登录") || Contains(answer, "isRelogin\":\"Y") ||
           Contains(answer, "isRelogin\":true");
}

} // namespace ta
