// The simulated site: trains by date, their releases, openings and the presale window.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>

namespace ta::sim {

// --- trains -----------------------------------------------------------------------------

SiteState::TrainDay& SiteState::Day(std::size_t train, const std::string& date) {
    auto key = std::make_pair(train, date);
    auto it = m_days.find(key);
    if (it != m_days.end())
        return it->second;
    const TrainSpec& spec = m_scenario.trains[train];
    TrainDay day;
    day.seats = spec.seats;
    day.fired.assign(spec.releases.size(), false);
    day.secretStr = Md5Hex(m_salt + "|s|" + spec.code + "|" + date) +
                    Md5Hex(m_salt + "|t|" + spec.code + "|" + date);
    day.leftTicket = Md5Hex(m_salt + "|y|" + spec.code + "|" + date);
    m_secrets[day.secretStr] = key;
    return m_days.emplace(key, std::move(day)).first->second;
}

void SiteState::ApplyReleases(std::size_t train, const std::string& date, TrainDay& day) {
    const TrainSpec& spec = m_scenario.trains[train];
    const std::int64_t now = NowMs();
    for (std::size_t k = 0; k < spec.releases.size(); ++k) {
        const sim::Release& release = spec.releases[k];
        if (day.fired[k] || (!release.date.empty() && release.date != date))
            continue;
        bool due = (release.afterQueries >= 0 && day.queries >= release.afterQueries) ||
                   (release.atMs >= 0 && now >= release.atMs);
        if (!due)
            continue;
        day.fired[k] = true;
        for (const auto& [field, added] : release.seats) {
            SeatValue& seat = day.seats[field];
            if (seat.kind != SeatValue::Count)
                seat = SeatValue{};
            seat.count = std::max(0, seat.count + added);
        }
    }
}

bool SiteState::RunsOn(const TrainSpec& train, const std::string& date) const {
    return train.dates.empty() ||
           std::find(train.dates.begin(), train.dates.end(), date) != train.dates.end();
}

bool SiteState::BeforeSaleOpens(const std::string& date, std::int64_t siteMs) const {
    if (m_scenario.saleOpenTime.empty())
        return false;
    if (date != AddDays(LocalDate(siteMs), m_scenario.presaleDays))
        return false;
    const std::tm tm = ChinaTm(siteMs);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec <
           ParseClock(m_scenario.saleOpenTime).value_or(0);
}

std::int64_t SiteState::PendingOpening(const TrainSpec& train, const std::string& date,
                                       std::int64_t siteMs) const {
    const std::int64_t now = siteMs;
    if (train.opensAtMs >= 0 && now < train.opensAtMs &&
        (train.opensDate.empty() || train.opensDate == date))
        return train.opensAtMs;
    if (BeforeSaleOpens(date, now)) {
        const std::tm tm = ChinaTm(now);
        const std::int64_t midnight =
            now - ((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000LL +
                   (now % 1000 + 1000) % 1000);
        return midnight + ParseClock(m_scenario.saleOpenTime).value_or(0) * 1000LL;
    }
    return -1;
}

std::string SiteState::OpeningText(std::int64_t openingMs) const {
    const std::tm at = ChinaTm(openingMs);
    const std::tm today = ChinaTm(SiteNowMs());
    std::string text;
    if (at.tm_year != today.tm_year || at.tm_yday != today.tm_yday)
        text = std::to_string(at.tm_mon + 1) + "月" + std::to_string(at.tm_mday) + "日<br/>";
    text += std::to_string(at.tm_hour) + "点";
    if (at.tm_min != 0 || at.tm_sec != 0)
        text += (at.tm_min < 10 ? "0" : "") + std::to_string(at.tm_min) + "分";
    // The site opens on whole minutes; a practice opening on any second says which.
    if (at.tm_sec != 0)
        text += (at.tm_sec < 10 ? "0" : "") + std::to_string(at.tm_sec) + "秒";
    return text + "起售";
}

std::string SiteState::PresaleRefusal(const std::string& date, bool student) const {
    const std::string today = LocalDate(SiteNowMs());
    if (date < today || date > AddDays(today, m_scenario.presaleDays))
        return "选择的查询日期不在预售日期范围内";
    if (student && !m_scenario.studentPeriods.empty()) {
        const std::string monthDay = date.substr(5);
        bool inside = false;
        for (const auto& [from, to] : m_scenario.studentPeriods)
            inside = inside || (from <= to ? (monthDay >= from && monthDay <= to)
                                           : (monthDay >= from || monthDay <= to));
        if (!inside)
            return "学生票的乘车时间为每年的暑假6月1日至9月30日、寒假12月1日至3月31日，目前不办理"
                   "学生票业务。";
    }
    return {};
}

std::string SiteState::Price(const TrainSpec& train, const std::string& seatCode) const {
    auto it = train.prices.find(seatCode);
    return it == train.prices.end() ? DefaultPrice(seatCode) : it->second;
}

} // namespace ta::sim
