#include "booking/TrainQueryAnswer.h"

#include "booking/LeftTicketAnswer.h"

namespace ta {

namespace {

// The answer holds a "result" array that closes: an empty one is a real answer too.
bool HasClosedResultArray(std::string_view answer) {
    constexpr std::string_view kStart = "result\":[";
    const std::size_t at = answer.find(kStart);
    if (at == std::string_view::npos)
        return false;
    if (!ResultArrayText(answer).empty())
        return true;
    // With no row text, a "]" as the next non-blank character is what proves the list empty rather
    // than cut.
    const std::size_t next = answer.find_first_not_of(" \t\r\n", at + kStart.size());
    return next != std::string_view::npos && answer[next] == ']';
}

} // namespace

bool IsTrainList(std::string_view answer) {
    return !HasSiteMessage(answer) && HasClosedResultArray(answer);
}

TrainQueryAnswer ReadTrainQueryAnswer(std::string_view answer, const StationTable& stations) {
    TrainQueryAnswer read;
    if (HasSiteMessage(answer)) {
        read.kind = TrainQueryKind::SiteMessage;
        read.message = SiteMessageOf(answer);
        return read;
    }
    if (!IsTrainList(answer))
        return read;
    read.kind = TrainQueryKind::Trains;
    ParseTrainRows(answer, stations, read.trains);
    return read;
}

TrainLookup ReadOneTrain(std::string_view answer, std::string_view find, TrainRow& row) {
    if (HasSiteMessage(answer)) {
        return {TrainLookupKind::SiteMessage, SiteMessageOf(answer)};
    }
    if (!IsTrainList(answer)) {
        return {TrainLookupKind::NoAnswer};
    }
    std::optional<TrainRow> found = FindTrainEntry(answer, find);
    if (!found) {
        return {TrainLookupKind::NotListed};
    }
    row = std::move(*found);
    return {TrainLookupKind::Found};
}

} // namespace ta
