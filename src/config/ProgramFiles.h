#pragma once
// Files the programs ship with (the station list, the practice site): found relative to the
// running program as the package lays them out, wherever it was installed or unpacked, or in the
// build folder when the program runs from there. An installed program never looks into a build
// folder.

#include <string>
#include <string_view>
#include <vector>

namespace ta {

// The folder of the running program ("" when the system does not say).
std::string ProgramDirectory();

// `<programDir>/../<installed>`, then `built` when `programDir` lies inside `buildDir`.
std::vector<std::string> ShippedFileCandidates(std::string_view programDir,
                                               std::string_view installed, std::string_view built,
                                               std::string_view buildDir);

// share/ticket-assistant/stations.txt, else this build's copy.
std::vector<std::string> StationListCandidates(std::string_view programDir);
// lib/ticket-assistant/sitesim, else this build's practice site.
std::vector<std::string> PracticeSiteCandidates(std::string_view programDir);

} // namespace ta
