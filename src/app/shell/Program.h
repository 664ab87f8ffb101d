#pragma once
// The program-wide state: made before the main window, released after it.

#include <memory>

#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "net/CookieJar.h"

namespace ta {

struct Program {
    // `stationList`: the one the program read at start; the compiled-in one by default.
    explicit Program(Settings loaded, StationTable stationList = StationTable::BuiltIn())
        : settings(std::move(loaded)), stations(std::move(stationList)),
          client(settings.bookingOrigin,
                 HttpSession(cookies,
                             HttpOptions{.caFile = settings.caFile,
                                         .totalTimeoutMs = settings.requestTimeoutSeconds * 1000L,
                                         .proxy = settings.proxy}),
                 stations) {}

    Settings settings;
    StationTable stations;
    // The one cookie string every request to the booking site carries.
    CookieJar cookies;
    BookingClient client;
};

} // namespace ta
