/*
 * Parses the station list into records and answers searches and look-ups on them. The records keep
 * the order of the list, and a second index leads from a telegraph code to a record's position.
 * Search offers choices written as name, "|" and code, and IsChoice checks a text of that form
 * against the same records.
 */
#include "booking/StationTable.h"

#include <charconv>

namespace ta {

namespace {

// Splits at every occurrence of `separator`; an empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        // The separator must not be empty, or the position would stand still and the loop would
        // not end.
        from = at + separator.size();
    }
}

} // namespace

StationTable StationTable::Parse(std::string_view listText) {
    StationTable table;
    for (std::string_view line : Split(listText, "\r\n")) {
        const std::vector<std::string_view> fields = Split(line, "|");
        // A line needs exactly six fields. The empty piece after a final "\r\n" has one field and
        // is skipped here too.
        if (fields.size() != 6) {
            continue;
        }
        StationRecord record{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                             std::string(fields[3]), std::string(fields[4]), 0};
        // When the field does not start with a number, index keeps the 0 set above.
        std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), record.index);
        // The first record of a code answers look-ups, as a scan from the top would.
        table.m_byTelecode.try_emplace(record.telecode, table.m_records.size());
        // Comes after the index entry, which needs the telecode before the move and the size
        // before it grows. A later record with the same code is still stored and can be found by
        // name or pinyin.
        table.m_records.push_back(std::move(record));
    }
    return table;
}

void StationTable::Search(std::string_view query, StationSearchMode mode,
                          std::vector<std::string>& out) const {
    // The query must not view a string held in out, since those are destroyed here.
    out.clear();
    // A pinyin query below two characters finds nothing. A name query has no such limit: an empty
    // one matches every station.
    if (mode == StationSearchMode::Pinyin && query.size() < 2) {
        return;
    }
    const auto choiceOf = [](const StationRecord& record) {
        std::string choice;
        choice.reserve(record.name.size() + 1 + record.telecode.size());
        choice.append(record.name).append(1, '|').append(record.telecode);
        return choice;
    };
    // A telegraph code is what a hurried user types for a station it knows: exact, it goes
    // ahead of the pinyin prefixes.
    const StationRecord* byCode = nullptr;
    // Codes are looked up in capitals, so "bjp" is tried as "BJP". Only a to z are changed; other
    // bytes stay as typed.
    if (mode == StationSearchMode::Pinyin && query.size() == 3) {
        std::string code(query);
        for (char& c : code)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        byCode = FindByTelecode(code);
        if (byCode != nullptr)
            out.push_back(choiceOf(*byCode));
    }
    for (const StationRecord& record : m_records) {
        // byCode points into m_records, so comparing addresses is enough to keep the station from
        // being listed twice.
        if (&record == byCode)
            continue;
        const bool match =
            mode == StationSearchMode::Name
                ? record.name.starts_with(query)
                : record.pinyin.starts_with(query) || record.shortCode.starts_with(query);
        if (match)
            out.push_back(choiceOf(record));
    }
}

std::vector<std::string> StationTable::Search(std::string_view query,
                                              StationSearchMode mode) const {
    std::vector<std::string> out;
    Search(query, mode, out);
    return out;
}

// The pointer leads into this table's records and is valid only while they stay in place; it is
// null for an unknown code.
const StationRecord* StationTable::FindByTelecode(std::string_view telecode) const {
    const auto it = m_byTelecode.find(std::string(telecode));
    return it == m_byTelecode.end() ? nullptr : &m_records[it->second];
}

// An unknown code is returned as it is, so the caller has a text to show.
std::string StationTable::NameOf(std::string_view telecode) const {
    const StationRecord* record = FindByTelecode(telecode);
    return record ? record->name : std::string(telecode);
}

bool StationTable::IsChoice(std::string_view text) const {
    const std::size_t bar = text.rfind('|');
    if (bar == std::string_view::npos)
        return false;
    const std::string_view name = text.substr(0, bar);
    const std::string_view telecode = text.substr(bar + 1);
    // Scans all records instead of using FindByTelecode, which knows only the first record of a
    // code, while Search can offer later ones too. Name and code must belong to the same record.
    for (const StationRecord& record : m_records) {
        if (record.telecode == telecode && record.name == name)
            return true;
    }
    return false;
}

} // namespace ta
