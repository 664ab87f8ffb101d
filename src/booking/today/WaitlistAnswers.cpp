#include "booking/today/WaitlistAnswers.h"

#include "booking/today/WaitlistJson.h"
#include <algorithm>
#include <charconv>

namespace ta {

namespace {

using namespace waitlist_json;

json Parse(std::string_view answer) {
    return json::parse(answer, nullptr, false);
}

// The envelope's refusal: status false, or data.flag false; None when neither.
WaitlistReply EnvelopeStep(const json& answer) {
    if (!answer.is_object()) {
        return {WaitlistRefusal::NoAnswer, {}};
    }
    const auto data = answer.find("data");
    const bool statusOk = TextOf(answer, "status") == "true";
    const bool flagOk = data != answer.end() && TrueOf(*data, "flag");
    if (statusOk && flagOk) {
        return {};
    }
    std::string text = MessageOf(answer);
    if (TrueOf(answer, "isRelogin") || (data != answer.end() && TrueOf(*data, "isRelogin"))) {
        return {WaitlistRefusal::LoginLost, std::move(text)};
    }
    if (text.empty()) {
        // Only an explicit flag false refuses; an answer without one leaves the step open.
        const bool saysFalse = data != answer.end() && data->is_object() && data->contains("flag");
        return {statusOk && saysFalse ? WaitlistRefusal::SiteRefused : WaitlistRefusal::NoAnswer,
                {}};
    }
    return {RefusalOfText(text), std::move(text)};
}

} // namespace

WaitlistRefusal RefusalOfText(std::string_view text) {
    const auto has = [text](std::string_view part) {
        return text.find(part) != std::string_view::npos;
    };
    if (has("待支付的候补订单")) {
        return WaitlistRefusal::UnpaidWaitlist;
    }
    if (has("截止兑现时间")) {
        return WaitlistRefusal::DeadlineNotAllowed;
    }
    if (has("参数不正确")) {
        return WaitlistRefusal::ParametersRefused;
    }
    if (has("候补订单较多") || has("最多")) {
        return WaitlistRefusal::TooMany;
    }
    if (has("未登录") || has("重新登录")) {
        return WaitlistRefusal::LoginLost;
    }
    if (has("人证") || has("核验")) {
        return WaitlistRefusal::FaceCheck;
    }
    return WaitlistRefusal::SiteRefused;
}

WaitlistReply ReadFaceCheck(std::string_view text) {
    const json answer = Parse(text);
    if (!answer.is_object()) {
        return {WaitlistRefusal::NoAnswer, {}};
    }
    const auto data = answer.find("data");
    if (TextOf(answer, "status") != "true" || data == answer.end() || !data->is_object()) {
        WaitlistReply step = EnvelopeStep(answer);
        return step.Passed() ? WaitlistReply{WaitlistRefusal::NoAnswer, {}} : step;
    }
    if (!TrueOf(*data, "login_flag")) {
        return {WaitlistRefusal::LoginNotValid, MessageOf(answer)};
    }
    if (!TrueOf(*data, "face_flag")) {
        return {WaitlistRefusal::FaceCheck, FaceCheckCodeText(TextOf(*data, "face_check_code"))};
    }
    return {};
}

std::string FaceCheckCodeText(std::string_view code) {
    if (code == "01" || code == "11") {
        return "证件信息正在审核中，请稍后再试";
    }
    if (code == "02" || code == "12") {
        return "系统忙，请稍后再试";
    }
    if (code == "03" || code == "13") {
        return "证件信息审核失败，请在12306手机客户端重新核验";
    }
    return "未通过人证一致性核验：通过核验的用户及激活的\"铁路畅行\"会员才能提交候补，请在12306手机"
           "客户端完成核验";
}

WaitlistReply ReadFlagStep(std::string_view text) {
    return EnvelopeStep(Parse(text));
}

std::optional<WaitlistInit> ReadWaitlistInit(std::string_view text) {
    const json answer = Parse(text);
    if (!answer.is_object() || TextOf(answer, "status") != "true") {
        return std::nullopt;
    }
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) {
        return std::nullopt;
    }
    WaitlistInit init;
    if (const auto list = data->find("jzdhDiffSelect"); list != data->end() && list->is_array()) {
        for (const json& choice : *list) {
            const json holder = {{"v", choice}};
            const int minutes = IntOf(holder, "v", -1);
            if (minutes > 0) {
                init.deadlines.push_back(minutes);
            }
        }
    }
    init.latestDate = TextOf(*data, "jzdhDateE");
    const std::string hour = TextOf(*data, "jzdhHourE");
    if (!hour.empty()) {
        init.latestDate += " " + hour;
    }
    init.canChooseNoSeat = TextOf(*data, "canChooseWseat") == "Y";
    return init;
}

std::optional<int> PickDeadline(const WaitlistInit& init, int wanted) {
    if (init.deadlines.empty()) {
        return std::nullopt;
    }
    if (wanted == 0) {
        return *std::min_element(init.deadlines.begin(), init.deadlines.end());
    }
    if (std::find(init.deadlines.begin(), init.deadlines.end(), wanted) != init.deadlines.end()) {
        return wanted;
    }
    return std::nullopt;
}

int ReadSuccessRate(std::string_view text) {
    const json answer = Parse(text);
    if (!answer.is_object() || !answer.contains("data")) {
        return -1;
    }
    return IntOf(answer["data"], "result", -1);
}

void ReadQueueNum(std::string_view text, WaitlistOdds& odds) {
    const json answer = Parse(text);
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) {
        return;
    }
    const json& list = answer["data"].value("queueNum", json::array());
    if (!list.is_array() || list.empty()) {
        return;
    }
    odds.queueInfo = TextOf(list[0], "queue_info");
    odds.queueLevel = IntOf(list[0], "queue_level", -1);
}

WaitlistQueue ReadWaitlistQueue(std::string_view text) {
    const json answer = Parse(text);
    WaitlistQueue queue;
    if (!answer.is_object()) {
        return queue;
    }
    const auto data = answer.find("data");
    if (TextOf(answer, "status") != "true" || data == answer.end() || !data->is_object()) {
        const WaitlistReply step = EnvelopeStep(answer);
        if (!step.siteText.empty()) {
            queue.state = WaitlistQueue::State::Failed;
            queue.siteText = step.siteText;
        }
        return queue;
    }
    queue.reserveNo = TextOf(*data, "reserve_no");
    queue.siteText = TextOf(*data, "msg");
    queue.waitSeconds = IntOf(*data, "waitTime", -1);
    const int status = IntOf(*data, "status", 0);
    const bool async = TextOf(*data, "isAsync") != "false";
    if ((status == 1 || !async) && TrueOf(*data, "flag") && !queue.reserveNo.empty()) {
        queue.state = WaitlistQueue::State::Done;
    } else if (status == -1 || (!async && !TrueOf(*data, "flag"))) {
        queue.state = WaitlistQueue::State::Failed;
    } else {
        queue.state = WaitlistQueue::State::Waiting;
    }
    return queue;
}

std::optional<WaitlistPrepay> ReadWaitlistPrepay(std::string_view text) {
    const json answer = Parse(text);
    if (!answer.is_object() || TextOf(answer, "status") != "true" || !answer.contains("data") ||
        !answer["data"].is_object()) {
        return std::nullopt;
    }
    const json& data = answer["data"];
    WaitlistPrepay prepay;
    if (const auto order = data.find("order"); order != data.end() && order->is_object()) {
        prepay.reserveNo = TextOf(*order, "reserve_no");
        prepay.amount = TextOf(*order, "prepay_amount");
    }
    const std::string lose = TextOf(data, "loseTime");
    long long ms = 0;
    if (std::from_chars(lose.data(), lose.data() + lose.size(), ms).ec == std::errc()) {
        prepay.payByEpochMs = ms;
    }
    prepay.minutesToPay = IntOf(data, "wait_pay_time", -1);
    return prepay;
}

std::string WaitlistRefusalText(WaitlistRefusal refusal, std::string_view siteText) {
    const std::string site(siteText);
    const std::string because = site.empty() ? std::string{} : "（网站：" + site + "）";
    switch (refusal) {
    case WaitlistRefusal::None:
        return {};
    case WaitlistRefusal::LoginLost:
        return "候补未提交：登录已失效，请重新登录" + because;
    case WaitlistRefusal::LoginNotValid:
        return "候补未提交：网站认为本次登录不能提交候补（扫码登录后常见），请重新登录后再试" +
               because;
    case WaitlistRefusal::FaceCheck:
        return "候补未提交：未通过人脸（人证一致性）核验，请在12306手机客户端完成核验" +
               (site.empty() ? std::string{} : "：" + site);
    case WaitlistRefusal::UnpaidWaitlist:
        return "候补未提交：该账号已有一个待支付的候补订单，请先支付或取消它" + because;
    case WaitlistRefusal::TooMany:
        return "候补未提交：该车次席别的候补人数过多（或乘车人过多），可更换车次、席别或稍后重试" +
               because;
    case WaitlistRefusal::DeadlineNotAllowed:
        return "候补未提交：所选截止兑现时间网站不允许，请选网站给出的时间" + because;
    case WaitlistRefusal::SeatClosed:
        return "候补未提交：该车次或席别不接受候补" + because;
    case WaitlistRefusal::ParametersRefused:
        return "候补未提交：网站不接受本程序发送的候补参数" + because;
    case WaitlistRefusal::PassengerMissing:
        return "候补未提交：乘车人不在本账号的常用联系人中，请重新登录后再试";
    case WaitlistRefusal::SiteRefused:
        return "候补未提交：" + (site.empty() ? std::string("网站拒绝了候补") : site);
    case WaitlistRefusal::QueueFailed:
        return "候补排队失败：" + (site.empty() ? std::string("网站没有说明原因") : site);
    case WaitlistRefusal::NoAnswer:
        return "候补未提交：网站没有明确回答，请稍后再试";
    case WaitlistRefusal::Stopped:
        return "候补已停止";
    }
    return {};
}

} // namespace ta
