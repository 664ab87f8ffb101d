#include "booking/today/TodayHeaders.h"

namespace ta {

std::string TodayXhrHeaders(std::string_view origin, std::string_view refererPath, bool post) {
    std::string lines = "User-Agent: " + std::string(kTodayUserAgent) +
                        "\r\nAccept: application/json, text/javascript, */*; q=0.01"
                        "\r\nX-Requested-With: XMLHttpRequest";
    if (post) {
        lines += "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\nOrigin: " +
                 std::string(origin);
    }
    return lines + "\r\nReferer: " + std::string(origin) + std::string(refererPath) +
           "\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty";
}

std::string TodayPageHeaders(std::string_view origin, std::string_view refererPath, bool post) {
    std::string lines = "User-Agent: " + std::string(kTodayUserAgent) +
                        "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,"
                        "image/avif,image/webp,*/*;q=0.8\r\nUpgrade-Insecure-Requests: 1";
    if (post) {
        lines +=
            "\r\nContent-Type: application/x-www-form-urlencoded\r\nOrigin: " + std::string(origin);
    }
    if (!refererPath.empty()) {
        lines += "\r\nReferer: " + std::string(origin) + std::string(refererPath);
    }
    return lines + "\r\nSec-Fetch-Site: " + (refererPath.empty() ? "none" : "same-origin") +
           "\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-User: ?1\r\nSec-Fetch-Dest: document";
}

} // namespace ta
