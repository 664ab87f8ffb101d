// The /sim/ control API: scenarios, the request log, faults, pushback, the clock, the cache, the
// phone's part of QR login and the orders.
#include "SimService.h"

#include "ControlJson.h"
#include "DemoScenario.h"

#include <algorithm>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

// Every control handler answers JSON; a malformed request gets 400 with the reason.
template <class Handler> auto Guarded(Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const std::exception& e) {
            Fail(res, e.what());
        }
    };
}

} // namespace

void SimService::InstallControl(httplib::Server& server) {
    server.Get("/sim/health", [](const httplib::Request&, httplib::Response& res) { Ok(res); });
    InstallSiteControl(server);
    InstallLogControl(server);
    InstallFaultControl(server);
    InstallClockControl(server);
    InstallOrderControl(server);
}

// The site's state: the scenario, seats, sessions, the captcha and the SMS inbox.
void SimService::InstallSiteControl(httplib::Server& server) {
    server.Get("/sim/scenario", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   Ok(res, json{{"scenario", m_site.ScenarioJson()}});
               }));
    server.Post("/sim/scenario",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    m_site.Load(ScenarioFromJson(BodyJson(req)));
                    Ok(res);
                }));
    server.Post("/sim/scenario/demo",
                Guarded([this](const httplib::Request&, httplib::Response& res) {
                    m_site.Load(ScenarioFromJson(DemoScenarioJson()));
                    Ok(res);
                }));
    server.Post("/sim/release",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    Ok(res, m_site.Release(BodyJson(req)));
                }));
    server.Get("/sim/seats", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                   json seats =
                       m_site.Seats(req.get_param_value("train"), req.get_param_value("date"));
                   if (seats.contains("error"))
                       Fail(res, seats["error"], 404);
                   else
                       Ok(res, seats);
               }));
    server.Get(
        "/sim/sms", Guarded([this](const httplib::Request& req, httplib::Response& res) {
            Ok(res, json{{"messages", m_site.SmsInbox(req.get_param_value("clear") == "1")}});
        }));
    server.Post("/sim/sms/clear", Guarded([this](const httplib::Request&, httplib::Response& res) {
                    m_site.SmsInbox(true);
                    Ok(res);
                }));
    server.Post("/sim/session/expire",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    json body = BodyJson(req);
                    int count = m_site.ExpireSessions(body.value("account", std::string{}),
                                                      body.value("passport", false));
                    Ok(res, json{{"expired", count}});
                }));
    server.Get("/sim/captcha/answer",
               Guarded([this](const httplib::Request& req, httplib::Response& res) {
                   json answer = m_site.CaptchaAnswer(req.get_param_value("session"));
                   if (answer.contains("error"))
                       Fail(res, answer["error"], 404);
                   else
                       Ok(res, answer);
               }));
}

// The request log.
void SimService::InstallLogControl(httplib::Server& server) {
    server.Get("/sim/log", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                   Ok(res, json{{"requests", m_log.Read(req.get_param_value("path"),
                                                        req.get_param_value("clear") == "1")}});
               }));
    auto clearLog = Guarded([this](const httplib::Request&, httplib::Response& res) {
        m_log.Clear();
        Ok(res);
    });
    server.Post("/sim/log/clear", clearLog);
    server.Delete("/sim/log", clearLog);
    server.Get(
        "/sim/log/wait", Guarded([this](const httplib::Request& req, httplib::Response& res) {
            const std::string path = req.get_param_value("path");
            int count = req.has_param("count") ? std::stoi(req.get_param_value("count")) : 1;
            int timeout =
                req.has_param("timeoutMs") ? std::stoi(req.get_param_value("timeoutMs")) : 10000;
            bool reached = m_log.WaitFor(path, static_cast<std::size_t>(std::max(0, count)),
                                         std::clamp(timeout, 0, 120000));
            Ok(res, json{{"ok", reached}});
        }));
}

// Faults, pushback (blocks, rules, the moved query) and the request counts.
void SimService::InstallFaultControl(httplib::Server& server) {
    server.Post("/sim/fault", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    json body = BodyJson(req);
                    if (body.is_array())
                        for (const auto& item : body)
                            m_faults.Add(FaultFromJson(item));
                    else
                        m_faults.Add(FaultFromJson(body));
                    Ok(res);
                }));
    server.Post("/sim/fault/random",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    m_faults.SetRandom(RandomFaultsFromJson(BodyJson(req)));
                    Ok(res);
                }));
    server.Get("/sim/fault", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   Ok(res, json{{"faults", m_faults.List()}, {"random", m_faults.RandomList()}});
               }));
    auto clearFaults = Guarded([this](const httplib::Request&, httplib::Response& res) {
        m_faults.Clear();
        Ok(res);
    });
    server.Delete("/sim/fault", clearFaults);
    server.Post("/sim/fault/clear", clearFaults);
    server.Post("/sim/query/move",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    m_pushback.MoveQuery(BodyJson(req).value("c_url", std::string{}));
                    Ok(res);
                }));
    server.Post("/sim/block", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    m_pushback.StartBlock(BlockFromJson(BodyJson(req)), NowMs());
                    Ok(res);
                }));
    server.Post("/sim/block/rule",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    m_pushback.SetRule(BlockRuleFromJson(BodyJson(req)));
                    Ok(res);
                }));
    server.Get("/sim/block", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   Ok(res, m_pushback.State(NowMs()));
               }));
    auto clearPushback = Guarded([this](const httplib::Request&, httplib::Response& res) {
        m_pushback.Clear();
        Ok(res);
    });
    server.Delete("/sim/block", clearPushback);
    server.Post("/sim/block/clear", clearPushback);
    server.Get(
        "/sim/counts", Guarded([this](const httplib::Request& req, httplib::Response& res) {
            Ok(res, json{{"counts", m_pushback.Counts(req.get_param_value("clear") == "1")}});
        }));
}

// The site's clock and its cached answers.
void SimService::InstallClockControl(httplib::Server& server) {
    server.Get("/sim/clock", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   const std::int64_t site = m_site.SiteNowMs();
                   Ok(res, json{{"skewMs", m_site.SkewMs()},
                                {"siteMs", site},
                                {"machineMs", site - m_site.SkewMs()}});
               }));
    server.Post("/sim/clock", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    const json body = BodyJson(req);
                    if (!body.contains("skewMs") || !body["skewMs"].is_number())
                        throw std::runtime_error("skewMs (a number of milliseconds) is needed");
                    m_site.SetSkewMs(static_cast<std::int64_t>(body["skewMs"].get<double>()));
                    Ok(res, json{{"skewMs", m_site.SkewMs()}, {"siteMs", m_site.SiteNowMs()}});
                }));
    server.Get("/sim/cache", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   std::lock_guard lock(m_cacheMutex);
                   Ok(res, json{{"ageMs", m_cacheAgeMs}});
               }));
    server.Post("/sim/cache", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    const json body = BodyJson(req);
                    std::lock_guard lock(m_cacheMutex);
                    m_cacheAgeMs = std::max<std::int64_t>(0, body.value("ageMs", 0));
                    m_cache.clear();
                    Ok(res, json{{"ageMs", m_cacheAgeMs}});
                }));
}

// Orders, and today's protocol: the phone's part of QR login and the switches.
void SimService::InstallOrderControl(httplib::Server& server) {
    server.Get("/sim/qr", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   Ok(res, m_site.Qr("", json::object()));
               }));
    server.Post(R"(/sim/qr/(scan|confirm|expire|error))",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    Ok(res, m_site.Qr(req.matches[1].str(), BodyJson(req)));
                }));
    server.Post("/sim/today", Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    Ok(res, m_site.TodaySwitches(BodyJson(req)));
                }));
    InstallWaitlistControl(server, m_site);
    server.Get("/sim/orders", Guarded([this](const httplib::Request&, httplib::Response& res) {
                   Ok(res, json{{"orders", m_site.Orders()}});
               }));
    server.Post("/sim/orders/pay",
                Guarded([this](const httplib::Request& req, httplib::Response& res) {
                    if (m_site.PayOrder(BodyJson(req).value("sequence_no", std::string{})))
                        Ok(res);
                    else
                        Fail(res, "no unpaid order with that sequence_no", 404);
                }));
}

} // namespace ta::sim
