#pragma once
// The program-wide state: made before the main window, released after it.

#include <memory>

#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "net/CookieJar.h"

namespace ta {

struct Program {
    explicit Program(Settings loaded)
        : settings(std::move(loaded)),
          client(settings.bookingOrigin,
                 HttpSession(cookies,
                             HttpOptions{.caFile = settings.caFile,
                                         .totalTimeoutMs = settings.requestTimeoutSeconds * 1000L,
                                         .proxy = settings.proxy})) {}

    Settings settings;
    // The one cookie string every request to the booking site carries.
    CookieJar cookies;
    BookingClient client;
};

} // namespace ta
