#include "booking/UnfinishedOrders.h"

#include "booking/LeftTicketAnswer.h"
#include "booking/OrderAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/TodayAnswers.h"

namespace ta {

namespace {

UnfinishedKind KindOf(std::string_view answer, std::string_view message, long httpStatus) {
    if (HasOrderList(answer))
        return UnfinishedKind::Orders;
    if (answer.find("orderCacheDTO") != std::string_view::npos)
        return UnfinishedKind::Queued;
    if (answer.empty())
        return UnfinishedKind::NoAnswer;
    if (IsLoginPage(answer) || message.find("登录") != std::string_view::npos)
        return UnfinishedKind::LoggedOut;
    if (!message.empty())
        return UnfinishedKind::Refused;
    // The site's "nothing here" is its own answer with status true; an error page (404, 5xx) or
    // anything else is a failed request.
    if (httpStatus >= 400 || JsonValueText(answer, "status") != "true")
        return UnfinishedKind::NotOrders;
    return UnfinishedKind::None;
}

} // namespace

std::optional<bool> UnpaidHoldOf(std::string_view answer) {
    // Read as JSON: the site writes its queued order as "orderCacheDTO": { with a space.
    if (HasOrderList(answer) ||
        JsonValueText(answer, "orderCacheDTO").value_or("").starts_with('{'))
        return true;
    if (JsonValueText(answer, "status") == "true")
        return false;
    return std::nullopt;
}

UnfinishedOrders ReadUnfinishedOrders(std::string answer, long httpStatus) {
    UnfinishedOrders read;
    read.message = HasSiteMessage(answer) ? SiteMessageOf(answer) : std::string();
    read.kind = KindOf(answer, read.message, httpStatus);
    read.answer = std::move(answer);
    read.httpStatus = httpStatus;
    return read;
}

} // namespace ta
