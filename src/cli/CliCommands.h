#pragma once
// The commands of ticket-cli, runnable in-process.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "booking/StationTable.h"
#include "booking/TrainRow.h"

namespace ta {

// The station list, asked for only by the commands that need it; nullptr after writing why not.
using StationSource = std::function<const StationTable*(std::ostream& err)>;

// Exit codes: 0 done, 1 the site refused (its message on stderr) or gave no answer, 2 usage or
// settings error or no station list, 3 the site pushed back (one stderr line names the kind).
// Tests run it on the compiled-in list; the program passes the file it reads (the default is
// only linked where it is used).
int RunCli(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
    const StationSource& stations = [](std::ostream&) { return &StationTable::BuiltIn(); });

// The choice texts the station pickers offer for what the traveller typed (lower-cased ASCII;
// Chinese characters search names, anything else pinyin and short codes).
std::vector<std::string> StationCandidates(const StationTable& stations, const std::string& typed);

// The station text a query sends for a telegraph code, a station name or a choice text.
std::string StationArgument(const StationTable& stations, const std::string& text);

// The tab-separated header line of TrainRow field names, and one train in the same order.
std::string TrainRowHeader();
std::string TrainRowLine(const TrainRow& row);

} // namespace ta
