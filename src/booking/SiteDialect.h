#pragma once
// A dialect is what one of the site's two protocols (2018's and today's) says its own way: the
// query path and headers, each order step's request, the passenger strings and the passenger
// list. A session picks one (DialectOf) and every shared step asks it; nothing else asks which
// protocol the site speaks.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "booking/GrabRequest.h"
#include "booking/PassengerRecord.h"

namespace ta {

class BookingClient;
struct InitDcValues;

// Which of the site's two ways of logging in and ordering this client speaks.
enum class SiteProtocol { Y2018, Today };

// One request as the site expects it; `headers` are CR LF separated, none at the end.
struct SiteRequest {
    std::string path; // with its query
    std::string method;
    std::string body;
    std::string headers;
};

// The passenger strings of one order, or why there are none.
struct PassengerForm {
    enum class Kind {
        Ready,    // the strings below go into the order
        Missing,  // a passenger is not in the account's list, loaded whole: nothing to send
        Unlisted, // a passenger was not found and no list is known (its load failed)
    };
    Kind kind = Kind::Ready;
    std::string ticketStr; // passengerTicketStr
    std::string oldStr;    // oldPassengerStr
};

class SiteDialect {
public:
    virtual ~SiteDialect() = default;
    SiteProtocol Protocol() const { return m_protocol; }

    // --- the session ---
    // Cookies go only where their Domain and Path allow (today's site scopes them).
    bool ScopedCookies() const { return m_scopedCookies; }
    // Where remaining-ticket queries go until the site names a path.
    std::string_view DefaultQueryPath() const { return m_defaultQueryPath; }
    // The site takes 候补 (waitlist) orders for sold-out seats.
    bool HasWaitlist() const { return m_features.waitlist; }
    // The site's login can be confirmed by scanning a QR code with the phone app.
    bool HasQrLogin() const { return m_features.qrLogin; }
    virtual std::string QueryHeaders(std::string_view origin) const = 0;
    // The connections opened ahead of need ask for the query page with these.
    virtual std::string WarmHeaders(std::string_view origin) const = 0;
    // An order, account or login step sent from the site's page at `refererPath`.
    virtual std::string StepHeaders(std::string_view origin, std::string_view refererPath,
                                    bool post) const = 0;
    // A page the browser opens (not a script's request) from the site's page at `refererPath`.
    virtual std::string PageHeaders(std::string_view origin,
                                    std::string_view refererPath) const = 0;

    // --- the passenger list ---
    // The order page whose token the list request needs; nullopt when the list needs none.
    virtual std::optional<SiteRequest> PassengerPage(std::string_view origin) const = 0;
    virtual SiteRequest PassengerList(std::string_view origin, std::string_view token) const = 0;
    // "成功" with the passengers appended, or the site's message with `list` untouched.
    virtual std::string ReadPassengers(std::string_view answer,
                                       std::vector<PassengerRecord>& list) const = 0;

    // --- the order steps, in their order ---
    // May reload the passenger list (today's strings name the passengers as the list gave them).
    virtual PassengerForm OrderPassengers(BookingClient& client, const GrabRequest& request,
                                          std::stop_token stop) const = 0;
    virtual SiteRequest SubmitOrderRequest(std::string_view origin, const GrabRequest& request,
                                           std::string_view backTrainDate,
                                           std::string_view purposeCode) const = 0;
    virtual SiteRequest OrderPage(std::string_view origin) const = 0;
    // The order page asks for the site's slide check, which only its browser page can give.
    virtual bool AsksSlideCheck(std::string_view page) const = 0;
    // The train_location the later steps send for the page's value.
    virtual std::string OrderTrainLocation(std::string pageLocation) const = 0;
    virtual SiteRequest CheckOrderInfo(std::string_view origin,
                                       const GrabRequest& request) const = 0;
    virtual SiteRequest QueueCount(std::string_view origin, const GrabRequest& request) const = 0;
    virtual SiteRequest Confirm(std::string_view origin, const GrabRequest& request) const = 0;
    // What the browser reports once the order is queued, before it polls; nullopt: nothing.
    virtual std::optional<SiteRequest> QueuedReport(std::string_view origin,
                                                    const GrabRequest& request) const = 0;

protected:
    // What a road offers beyond ordering.
    struct Features {
        bool waitlist = false;
        bool qrLogin = false;
    };
    SiteDialect(SiteProtocol protocol, bool scopedCookies, std::string_view defaultQueryPath,
                Features features)
        : m_protocol(protocol), m_scopedCookies(scopedCookies),
          m_defaultQueryPath(defaultQueryPath), m_features(features) {}

private:
    SiteProtocol m_protocol;
    bool m_scopedCookies;
    std::string_view m_defaultQueryPath; // a literal of the dialect
    Features m_features;
};

// The one place that maps a protocol to its dialect.
const SiteDialect& DialectOf(SiteProtocol protocol);

} // namespace ta
