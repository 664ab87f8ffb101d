#include "booking/SiteDialect.h"

#include "booking/today/TodayDialect.h"
#include "booking/y2018/Y2018Dialect.h"

namespace ta {

const SiteDialect& DialectOf(SiteProtocol protocol) {
    return protocol == SiteProtocol::Today ? TodayRoad() : Y2018Road();
}

} // namespace ta
