#pragma once
// The station list: names, telegraph codes and pinyin of every station the site knows.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ta {

struct StationRecord {
    std::string shortCode;
    std::string name;
    std::string telecode;
    std::string pinyin;
    std::string initials;
    int index = 0;
};

enum class StationSearchMode {
    Name = 0,   // Chinese names
    Pinyin = 1, // pinyin and short codes, at least two bytes
};

class StationTable {
public:
    // Lines separated by CR LF, six "|" fields each; lines of another shape are skipped.
    static StationTable Parse(std::string_view listText);
    // The copy of src/booking/data compiled in, for tests, benchmarks and fuzzers; it is only
    // linked where this is called. The programs read the installed file (StationListFile.h).
    static const StationTable& BuiltIn();

    const std::vector<StationRecord>& Records() const { return m_records; }
    std::size_t Size() const { return m_records.size(); }

    // "name|telecode" of every matching station, in table order; `out` is emptied first. In
    // pinyin mode a three-letter query that is a telegraph code in any case ("bjp") lists that
    // station first.
    void Search(std::string_view query, StationSearchMode mode,
                std::vector<std::string>& out) const;
    std::vector<std::string> Search(std::string_view query, StationSearchMode mode) const;

    // The text is a choice of the list as Search gives it: "name|telecode" of one station.
    bool IsChoice(std::string_view text) const;

    // Name of the first station with this telegraph code; the code itself when none has it.
    std::string NameOf(std::string_view telecode) const;
    // Pointer to the first station with this telegraph code, or nullptr.
    const StationRecord* FindByTelecode(std::string_view telecode) const;

private:
    std::vector<StationRecord> m_records;
    // telecode -> index of its first record
    std::unordered_map<std::string, std::size_t> m_byTelecode;
};

// The compiled-in station list text (UTF-8, CR LF between lines).
std::string_view BuiltInStationList();

} // namespace ta
