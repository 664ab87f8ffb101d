#pragma once
// The site as it speaks today: one current browser's headers, cookies scoped by path, the 2024
// forms, the passengers named as the account's list gave them, the slide check and the queued
// order's report. A further flow of today's site (the waitlist) is a pipeline of this dialect.

#include "booking/SiteDialect.h"

namespace ta {

// The dialect itself; DialectOf hands it out.
const SiteDialect& TodayRoad();

} // namespace ta
