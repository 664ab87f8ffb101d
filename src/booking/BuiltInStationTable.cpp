// Kept apart from StationTable.cpp so that only what calls BuiltIn() links the compiled-in list.
#include "booking/StationTable.h"

namespace ta {

const StationTable& StationTable::BuiltIn() {
    static const StationTable table = Parse(BuiltInStationList());
    return table;
}

} // namespace ta
