// The last minute before a sale opening a task waits for is reported once (the window tells the
// traveller when asked to); a wait of ten minutes says nothing yet.
#include "GrabTestKit.h"

#include "datetime/SiteTime.h"
#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

std::string ChinaText(std::int64_t ms) {
    const SiteDateTime at = SiteDateTimeOfMs(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

TEST_F(GrabSite, TheLastMinuteBeforeAnOpeningIsReportedOnce) {
    const std::int64_t opening = (m_sim.SiteNowMs() / 1000 + 4) * 1000;
    nlohmann::json soon = Train("G1", {{"O", 5}});
    soon["opens"] = ChinaText(opening);
    nlohmann::json later = Train("G3", {{"O", 5}});
    later["opensAfterMs"] = 600000;
    Boot(GrabScenario({soon, later}), GrabPauses{});

    m_loop->Start({Row("G1", {"二等座"}), Row("G3", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForStatusContaining(2, "起售，还有"));
    ASSERT_TRUE(m_events.WaitForStatusContaining(1, "成功"));
    m_loop->Stop();

    const std::vector<std::string> near = m_events.OpeningNearReports(1);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NE(near[0].find("起售，还有"), std::string::npos) << near[0];
    EXPECT_TRUE(m_events.OpeningNearReports(2).empty());
}

} // namespace
} // namespace ta::test
