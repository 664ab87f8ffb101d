/*
 * Sorts a remaining-ticket answer into one kind of pushback and turns that kind into a log name, a
 * few words or a sentence for the traveller. The redirect and the HTTP status decide before the
 * body text is looked at. Apart from that, MovedQueryPath takes a new query path out of an answer
 * and lets through only names of one fixed shape.
 */
#include "booking/QueryPushback.h"

#include <cctype>

#include "booking/LeftTicketAnswer.h"
#include "text/TextOps.h"

namespace ta {

Pushback PushbackOf(long status, bool redirectedAway, std::string_view answer) {
    if (redirectedAway) {
        return Pushback::ErrorPage;
    }
    if (status == 403) {
        return Pushback::Forbidden;
    }
    if (status >= 500 && status <= 599) {
        return Pushback::ServerError;
    }
    // Answers with any other status, 0 and 200 included, are judged by their text.
    if (answer.find("网络可能存在问题") != std::string_view::npos) {
        return Pushback::HtmlPage;
    }
    // The words count only inside the site's message, not elsewhere in the answer.
    if (HasSiteMessage(answer) && SiteMessageOf(answer).find("网络繁忙") != std::string::npos) {
        return Pushback::Busy;
    }
    return Pushback::None;
}

const char* PushbackName(Pushback kind) {
    switch (kind) {
    case Pushback::None:
        return "none";
    case Pushback::ErrorPage:
        return "302 error page";
    case Pushback::HtmlPage:
        return "HTML page";
    case Pushback::Busy:
        return "busy";
    case Pushback::Forbidden:
        return "403";
    case Pushback::ServerError:
        return "5xx";
    }
    return "";
}

const char* PushbackWords(Pushback kind) {
    switch (kind) {
    case Pushback::None:
        return "";
    case Pushback::ErrorPage:
        return "转到出错页面";
    case Pushback::HtmlPage:
        return "网络可能存在问题";
    case Pushback::Busy:
        return "网络繁忙";
    case Pushback::Forbidden:
        return "403";
    case Pushback::ServerError:
        return "5xx";
    }
    return "";
}

std::string PushbackText(Pushback kind) {
    switch (kind) {
    case Pushback::None:
        return {};
    case Pushback::ErrorPage:
        return "网站限制了查询：它把请求转到了出错页面（没有跟随），请稍后再试。";
    case Pushback::HtmlPage:
        return "网站限制了查询：它回答“网络可能存在问题”，请稍后再试。";
    case Pushback::Busy:
        return "网站限制了查询：它回答“网络繁忙”，请稍后再试。";
    case Pushback::Forbidden:
        return "网站拒绝了查询（403 禁止访问），请稍后再试。";
    case Pushback::ServerError:
        return "网站的服务器出错（5xx），请稍后再试。";
    }
    return {};
}

std::string MovedQueryPath(std::string_view answer) {
    std::string name = TextBetween(answer, "\"c_url\":\"", "\"");
    // Without a "?" find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find('?'));
    constexpr std::string_view kStem = "leftTicket/query";
    // The size test comes first, so back() is not called on an empty name. The cast is needed
    // because isalpha is undefined for negative char values.
    const bool oneLetterMore = name.size() == kStem.size() + 1 &&
                               std::isalpha(static_cast<unsigned char>(name.back())) != 0;
    // The stem has 16 characters: leftTicket/query and leftTicket/queryZ pass, leftTicket/query9
    // and leftTicket/queryZZ give an empty path.
    if (!name.starts_with(kStem) || (name.size() != kStem.size() && !oneLetterMore)) {
        return {};
    }
    return "/otn/" + name;
}

} // namespace ta
