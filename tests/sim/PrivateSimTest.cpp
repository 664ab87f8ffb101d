// --private, as a rehearsal starts the site on a computer others use: the control API answers
// only with the token printed at start, and the request log keeps no password, code or token.
#include "SimServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ta::test {
namespace {

std::string TokenOf(SimServer& sim) {
    for (int i = 0; i < 100; ++i) {
        for (const std::string& line : sim.OutputLines())
            if (line.starts_with("control token "))
                return line.substr(14);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

TEST(PrivateSimTest, ControlNeedsTheTokenAndTheLogHidesSecrets) {
    SimServer sim({"--private"});
    ASSERT_TRUE(sim.Ok());
    const std::string token = TokenOf(sim);
    ASSERT_EQ(token.size(), 32u);
    httplib::Client client("127.0.0.1", sim.Port());

    // What another user on the machine could ask: refused, with or without a guess.
    for (const char* path :
         {"/sim/log", "/sim/sms", "/sim/captcha/answer", "/sim/qr", "/sim/waitlist"}) {
        auto none = client.Get(path);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 403) << path;
        auto wrong = client.Get(path, {{"X-Sim-Token", std::string(token.size(), '0')}});
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->status, 403) << path;
    }
    EXPECT_EQ(client.Post("/sim/scenario/demo", "", "application/json")->status, 403);
    auto health = client.Get("/sim/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    // The site itself answers as ever; its log, read with the token, hides the secrets.
    auto login = client.Post("/otn/login/loginAysnSuggest", {{"Cookie", "JSESSIONID=Sess-77"}},
                             "loginUserDTO.user_name=demo&userDTO.password=Pw-Secret-9182&"
                             "randCode=37%2C45&password=%40Sm4Secret",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    auto sms = client.Get("/sms?u=smsdemo&p=GatewayPw-1&m=13912345678&c=Code-864213");
    ASSERT_TRUE(sms);
    auto log = client.Get("/sim/log", {{"X-Sim-Token", token}});
    ASSERT_TRUE(log);
    ASSERT_EQ(log->status, 200);
    const std::string text = log->body;
    EXPECT_NE(text.find("loginAysnSuggest"), std::string::npos);
    EXPECT_NE(text.find("\"demo\""), std::string::npos);
    for (const char* secret :
         {"Pw-Secret-9182", "37,45", "37%2C45", "Sm4Secret", "Sess-77", "GatewayPw-1", "864213"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // No core file.
    std::ifstream limits("/proc/" + std::to_string(sim.Pid()) + "/limits");
    std::stringstream read;
    read << limits.rdbuf();
    EXPECT_NE(read.str().find("Max core file size        0                    0"),
              std::string::npos)
        << read.str();
}

} // namespace
} // namespace ta::test
