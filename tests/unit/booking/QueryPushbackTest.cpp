/*
 * Sorts the answers to a ticket query that are not usable results, and reads the new path when the
 * site says the query has moved. PushbackOf decides from the HTTP status, whether the request was
 * redirected away, and the body; PushbackText gives the wording for the kind it returns.
 * Pushback::None does not mean that trains were found: other refusals, moved queries, a 404 and a
 * missing answer give it too, and have to be handled elsewhere. MovedQueryPath returns an empty
 * string unless the named path has the one accepted form.
 */
#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/QueryPushback.h"

namespace ta {
namespace {

using test::Fixture;

TEST(QueryPushback, EachKindIsToldApartFromTrainsAndRefusals) {
    const std::string trains = Fixture("leftTicket_query__one_train_Z49_HKN_CUW_2019-01.txt");
    struct Case {
        const char* what;
        long status;
        bool away;
        std::string answer;
        Pushback kind;
    };
    // Status and body can point to different kinds, and the rows fix which one wins. 403 and 503
    // keep their own kinds although their bodies are HTML, and a 404 page is None; with 200 the
    // body decides. Among refusals only the busy message counts as Busy.
    const Case cases[] = {
        {"redirect away", 302, true, "", Pushback::ErrorPage},
        {"HTML page", 200, false,
         "<html><body><div>网络可能存在问题，请您重试一下！</div></body></html>",
         Pushback::HtmlPage},
        {"busy", 200, false, R"({"status":false,"messages":["网络繁忙"]})", Pushback::Busy},
        {"403", 403, false, "<html>403 Forbidden</html>", Pushback::Forbidden},
        {"500", 500, false, "", Pushback::ServerError},
        {"503 with a page", 503, false, "<h1>503</h1>", Pushback::ServerError},
        {"trains", 200, false, trains, Pushback::None},
        {"another refusal", 200, false, Fixture("leftTicket_query__illegal_request_2017.txt"),
         Pushback::None},
        {"moved query", 200, false,
         Fixture("leftTicket_query__wrong_endpoint_c_url_redirect_2017.txt"), Pushback::None},
        {"404 page", 404, false, "<h1>404 Not Found</h1>", Pushback::None},
        {"no answer", 0, false, "", Pushback::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PushbackOf(c.status, c.away, c.answer), c.kind) << c.what;
        // The text must be empty for None and for no other kind, so a new kind without wording
        // would fail once it has a row here.
        EXPECT_EQ(PushbackText(c.kind).empty(), c.kind == Pushback::None) << c.what;
    }
}

TEST(QueryPushback, MovedPathIsOnlyEverAQueryPath) {
    EXPECT_EQ(MovedQueryPath(Fixture("leftTicket_query__wrong_endpoint_c_url_redirect_2017.txt")),
              "/otn/leftTicket/query");
    // Accepted is "leftTicket/query", alone or with one capital letter, and "/otn/" is put in
    // front. Whatever follows a "?" is cut, so "queryA?x=1" gives "/otn/leftTicket/queryA". Two
    // letters, a digit, a parent path or another host give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"status":false,"c_url":"leftTicket/queryZ","c_name":"CLeftTicketUrl"})",
         "/otn/leftTicket/queryZ"},
        {R"({"status":false,"c_url":"leftTicket/queryA?x=1","c_name":"CLeftTicketUrl"})",
         "/otn/leftTicket/queryA"},
        // Anything else the site (or one in the middle) names is not followed.
        {R"({"status":false,"c_url":"leftTicket/queryZZ"})", ""},
        {R"({"status":false,"c_url":"leftTicket/query1"})", ""},
        {R"({"status":false,"c_url":"../passport/web/login"})", ""},
        {R"({"status":false,"c_url":"//evil.example/leftTicket/queryZ"})", ""},
        {R"({"status":false,"c_url":""})", ""},
        {R"({"status":true,"data":{"result":[]}})", ""},
    };
    for (const auto& [answer, path] : cases)
        EXPECT_EQ(MovedQueryPath(answer), path) << answer;
}

} // namespace
} // namespace ta
