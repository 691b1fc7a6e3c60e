/*
 * Test cases register themselves in a shared list during static initialization, and RunAll later
 * runs them one after the other. A failed check throws a TFailure, which ends its case at that
 * point; RunAll catches it, prints it and goes on with the next case. The Show overloads turn the
 * compared values into text for the failure messages. The functions are inline or templates, so
 * several source files may include this header and still share one list of cases.
 */
#pragma once

// A small test harness for the store contract tests, which run both here
// and, cross-built without Qt, under wine against the Windows registry.

#include "TSettingsError.h"

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Contract {

// Does not derive from std::exception, so a case that catches std::exception or TSettingsError
// itself does not swallow a failed check.
struct TFailure {
    std::string Where;
    std::string What;
};

struct TCase {
    // Only the pointer is kept, so the text must live until RunAll has ended; CONTRACT_CASE passes
    // a string literal.
    const char* Name;
    void (*Run)();
};

inline std::vector<TCase>& Cases() {
    // Built on the first call, so a registrar in any source file finds the list ready. A plain
    // global vector might not be constructed yet when another file's registrar runs.
    static std::vector<TCase> cases;
    return cases;
}

struct TRegistrar {
    TRegistrar(const char* name, void (*run)()) { Cases().push_back({name, run}); }
};

// Bytes in a readable form: printable ASCII as is, all else as \xNN.
inline std::string Show(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not turn negative and index outside kDigits: 0xE4
    // gives the digits 14 and 4, shown as \xe4.
    for (unsigned char c : bytes) {
        // Backslash and quote are escaped as well, so that a real backslash in the data cannot be
        // mistaken for the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out.push_back(char(c));
        } else {
            out += "\\x";
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0xF]);
        }
    }
    return out + "\"";
}
// Without this overload a C string would pick the template below and be shown without quotes and
// escapes.
inline std::string Show(const char* text) {
    return Show(std::string(text));
}
// For all other types; they need an operator<< for streams. A bool shows as 1 or 0.
template <class T> std::string Show(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string Where(const char* file, int line) {
    return std::string(file) + ":" + std::to_string(line);
}

inline int RunAll() {
    int failed = 0;
    for (const TCase& c : Cases()) {
        try {
            c.Run();
            std::printf("PASS   %s\n", c.Name);
        } catch (const TFailure& failure) {
            ++failed;
            std::printf("FAIL   %s\n       %s: %s\n", c.Name, failure.Where.c_str(),
                        failure.What.c_str());
        } catch (const std::exception& e) {
            ++failed;
            std::printf("FAIL   %s\n       unexpected exception: %s\n", c.Name, e.what());
        }
    }
    std::printf("%d of %zu cases failed\n", failed, Cases().size());
    std::fflush(stdout);
    // Meant as the exit code of the program: 0 also when no case is registered, 1 however many
    // failed.
    return failed == 0 ? 0 : 1;
}

} // namespace Contract

// The body follows the macro in braces. The function is declared first because the registrar takes
// its address before the body appears.
#define CONTRACT_CASE(name)                                                                        \
    static void name();                                                                            \
    static const Contract::TRegistrar name##_registrar(#name, name);                               \
    static void name()

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            throw Contract::TFailure{Contract::Where(__FILE__, __LINE__),                          \
                                     "check failed: " #condition};                                 \
    } while (false)

// Both arguments are evaluated once and kept as copies, so an expression with side effects is safe
// to pass and the message shows the very values compared.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto actual_ = (actual);                                                             \
        const auto expected_ = (expected);                                                         \
        if (!(actual_ == expected_))                                                               \
            throw Contract::TFailure{Contract::Where(__FILE__, __LINE__),                          \
                                     #actual " is " + Contract::Show(actual_) + ", expected " +    \
                                         Contract::Show(expected_)};                               \
    } while (false)

// The statement must throw TSettingsError with that text.
#define CHECK_SETTINGS_ERROR(statement, message)                                                   \
    do {                                                                                           \
        std::string caught_;                                                                       \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const TSettingsError& e) {                                                        \
            caught_ = e.what();                                                                    \
        }                                                                                          \
        if (caught_ != std::string(message))                                                       \
            throw Contract::TFailure{Contract::Where(__FILE__, __LINE__),                          \
                                     #statement " threw " + Contract::Show(caught_) +              \
                                         ", expected " + Contract::Show(std::string(message))};    \
    } while (false)
