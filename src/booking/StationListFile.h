#pragma once
// The station list as the programs read it: a file shipped beside them, so that a newer list can
// be dropped in without a new build (where to look: config/ProgramFiles.h).

#include <string>
#include <vector>

#include "booking/StationTable.h"

namespace ta {

struct StationListLoad {
    StationTable table;
    std::string path;  // the file the table came from
    std::string error; // empty on success; else names every file tried and why it failed
};

// Reads the first candidate that holds at least one station line.
StationListLoad LoadStationList(const std::vector<std::string>& candidates);

} // namespace ta
