#include "skin/ImportTable.h"

#include <algorithm>

namespace ta {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

} // namespace

void ImportTable::Add(std::string_view library, std::string_view function, const void* address) {
    m_byName[{Lower(library), std::string(function)}] = address;
}

void ImportTable::Add(std::string_view library, std::uint16_t ordinal, const void* address) {
    m_byOrdinal[{Lower(library), ordinal}] = address;
}

bool ImportTable::HasLibrary(std::string_view library) const {
    const std::string key = Lower(library);
    const auto byName = m_byName.lower_bound(std::make_pair(key, std::string()));
    if (byName != m_byName.end() && byName->first.first == key)
        return true;
    const auto byOrdinal = m_byOrdinal.lower_bound(std::make_pair(key, std::uint16_t{0}));
    return byOrdinal != m_byOrdinal.end() && byOrdinal->first.first == key;
}

const void* ImportTable::Find(std::string_view library, std::string_view function) const {
    const auto found = m_byName.find(std::make_pair(Lower(library), std::string(function)));
    return found == m_byName.end() ? nullptr : found->second;
}

const void* ImportTable::Find(std::string_view library, std::uint16_t ordinal) const {
    const auto found = m_byOrdinal.find(std::make_pair(Lower(library), ordinal));
    return found == m_byOrdinal.end() ? nullptr : found->second;
}

} // namespace ta
