/*
 * Decides for each request whether the simulated site serves it, blocks it or says that the query
 * has moved. The JSON readers build blocks and rules, which StartBlock and SetRule install, and
 * MoveQuery renames the query path. Take then counts the request, lets the rule start a block, and
 * checks the block before the move, so a blocked client does not learn the new name. Time comes in
 * as nowMs from the caller, which must use the same clock throughout. All state lies behind one
 * mutex.
 */
#include "Pushback.h"

#include "SiteAnswers.h"

#include <cctype>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

constexpr const char* kErrorPage = "http://www.12306.cn/mormhweb/logFiles/error.html";

// Accepts the names NameOf gives out, so the two must change together.
BlockKind KindOf(const std::string& name) {
    if (name == "redirect")
        return BlockKind::Redirect;
    if (name == "html")
        return BlockKind::Html;
    if (name == "busy")
        return BlockKind::Busy;
    if (name == "forbidden")
        return BlockKind::Forbidden;
    if (name == "server")
        return BlockKind::ServerError;
    throw std::runtime_error("kind must be redirect, html, busy, forbidden or server");
}

const char* NameOf(BlockKind kind) {
    switch (kind) {
    case BlockKind::Redirect:
        return "redirect";
    case BlockKind::Html:
        return "html";
    case BlockKind::Busy:
        return "busy";
    case BlockKind::Forbidden:
        return "forbidden";
    case BlockKind::ServerError:
        return "server";
    }
    return "";
}

// True for the stem alone or with one letter added: "/otn/leftTicket/queryZ" fits, while "query1"
// and "queryZZ" do not. The cast is needed because isalpha is undefined for negative char values.
bool IsQueryPath(const std::string& path) {
    const std::string stem = kQueryPath;
    return path.starts_with(stem) &&
           (path.size() == stem.size() || (path.size() == stem.size() + 1 &&
                                           std::isalpha(static_cast<unsigned char>(path.back()))));
}

} // namespace

// An empty object is valid and gives an HTML block of 60 seconds under "/otn/". The status range
// is checked for all kinds, although AnswerOf uses the status for ServerError alone.
Block BlockFromJson(const json& j) {
    Block block;
    block.kind = KindOf(j.value("kind", std::string("html")));
    block.durationMs = j.value("durationMs", block.durationMs);
    block.pathPrefix = j.value("path", block.pathPrefix);
    block.status = j.value("status", block.status);
    if (block.durationMs <= 0)
        throw std::runtime_error("durationMs must be above 0");
    if (block.status < 500 || block.status > 599)
        throw std::runtime_error("status must be a 5xx status");
    return block;
}

// The nested block is read and checked even when maxPerSecond is 0, which SetRule takes as
// switching the rule off.
BlockRule BlockRuleFromJson(const json& j) {
    BlockRule rule;
    rule.maxPerSecond = j.value("maxPerSecond", 0);
    rule.pathPrefix = j.value("path", rule.pathPrefix);
    if (rule.maxPerSecond < 0)
        throw std::runtime_error("maxPerSecond must be 0 or more");
    rule.block = BlockFromJson(j.value("block", json::object()));
    return rule;
}

// Html and Busy come with status 200, so a client has to look at the content type or the body to
// notice them.
BlockAnswer AnswerOf(const Block& block) {
    switch (block.kind) {
    case BlockKind::Redirect:
        // The site's address-level block: away to the error page, nothing in the body.
        return BlockAnswer{302, kErrorPage, "text/html", ""};
    case BlockKind::Html:
        return BlockAnswer{200,
                           {},
                           "text/html;charset=UTF-8",
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\" /><title>"
                           "铁路客户服务中心</title></head><body><div class=\"error_text\">"
                           "网络可能存在问题，请您重试一下！</div></body></html>"};
    case BlockKind::Busy:
        return BlockAnswer{200, {}, "application/json;charset=UTF-8", Refusal("网络繁忙")};
    case BlockKind::Forbidden:
        return BlockAnswer{403,
                           {},
                           "text/html",
                           "<html><head><title>403 Forbidden</title></head><body><center><h1>403 "
                           "Forbidden</h1></center></body></html>"};
    case BlockKind::ServerError:
        return BlockAnswer{block.status,
                           {},
                           "text/html",
                           "<html><head><title>" + std::to_string(block.status) +
                               "</title></head><body><center><h1>" + std::to_string(block.status) +
                               "</h1></center></body></html>"};
    }
    return {};
}

// The name is checked before anything is stored, so a refused one leaves the current path in
// force.
void Pushback::MoveQuery(const std::string& siteName) {
    if (!siteName.empty() && !IsQueryPath("/otn/" + siteName))
        throw std::runtime_error("c_url must be leftTicket/query or leftTicket/query + a letter");
    std::lock_guard lock(m_mutex);
    // The original name is stored as empty, the one sign for "not moved" that State and Take test.
    m_queryName = siteName == "leftTicket/query" ? std::string() : siteName;
}

// Replaces a block already running, its end time included. The block covers nowMs up to but not
// including the end.
void Pushback::StartBlock(const Block& block, std::int64_t nowMs) {
    std::lock_guard lock(m_mutex);
    m_block = block;
    m_blockStartMs = nowMs;
    m_blockEndMs = nowMs + block.durationMs;
}

// Old request times are dropped so that they do not count against the new rule. A block that is
// already running goes on.
void Pushback::SetRule(const BlockRule& rule) {
    std::lock_guard lock(m_mutex);
    m_recent.clear();
    if (rule.maxPerSecond > 0)
        m_rule = rule;
    else
        m_rule.reset();
}

// The request counts per path are kept; Counts(true) is what empties them.
void Pushback::Clear() {
    std::lock_guard lock(m_mutex);
    m_queryName.clear();
    m_block.reset();
    m_rule.reset();
    m_recent.clear();
    m_blocked = 0;
}

json Pushback::State(std::int64_t nowMs) const {
    std::lock_guard lock(m_mutex);
    json state{{"c_url", m_queryName.empty() ? std::string("leftTicket/query") : m_queryName},
               {"blocked", m_blocked}};
    // A block that has run out stays in m_block until it is replaced or cleared, so the end time
    // has to be tested wherever it is read.
    if (m_block && nowMs < m_blockEndMs)
        state["block"] = json{{"kind", NameOf(m_block->kind)},
                              {"path", m_block->pathPrefix},
                              {"startMs", m_blockStartMs},
                              {"endMs", m_blockEndMs}};
    if (m_rule)
        state["rule"] = json{{"maxPerSecond", m_rule->maxPerSecond},
                             {"path", m_rule->pathPrefix},
                             {"kind", NameOf(m_rule->block.kind)},
                             {"durationMs", m_rule->block.durationMs}};
    return state;
}

// Reading and emptying happen under one lock, so no request is lost between two calls with `clear`
// set.
json Pushback::Counts(bool clear) {
    std::lock_guard lock(m_mutex);
    json counts = json::object();
    for (const auto& [path, n] : m_counts)
        counts[path] = n;
    if (clear)
        m_counts.clear();
    return counts;
}

Pushback::Verdict Pushback::Take(const std::string& path, std::int64_t nowMs) {
    std::lock_guard lock(m_mutex);
    // Counted first and under the path asked for, so blocked and moved requests are included.
    ++m_counts[path];
    Verdict verdict;
    verdict.path = path;
    // The rule rests while any block runs, even one for other paths, so requests made meanwhile
    // neither prolong it nor count later.
    if (m_rule && path.starts_with(m_rule->pathPrefix) && !(m_block && nowMs < m_blockEndMs)) {
        m_recent.push_back(nowMs);
        // Keeps times less than 1000 ms old. This relies on nowMs not going backwards, as only the
        // front is tested.
        while (!m_recent.empty() && m_recent.front() <= nowMs - 1000)
            m_recent.pop_front();
        // With maxPerSecond 2, requests at 0, 400 and 900 ms make three and start a block at 900.
        // Had the third come at 1000, the first would have dropped out and left two.
        if (static_cast<int>(m_recent.size()) > m_rule->maxPerSecond) {
            m_block = m_rule->block;
            m_blockStartMs = nowMs;
            m_blockEndMs = nowMs + m_rule->block.durationMs;
            m_recent.clear();
        }
    }
    // Tested after the rule, so the request that broke the limit is itself blocked if it lies
    // under the block's own prefix, which may differ from the rule's.
    if (m_block && nowMs < m_blockEndMs && path.starts_with(m_block->pathPrefix)) {
        ++m_blocked;
        verdict.block = AnswerOf(*m_block);
        return verdict;
    }
    if (!m_queryName.empty() && IsQueryPath(path)) {
        // After a move to "leftTicket/queryZ", that path is served as kQueryPath, while
        // "/otn/leftTicket/query" and other letters get the answer naming the new path.
        if (path == "/otn/" + m_queryName) {
            verdict.path = kQueryPath;
        } else {
            // What the site answers on a query path it no longer serves.
            verdict.moved = Dump(
                ojson{{"status", false}, {"c_url", m_queryName}, {"c_name", "CLeftTicketUrl"}});
        }
    }
    return verdict;
}

} // namespace ta::sim
