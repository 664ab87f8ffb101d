#pragma once
// How the site pushes a client back: the remaining-ticket query moved to another path, and
// blocks (a redirect to the error page, an HTML page, "网络繁忙", 403, 5xx) set on command or
// earned by asking too often. Also counts the requests of every path.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ta::sim {

enum class BlockKind { Redirect, Html, Busy, Forbidden, ServerError };

struct Block {
    BlockKind kind = BlockKind::Html;
    std::int64_t durationMs = 60000;
    std::string pathPrefix = "/otn/"; // the paths it answers
    int status = 502;                 // of ServerError
};

// Throws std::runtime_error on an unknown kind or a bad number.
Block BlockFromJson(const nlohmann::json& json);

// More than maxPerSecond requests under pathPrefix within one second earn `block`.
struct BlockRule {
    int maxPerSecond = 0;
    std::string pathPrefix = "/otn/leftTicket/";
    Block block;
};

BlockRule BlockRuleFromJson(const nlohmann::json& json);

// The answer of a blocked request.
struct BlockAnswer {
    int status = 200;
    std::string location;
    std::string contentType;
    std::string body;
};
BlockAnswer AnswerOf(const Block& block);

// The path the site answered a query on, once the query has moved.
inline constexpr const char* kQueryPath = "/otn/leftTicket/query";

class Pushback {
public:
    // The query answers at "/otn/" + siteName from now on ("leftTicket/queryZ"); every other
    // query path answers with the new name in c_url. Empty: back to kQueryPath. Throws
    // std::runtime_error for a name that is not a query path.
    void MoveQuery(const std::string& siteName);
    void StartBlock(const Block& block, std::int64_t nowMs);
    void SetRule(const BlockRule& rule); // maxPerSecond 0 turns it off
    // Ends the block and the rule, and moves the query back.
    void Clear();
    nlohmann::json State(std::int64_t nowMs) const;
    nlohmann::json Counts(bool clear);

    struct Verdict {
        std::optional<BlockAnswer> block; // answer this instead
        std::optional<std::string> moved; // answer this c_url answer instead
        std::string path;                 // the path the site serves it on
    };
    // Counts the request, applies the rule, and says how it is answered.
    Verdict Take(const std::string& path, std::int64_t nowMs);

private:
    mutable std::mutex m_mutex;
    std::string m_queryName; // empty: not moved
    std::optional<Block> m_block;
    std::int64_t m_blockEndMs = 0;
    std::int64_t m_blockStartMs = 0;
    long m_blocked = 0; // requests answered by blocks since the last Clear
    std::optional<BlockRule> m_rule;
    std::deque<std::int64_t> m_recent; // times of the rule's requests in the last second
    std::map<std::string, long> m_counts;
};

} // namespace ta::sim
