#pragma once
// Reading the 候补 answers' JSON: values the site writes as strings or as numbers, and the
// envelope's message. For the 候补 readers' own files.

#include <charconv>
#include <string>

#include <nlohmann/json.hpp>

namespace ta::waitlist_json {

using nlohmann::json;

// A value the site writes as a string or as a number, as text.
inline std::string TextOf(const json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    return it->is_primitive() ? it->dump() : std::string{};
}

inline int IntOf(const json& object, const char* key, int absent) {
    const std::string text = TextOf(object, key);
    int value = absent;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : absent;
}

inline bool TrueOf(const json& object, const char* key) {
    const std::string text = TextOf(object, key);
    return text == "true" || text == "Y";
}

// The envelope's messages (an array or a plain string), else the data's msg.
inline std::string MessageOf(const json& answer) {
    if (const auto it = answer.find("messages"); it != answer.end()) {
        if (it->is_array() && !it->empty() && (*it)[0].is_string()) {
            return (*it)[0].get<std::string>();
        }
        if (it->is_string() && !it->get<std::string>().empty()) {
            return it->get<std::string>();
        }
    }
    const auto data = answer.find("data");
    return data != answer.end() ? TextOf(*data, "msg") : std::string{};
}

} // namespace ta::waitlist_json
