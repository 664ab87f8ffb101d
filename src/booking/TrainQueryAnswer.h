#pragma once
// What a remaining-ticket query came back with, told apart: the trains (possibly none), the
// site's message, or no usable answer. A failure must never read as a day without trains.

#include <string>
#include <string_view>
#include <vector>

#include "booking/QueryPushback.h"
#include "booking/StationTable.h"
#include "booking/TrainRow.h"

namespace ta {

enum class TrainQueryKind {
    Trains,      // a train list, possibly empty
    SiteMessage, // the site refused with a text of its own
    NoAnswer,    // nothing came, or nothing that reads as a query answer
    PushedBack,  // the site limits this address (see QueryPushback)
};

struct TrainQueryAnswer {
    TrainQueryKind kind = TrainQueryKind::NoAnswer;
    // Trains: every train, stations named where known.
    std::vector<TrainRow> trains;
    // SiteMessage: the site's text. NoAnswer: why, when known (the transport's reason).
    // PushedBack: PushbackText.
    std::string message;
    Pushback pushback = Pushback::None;
};

// What a query for one train found.
enum class TrainLookupKind {
    Found,       // the list holds the train: the row is filled from it
    NotListed,   // a whole list without the train (the row is left as it was)
    SiteMessage, // the site refused with a text of its own
    NoAnswer,    // nothing came, or nothing that reads as a train list
    PushedBack,  // the site limits this address (see QueryPushback)
};

struct TrainLookup {
    TrainLookupKind kind = TrainLookupKind::NoAnswer;
    // SiteMessage: the site's text. NoAnswer: why, when known. PushedBack: PushbackText.
    std::string message{};
    Pushback pushback = Pushback::None;

    bool Found() const { return kind == TrainLookupKind::Found; }
};

// Reads a decoded answer. An empty text, an error page, garbage or an answer cut off before its
// train list closes is NoAnswer (with an empty message).
TrainQueryAnswer ReadTrainQueryAnswer(std::string_view answer, const StationTable& stations);
// The answer is a whole train list (possibly empty): what ReadTrainQueryAnswer reads as Trains.
bool IsTrainList(std::string_view answer);
// Reads a decoded answer for the train whose code is `find`: Found fills `row` from its entry
// (stations stay telegraph codes); any other kind leaves `row` as it was.
TrainLookup ReadOneTrain(std::string_view answer, std::string_view find, TrainRow& row);

} // namespace ta
