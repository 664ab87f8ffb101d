/*
 * Tries the candidate files in order and returns the station table of the first one that yields a
 * station. The reason for each failure is gathered on the way and reported only when no candidate
 * works.
 */
#include "booking/StationListFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ta {

namespace {

// The whole file, or false with the system's reason.
bool ReadFile(const std::string& path, std::string& text, std::string& reason) {
    // Cleared so that an error left by an earlier call is not reported as this file's.
    errno = 0;
    // Binary mode keeps the "\r\n" at which StationTable::Parse splits lines. The pointer closes
    // the file on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(file.get())) {
        reason = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

} // namespace

StationListLoad LoadStationList(const std::vector<std::string>& candidates) {
    StationListLoad load;
    std::string tried;
    for (const std::string& path : candidates) {
        std::string text;
        std::string reason;
        if (ReadFile(path, text, reason)) {
            StationTable table = StationTable::Parse(text);
            // A file that can be read but holds no station counts as failed, and the next
            // candidate gets its chance.
            if (table.Size() > 0) {
                load.table = std::move(table);
                load.path = path;
                return load;
            }
            reason = "no station lines in it";
        }
        tried.append(tried.empty() ? "" : "; ")
            .append(path)
            .append(" (")
            .append(reason)
            .append(")");
    }
    load.error = candidates.empty() ? "cannot read the station list: no file to read"
                                    : "cannot read the station list: " + tried;
    return load;
}

} // namespace ta
