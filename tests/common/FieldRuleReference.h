#pragma once

// The field rule written out character by character, as plainly as it
// reads: the yardstick that the fast split is held against, row by row in
// the protocol tests and on random input in the fuzz target. Qt-free.

#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> ReferenceFields(std::string_view data) {
    std::vector<std::string> fields;
    std::string current;
    bool quoting = false;
    for (const char c : data) {
        if (c == ' ' && !quoting) {
            fields.push_back(current);
            current.clear();
        } else if (c == '"') {
            quoting = !quoting;
        } else {
            current += c;
        }
    }
    fields.push_back(current);
    return fields;
}
