#include "booking/LeftTicketAnswer.h"

#include "booking/CollectBetween.h"
#include "text/Encoding.h"
#include "text/TextOps.h"

namespace ta {

namespace {

// Entry field `i`, or an empty text when the entry is shorter (older answers have fewer fields).
struct EntryFields {
    // Views into the entry given to the constructor, so that text must outlive this object;
    // operator[] hands out copies.
    std::vector<std::string_view> fields;

    explicit EntryFields(std::string_view entry) {
        std::size_t from = 0;
        while (true) {
            const std::size_t at = entry.find('|', from);
            // The rest behind the last "|" is a field too, so n bars give n + 1 fields: "a||b"
            // gives "a", "" and "b", and an empty entry gives one empty field.
            if (at == std::string_view::npos) {
                fields.push_back(entry.substr(from));
                break;
            }
            fields.push_back(entry.substr(from, at - from));
            from = at + 1;
        }
    }

    std::string operator[](std::size_t i) const {
        return i < fields.size() ? std::string(fields[i]) : std::string();
    }
};

// A comma between two entries, with any JSON white space around it: re-formatted copies of the
// answer (proxies, mirrors) put line breaks and indents there.
bool IsSeparator(std::string_view between) {
    constexpr std::string_view kJsonSpace = " \t\r\n";
    const std::size_t first = between.find_first_not_of(kJsonSpace);
    const std::size_t last = between.find_last_not_of(kJsonSpace);
    // The first and last non-space characters are the same one only when the text holds exactly
    // one. Thus " ,\n" is a separator, while ",," and a text of spaces alone are not.
    return first != std::string_view::npos && first == last && between[first] == ',';
}

} // namespace

bool HasSiteMessage(std::string_view answer) {
    return answer.find(kMessagesMarker) != std::string_view::npos;
}

std::string SiteMessageOf(std::string_view answer) {
    return TextBetween(answer, kMessagesMarker, "\"");
}

std::string ResultArrayText(std::string_view answer) {
    constexpr std::string_view kStart = "result\":[";
    const std::size_t at = answer.find(kStart);
    if (at == std::string_view::npos) {
        return {};
    }
    // Scanning starts behind the opening bracket and outside any quotes; the quoted flag keeps a
    // "]" inside an entry from ending the array early.
    const std::size_t begin = at + kStart.size();
    bool quoted = false;
    for (std::size_t i = begin; i < answer.size(); ++i) {
        const char c = answer[i];
        if (quoted) {
            if (c == '\\') {
                ++i; // an escaped character never ends the entry
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ']') {
            return std::string(answer.substr(begin, i - begin));
        }
    }
    return {};
}

std::vector<std::string> ResultEntries(std::string_view arrayText, bool keepSeparators) {
    std::vector<std::string> items;
    // A quote is both start and end marker, so "a","b" yields a, then the comma, then b. The comma
    // texts are dropped below unless the caller keeps them.
    CollectBetween(arrayText, "\"", "\"", true, 0, {}, {}, false, false, 1, items);
    if (!keepSeparators) {
        std::erase_if(items, [](const std::string& item) { return IsSeparator(item); });
    }
    return items;
}

TrainRow TrainRowFromEntry(std::string_view entry) {
    const EntryFields f(entry);
    TrainRow row;
    row.trainCode = f[3];
    row.buttonText = f[1];
    row.trainNo = f[2];
    row.departTime = f[8];
    row.arriveTime = f[9];
    row.duration = f[10];
    row.canBuy = f[11];
    row.leftTicket = f[12];
    row.businessSeats = f[32];
    row.firstClassSeats = f[31];
    row.secondClassSeats = f[30];
    row.hardSeats = f[29];
    row.hardSleepers = f[28];
    row.noSeats = f[26];
    row.count25 = f[25];
    row.softSeats = f[24];
    row.softSleepers = f[23];
    row.count20 = f[20];
    row.superiorSoftSleepers = f[21];
    row.emuSleepers = f[33];
    row.otherSeats = f[22];
    row.secretStr = f[0];
    row.trainLocation = f[15];
    row.fromTelecode = f[6];
    row.toTelecode = f[7];
    row.fromStation = row.fromTelecode;
    row.toStation = row.toTelecode;
    // Only entries of today's length carry these two; a 46-field entry of 2019 has neither.
    if (f.fields.size() >= 56) {
        row.bedLevelInfo = f[53];
        row.seatDiscountInfo = f[54];
        row.waitlistFlag = f[37];
        row.waitlistClosedSeats = f[38];
    }
    return row;
}

void NameStations(TrainRow& row, const StationTable& stations) {
    row.fromStation = stations.NameOf(row.fromTelecode);
    row.toStation = stations.NameOf(row.toTelecode);
}

void ParseTrainRows(std::string_view answer, const StationTable& stations,
                    std::vector<TrainRow>& rows) {
    if (HasSiteMessage(answer)) {
        return;
    }
    for (const std::string& entry : ResultEntries(ResultArrayText(answer))) {
        TrainRow row = TrainRowFromEntry(entry);
        NameStations(row, stations);
        rows.push_back(std::move(row));
    }
}

std::optional<TrainRow> FindTrainEntry(std::string_view answer, std::string_view find) {
    // The train code field must equal the find text: a substring test would take G101 (or a
    // train number that holds "G1") for G1 and order the wrong train.
    for (const std::string& item : ResultEntries(ResultArrayText(answer), true)) {
        TrainRow candidate = TrainRowFromEntry(item);
        if (candidate.trainCode == find) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string StationCodeOf(std::string_view stationText) {
    if (stationText.find('|') == std::string_view::npos) {
        return std::string(stationText);
    }
    // A text such as "北京|BJP" gives "BJP".
    return TextAfterLast(stationText, "|");
}

std::string LeftTicketQueryPath(int student, std::string_view date, std::string_view from,
                                std::string_view to, std::string_view path) {
    // Only the values are encoded, so the "&" and "=" between them keep their meaning. A student
    // value of 0 asks for ADULT, any other value for 0X00.
    return std::string(path) + "?leftTicketDTO.train_date=" + UrlEncode(date, true, true) +
           "&leftTicketDTO.from_station=" + UrlEncode(StationCodeOf(from), true, true) +
           "&leftTicketDTO.to_station=" + UrlEncode(StationCodeOf(to), true, true) +
           "&purpose_codes=" + (student == 0 ? "ADULT" : "0X00");
}

} // namespace ta
