#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ta::sim {

using ojson = nlohmann::ordered_json;

// Compact dump; client text that is no valid UTF-8 is replaced, never thrown on.
std::string Dump(const ojson& json);

// The site's JSON envelope; compact, keys in the site's order.
std::string Envelope(bool status, const ojson& data);
// A refusal with one messages text (status false, no data).
std::string Refusal(const std::string& message);
// The envelope without data, as the site answers an empty order list.
std::string EmptyEnvelope();

struct InitDcValues {
    std::string token, leftTicketStr, keyCheckIsChange, trainDateMs, trainDateDigits, trainCode,
        trainNo, fromCode, toCode, fromName, toName, depart, arrive, duration, location, purpose,
        realName;
    std::string slidePasscode; // '0' or '1' on today's pages; empty on a page of 2018
};
// The order page with globalRepeatSubmitToken and ticketInfoForPassengerForm; hasForm false
// gives the page without an order (ticketInfoForPassengerForm null).
std::string InitDcPage(const InitDcValues& values, bool hasForm);

} // namespace ta::sim
