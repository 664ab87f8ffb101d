#pragma once
// Reading a remaining-ticket answer: the site's refusal message, or the list of trains.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "booking/StationTable.h"
#include "booking/TrainRow.h"

namespace ta {

inline constexpr std::string_view kMessagesMarker = "messages\":[\"";

// True when the answer carries a refusal message.
bool HasSiteMessage(std::string_view answer);
// The first text of the answer's "messages" array; empty when there is none.
std::string SiteMessageOf(std::string_view answer);

// The text inside the "result" array: from behind "result\":[" to the array's own closing
// bracket (the first "]" outside a quoted entry). Empty when either is missing.
std::string ResultArrayText(std::string_view answer);

// The quoted entries of the result array; with keepSeparators the "," texts collected between
// two entries stay in the list.
std::vector<std::string> ResultEntries(std::string_view arrayText, bool keepSeparators = false);

// One train from its "|"-separated entry; stations stay telegraph codes. Fields the entry lacks
// are empty.
TrainRow TrainRowFromEntry(std::string_view entry);

// Replaces fromStation/toStation (telegraph codes) by the station names, where known.
void NameStations(TrainRow& row, const StationTable& stations);

// Appends every train of the answer's result array, stations named; an answer with the site's
// message holds none. ReadTrainQueryAnswer tells the kinds of answer apart.
void ParseTrainRows(std::string_view answer, const StationTable& stations,
                    std::vector<TrainRow>& rows);

// The first entry of the result array whose train code is `find`; nullopt when none is.
std::optional<TrainRow> FindTrainEntry(std::string_view answer, std::string_view find);

// The station code sent for a station text: the text behind its last "|", else the text itself.
std::string StationCodeOf(std::string_view stationText);

// Path and query of the remaining-ticket request; the values are percent-encoded. `path` is
// where the query goes (the site may move it; see MovedQueryPath).
std::string LeftTicketQueryPath(int student, std::string_view date, std::string_view from,
                                std::string_view to,
                                std::string_view path = "/otn/leftTicket/query");

} // namespace ta
