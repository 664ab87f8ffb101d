#include "booking/SaleState.h"

#include "datetime/SiteTime.h"

namespace ta {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Reads a decimal number at `at`; false when no digit is there.
bool ReadNumber(std::string_view text, std::size_t& at, int& value) {
    const std::size_t start = at;
    value = 0;
    // At most four digits are taken, so value cannot overflow. A fifth digit stays unread and
    // makes the next word fail: "12345点" is no opening.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 4) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start;
}

// The position moves only on a match, so a caller can try another word at the same place. At the
// end of the text substr gives an empty view, which does not match.
bool ReadWord(std::string_view text, std::size_t& at, std::string_view word) {
    if (text.substr(at, word.size()) != word) {
        return false;
    }
    at += word.size();
    return true;
}

} // namespace

bool IsOrderable(const TrainRow& row) {
    return row.canBuy == "Y" && !row.secretStr.empty() && row.secretStr != "null";
}

SaleKind SaleKindOf(const TrainRow& row) {
    if (IsOrderable(row)) {
        return SaleKind::Bookable;
    }
    // The button text matters only for rows that cannot be ordered; an orderable row is Bookable
    // whatever its text says.
    if (Contains(row.buttonText, "起售")) {
        return SaleKind::NotYetOnSale;
    }
    if (Contains(row.buttonText, "维护")) {
        return SaleKind::Maintenance;
    }
    if (Contains(row.buttonText, "停运")) {
        return SaleKind::Cancelled;
    }
    return SaleKind::Closed;
}

std::string SaleNoteOf(const TrainRow& row) {
    std::string_view text = row.buttonText;
    std::string note;
    while (!text.empty()) {
        bool tag = false;
        for (std::string_view br : {"<br/>", "<br />", "<br>"}) {
            if (text.starts_with(br)) {
                note += ' ';
                text.remove_prefix(br.size());
                tag = true;
                break;
            }
        }
        if (!tag) {
            // Copying byte by byte keeps UTF-8 characters whole, because "<" does not occur inside
            // a multi-byte one.
            note += text.front();
            text.remove_prefix(1);
        }
    }
    return note;
}

std::optional<SaleOpeningText> ParseSaleOpening(std::string_view text) {
    SaleOpeningText out;
    std::size_t at = 0;
    int first = 0;
    if (!ReadNumber(text, at, first)) {
        return std::nullopt;
    }
    // The word after the first number tells what it was: in "9月29日<br/>9点起售" it is the month, in
    // "18点起售" already the hour.
    if (ReadWord(text, at, "月")) {
        out.month = first;
        if (!ReadNumber(text, at, out.day) || !ReadWord(text, at, "日")) {
            return std::nullopt;
        }
        // "<br/>" or blanks between the day and the time.
        while (at < text.size() && (text[at] < '0' || text[at] > '9')) {
            ++at;
        }
        if (!ReadNumber(text, at, first)) {
            return std::nullopt;
        }
    }
    out.hour = first;
    if (!ReadWord(text, at, "点")) {
        return std::nullopt;
    }
    // Minutes and seconds are tried on a copy of the position. When the unit is missing, the
    // number is left unread, so "9点30起售" fails at "起售" below.
    std::size_t mark = at;
    if (int minute = 0; ReadNumber(text, mark, minute) && ReadWord(text, mark, "分")) {
        out.minute = minute;
        at = mark;
    }
    mark = at;
    if (int second = 0; ReadNumber(text, mark, second) && ReadWord(text, mark, "秒")) {
        out.second = second;
        at = mark;
    }
    if (!ReadWord(text, at, "起售") || out.hour > 23 || out.minute > 59 || out.second > 59 ||
        out.month > 12 || out.day > 31 || (out.month == 0) != (out.day == 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::int64_t> SaleOpeningMs(std::string_view buttonText, std::int64_t siteNowMs) {
    const std::optional<SaleOpeningText> opening = ParseSaleOpening(buttonText);
    if (!opening) {
        return std::nullopt;
    }
    const SiteDateTime now = SiteDateTimeOfMs(siteNowMs);
    SiteDateTime at{now.year, now.month, now.day, opening->hour, opening->minute, opening->second};
    if (opening->month == 0) {
        return SiteEpochMsOf(at);
    }
    at.month = opening->month;
    at.day = opening->day;
    std::int64_t ms = SiteEpochMsOf(at);
    // A day more than half a year behind is next year's (a December query of a January sale).
    if (ms < siteNowMs - 183LL * 24 * 3600 * 1000) {
        ++at.year;
        ms = SiteEpochMsOf(at);
    }
    return ms;
}

} // namespace ta
