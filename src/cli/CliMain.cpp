#include <iostream>
#include <optional>

#include "booking/StationListFile.h"
#include "cli/CliCommands.h"
#include "config/ProgramFiles.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Read once, and only by a command that needs it: --help works without a station list.
    std::optional<ta::StationListLoad> loaded;
    const ta::StationSource stations = [&loaded](std::ostream& err) -> const ta::StationTable* {
        if (!loaded)
            loaded = ta::LoadStationList(ta::StationListCandidates(ta::ProgramDirectory()));
        if (!loaded->error.empty()) {
            err << "ticket-cli: " << loaded->error << "\n";
            return nullptr;
        }
        return &loaded->table;
    };
    return ta::RunCli(args, std::cout, std::cerr, stations);
}
