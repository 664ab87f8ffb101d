#pragma once
// The site as it spoke in 2018: one cookie string for every request, the fixed header blocks,
// plain forms, and the passenger list behind an order page.

#include "booking/SiteDialect.h"

namespace ta {

// The dialect itself; DialectOf hands it out.
const SiteDialect& Y2018Road();

} // namespace ta
