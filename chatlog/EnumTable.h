#pragma once

#include <cstddef>

// True when entry i of a table indexed by an enum is the entry of the
// enumerator with value i, and the table ends at the last enumerator: a
// table checked this way cannot drift from its enum.
template <typename TTable, typename TEntry, typename TEnum>
constexpr bool IndexedByValue(const TTable& table, TEnum TEntry::*key, TEnum last) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::size_t(table[i].*key) != i)
            return false;
    return std::size_t(last) + 1 == table.size();
}
