// Every request of each flow, on both roads, exactly as it went over the wire, against the golden
// files in golden/ (TA_WIRE_REGEN=1 writes them from this build instead).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "SiteWire.h"
#include "WireNormaliser.h"
#include "WireRelay.h"
#include "booking/OrderAnswer.h"

namespace ta::test {
namespace {

// One login of one road and what a traveller does after it, flow by flow; each flow's requests
// are one golden file, golden/<session>-<flow>.txt.
struct Session {
    const char* name;
    bool today;
    const char* document; // the adult's document as the road's passenger list shows it
    std::vector<std::string> flows;
};

void PrintTo(const Session& session, std::ostream* os) {
    *os << session.name;
}

const std::vector<std::string> kAfterLogin = {"passengers", "query",   "order", "unfinished",
                                              "cancel",     "history", "logout"};

std::vector<std::string> With(std::string login, const std::vector<std::string>& rest) {
    std::vector<std::string> flows{std::move(login)};
    flows.insert(flows.end(), rest.begin(), rest.end());
    return flows;
}

const Session kSessions[] = {
    {"y2018", false, "中国居民身份证[1](110101199001011237)", With("login-captcha", kAfterLogin)},
    {"today", true, "中国居民身份证[1](1101***********237)", With("login-sms", kAfterLogin)},
    {"today-qr", true, "", {"login-qr", "logout"}},
};

constexpr const char* kBlockEnd = "----\n";

std::vector<std::string> BlocksOf(const std::string& text) {
    std::vector<std::string> blocks;
    std::size_t start = 0;
    for (std::size_t end = text.find(kBlockEnd); end != std::string::npos;
         end = text.find(kBlockEnd, start)) {
        blocks.push_back(text.substr(start, end - start));
        start = end + std::char_traits<char>::length(kBlockEnd);
    }
    return blocks;
}

class WireSite : public BookingSite, public ::testing::WithParamInterface<Session> {
protected:
    const Session& session() const { return GetParam(); }

    void Run(const std::string& flow) {
        if (flow == "login-captcha") {
            EXPECT_EQ(m_client->DetectProtocol(), SiteProtocol::Y2018);
            LogIn();
        } else if (flow == "login-sms") {
            LogInTodayBySms();
        } else if (flow == "login-qr") {
            LogInTodayByQr();
        } else if (flow == "passengers") {
            std::vector<PassengerRecord> passengers;
            EXPECT_TRUE(m_client->LoadPassengers(passengers).ok);
        } else if (flow == "query") {
            m_order = OrderFor("张三(成人[1])", "成人票(1)", session().document, "O");
        } else if (flow == "order") {
            EXPECT_TRUE(m_client->SubmitOrder(m_order, Today()).Is(OrderOutcomeKind::Ordered));
        } else if (flow == "unfinished") {
            const UnfinishedOrders unfinished = m_client->QueryUnfinishedOrders();
            EXPECT_EQ(unfinished.kind, UnfinishedKind::Orders);
            EXPECT_EQ(ParseOrderRecord(unfinished.answer).sequence_no, m_order.orderId);
        } else if (flow == "cancel") {
            EXPECT_TRUE(m_client->CancelOrder(m_order.orderId).ok);
        } else if (flow == "history") {
            EXPECT_FALSE(
                ParseOrderHistory(m_client->QueryOrderHistory(Today(-30), Today())).empty());
        } else if (flow == "logout") {
            m_client->Logout();
        } else {
            FAIL() << "no flow " << flow;
        }
    }

    void LogInTodayBySms() {
        ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
        m_client->SetProtocol(SiteProtocol::Today);
        ASSERT_FALSE(m_client->StartPassportLogin());
        // As the login panel goes: the kind of check before the code is sent, and again before
        // the password goes.
        ASSERT_EQ(m_client->CheckLoginVerify("demo").kind, LoginCheckKind::Sms);
        ASSERT_TRUE(m_client->SendLoginSms("demo", "1237").Done());
        std::smatch code;
        const std::string text = m_sim.SmsInbox().back().value("content", "");
        ASSERT_TRUE(std::regex_search(text, code, std::regex("[0-9]{6}")));
        ASSERT_EQ(m_client->CheckLoginVerify("demo").kind, LoginCheckKind::Sms);
        ASSERT_TRUE(m_client->PasswordLogin("demo", kPassword, code.str()).Done());
        ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    }

    // The phone scans, then confirms; the client polls between.
    void LogInTodayByQr() {
        ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
        m_client->SetProtocol(SiteProtocol::Today);
        ASSERT_FALSE(m_client->StartPassportLogin());
        const QrCodeAnswer qr = m_client->CreateQrCode();
        ASSERT_FALSE(qr.uuid.empty()) << qr.message;
        EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Waiting);
        m_sim.Control("POST", "/sim/qr/scan", R"({"account": "demo"})");
        EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Scanned);
        m_sim.Control("POST", "/sim/qr/confirm", "{}");
        EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Confirmed);
        ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    }

    // The flow's requests as golden text (all blocks of one normaliser: markers run on).
    // The site's log gives the requests and their bodies, the relay each head as it was sent.
    std::string Sent(WireNormaliser& normaliser) {
        const std::vector<Wire> logged = Requests(m_sim);
        const std::vector<RequestHead> heads = m_relay->Take();
        m_sim.ClearLog();
        EXPECT_EQ(heads.size(), logged.size()) << "the relay and the site's log disagree";
        std::string text;
        for (std::size_t i = 0; i < std::min(heads.size(), logged.size()); ++i) {
            EXPECT_EQ(heads[i].line.rfind(logged[i].method + " " + logged[i].path, 0), 0u)
                << heads[i].line << " was logged as " << logged[i].path;
            text += normaliser.Block(heads[i], logged[i]) + kBlockEnd;
        }
        return text;
    }

    // The first request that differs, both as text; nothing when the flow is as golden.
    void Compare(const std::string& file, const std::string& sent) {
        const std::string path = std::string(TA_WIRE_GOLDEN_DIR) + "/" + file;
        if (const char* regen = std::getenv("TA_WIRE_REGEN"); regen && std::string(regen) == "1") {
            std::ofstream(path, std::ios::binary) << sent;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no golden file " << path << " (TA_WIRE_REGEN=1 writes it)";
        std::stringstream golden;
        golden << in.rdbuf();
        const std::vector<std::string> want = BlocksOf(golden.str());
        const std::vector<std::string> got = BlocksOf(sent);
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i] : "(no request)\n";
            const std::string g = i < got.size() ? got[i] : "(no request)\n";
            if (w != g) {
                const auto line = std::count(
                    w.begin(), std::mismatch(w.begin(), w.end(), g.begin(), g.end()).first, '\n');
                ADD_FAILURE() << file << ": request " << i + 1 << " of " << got.size() << " sent ("
                              << want.size() << " in the golden file) differs from its line "
                              << line + 1 << " on\n--- golden\n"
                              << w << "--- sent\n"
                              << g;
                return;
            }
        }
    }

    std::unique_ptr<WireRelay> m_relay;
    GrabRequest m_order;
};

TEST_P(WireSite, EveryRequestOfEveryFlowIsAsGolden) {
    nlohmann::json scenario = BookingScenario();
    scenario["today"] = session().today;
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    m_relay = std::make_unique<WireRelay>(m_sim.Port());
    ASSERT_NE(m_relay->Port(), 0);
    m_client = std::make_unique<BookingClient>(
        "http://127.0.0.1:" + std::to_string(m_relay->Port()), HttpSession(m_jar));
    m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
    m_sim.ClearLog();
    for (const std::string& flow : session().flows) {
        SCOPED_TRACE(flow);
        WireNormaliser normaliser({m_sim.Port(), m_relay->Port()}, Today());
        Run(flow);
        ASSERT_FALSE(HasFatalFailure());
        Compare(std::string(session().name) + "-" + flow + ".txt", Sent(normaliser));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, WireSite, ::testing::ValuesIn(kSessions), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace ta::test
