// The simulated site: which seats and berths may be chosen, and where an order's passengers sit.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>

namespace ta::sim {

namespace {

// The seat letters of a class: A and F by the window, B in the middle, C and D by the aisle.
std::string SeatLetters(const std::string& seatCode) {
    if (seatCode == "9" || seatCode == "P")
        return "ACF";
    if (seatCode == "M")
        return "ACDF";
    if (seatCode == "O")
        return "ABCDF";
    return {};
}

bool HighSpeed(const std::string& trainCode) {
    return !trainCode.empty() &&
           (trainCode[0] == 'G' || trainCode[0] == 'D' || trainCode[0] == 'C');
}

// Sleeper classes with a middle berth (the others have upper and lower only).
bool HasMiddleBerth(const std::string& seatCode) {
    return seatCode == "3" || seatCode == "5";
}

// Where a passenger sits: the seat's name ("05A号", "012号下铺", "无座") and number.
struct Place {
    std::string name, number;
};

std::vector<Place> StandingPlaces(std::size_t count) {
    std::vector<Place> places;
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%04zu", i + 1);
        places.push_back({"无座", text});
    }
    return places;
}

// The berths asked for go to the passengers in order, lower first; the rest are lower.
std::vector<Place> BerthPlaces(int serial, std::size_t count, const std::string& seatDetailType) {
    std::vector<std::string> berths;
    const char* const kBerths[] = {"下铺", "中铺", "上铺"};
    for (int k = 0; k < 3 && seatDetailType.size() == 3; ++k)
        for (int n = 0; n < seatDetailType[static_cast<std::size_t>(k)] - '0'; ++n)
            berths.push_back(kBerths[k]);
    std::vector<Place> places;
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        const int berth = (serial + static_cast<int>(i)) % 60 + 1;
        const std::string kind = i < berths.size() ? berths[i] : "下铺";
        Place place;
        std::snprintf(text, sizeof text, "%03d号", berth);
        place.name = text + kind;
        std::snprintf(text, sizeof text, "%04d", berth);
        place.number = text;
        places.push_back(std::move(place));
    }
    return places;
}

// Seats side by side from the order's place on; a wished letter takes its row and letter.
std::vector<Place> SeatPlaces(int serial, std::size_t count, const std::string& chooseSeats) {
    static const char kLetters[] = {'A', 'B', 'C', 'D', 'F'};
    const int firstRow = serial % 17 + 1;
    std::vector<std::string> taken;
    const std::size_t wishes = std::min(count, chooseSeats.size() / 2);
    for (std::size_t i = 0; i < wishes; ++i)
        taken.push_back(std::to_string(firstRow + (chooseSeats[i * 2] - '1')) +
                        chooseSeats[i * 2 + 1]);
    int next = serial % 5;
    std::vector<Place> places;
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::string seat;
        if (i < wishes) {
            seat = taken[i];
        } else {
            do {
                seat = std::to_string(firstRow + next / 5) + kLetters[next % 5];
                ++next;
            } while (std::find(taken.begin(), taken.end(), seat) != taken.end());
            taken.push_back(seat);
        }
        const int row = std::stoi(seat.substr(0, seat.size() - 1));
        const char letter = seat.back();
        Place place;
        std::snprintf(text, sizeof text, "%02d%c号", row, letter);
        place.name = text;
        std::snprintf(text, sizeof text, "%03d%c", row, letter);
        place.number = text;
        places.push_back(std::move(place));
    }
    return places;
}

} // namespace

std::string WishRefusal(const ChoiceOffer& offer, const std::string& seatCode,
                        std::size_t passengers, const std::string& chooseSeats,
                        const std::string& seatDetailType) {
    if (!chooseSeats.empty()) {
        // One row-and-letter token per passenger who chose: rows 1 and 2, at most two of a letter.
        if (chooseSeats.size() % 2 != 0 || chooseSeats.size() / 2 > passengers)
            return "选座信息有误，请重新选座！";
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < chooseSeats.size(); i += 2) {
            const std::string token = chooseSeats.substr(i, 2);
            if ((token[0] != '1' && token[0] != '2') ||
                std::find(tokens.begin(), tokens.end(), token) != tokens.end())
                return "选座信息有误，请重新选座！";
            tokens.push_back(token);
        }
        if (!offer.seats || offer.seatCodes.find(seatCode) == std::string::npos)
            return "您选择的席别不支持选座！";
        const std::string letters = SeatLetters(seatCode);
        for (const auto& token : tokens)
            if (letters.find(token[1]) == std::string::npos)
                return "选座信息有误，请重新选座！";
    }
    if (seatDetailType != "000") {
        if (seatDetailType.size() != 3 || !std::all_of(seatDetailType.begin(), seatDetailType.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; }))
            return "铺位信息有误，请重新选择！";
        const std::size_t wanted = static_cast<std::size_t>(
            (seatDetailType[0] - '0') + (seatDetailType[1] - '0') + (seatDetailType[2] - '0'));
        if (wanted > passengers)
            return "铺位信息有误，请重新选择！";
        if (!offer.beds || (seatDetailType[1] != '0' && !offer.middle))
            return "您选择的席别不支持选铺！";
    }
    return {};
}

ChoiceOffer SiteState::OfferFor(const TrainSpec& train, const std::string& seatCode) const {
    ChoiceOffer offer;
    if (!train.seatChoice)
        return offer;
    if (HighSpeed(train.code)) {
        offer.seatCodes = "MOP9";
        offer.seats = !SeatLetters(seatCode).empty();
    }
    offer.beds = IsSleeper(seatCode);
    offer.middle = offer.beds && HasMiddleBerth(seatCode);
    return offer;
}

void SiteState::AssignSeats(Order& order, const std::string& chooseSeats,
                            const std::string& seatDetailType) const {
    const int serial = m_orderSerial;
    char coach[8];
    std::snprintf(coach, sizeof coach, "%02d", serial % 16 + 1);
    const std::size_t count = order.tickets.size();
    for (auto& ticket : order.tickets)
        ticket.coach = coach;
    const std::vector<Place> places = order.seatCode == "W" ? StandingPlaces(count)
                                      : IsSleeper(order.seatCode)
                                          ? BerthPlaces(serial, count, seatDetailType)
                                          : SeatPlaces(serial, count, chooseSeats);
    for (std::size_t i = 0; i < count; ++i) {
        order.tickets[i].seatName = places[i].name;
        order.tickets[i].seatNo = places[i].number;
    }
}

} // namespace ta::sim
