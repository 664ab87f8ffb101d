#pragma once
// Whether a train of a remaining-ticket answer can be ordered now, and when its sale opens when
// it cannot yet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "booking/TrainRow.h"

namespace ta {

enum class SaleKind {
    Bookable,     // flag "Y" and a secretStr: an order may be tried
    NotYetOnSale, // "18点起售": the sale opens later
    Maintenance,  // "23:00-06:00系统维护时间"
    Cancelled,    // "列车停运"
    Closed,       // anything else ("N", an empty secretStr ...)
};

// An order is tried only on a row whose flag is "Y" and whose secretStr is neither empty nor the
// text "null" (the site's maintenance rows carry "null").
bool IsOrderable(const TrainRow& row);
SaleKind SaleKindOf(const TrainRow& row);

// The row's button text as one line of plain text: "9月29日<br/>9点起售" -> "9月29日 9点起售".
std::string SaleNoteOf(const TrainRow& row);

// The opening written in a button text: "[M月D日<br/>]H点[M分][S秒]起售" (China time). Month
// and day are 0 when the text names no day (the opening is on the site's today).
struct SaleOpeningText {
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const SaleOpeningText&) const = default;
};
std::optional<SaleOpeningText> ParseSaleOpening(std::string_view buttonText);

// The instant (ms since 1970, UTC) the opening text names, given the site's time now: the day
// is the site's today unless the text names one (then the one of this year or the next that is
// nearest ahead). nullopt when the text names no opening.
std::optional<std::int64_t> SaleOpeningMs(std::string_view buttonText, std::int64_t siteNowMs);

} // namespace ta
