#pragma once

#include "ApplicationError.h"

#include <QString>
#include <exception>
#include <new>
#include <utility>

inline void ShowFailure(const std::exception_ptr& failure);

// Calls the event's handler when one is assigned.
template <class TEvent, class... TArgs> void Raise(const TEvent& event, TArgs&&... args) {
    if (event)
        event(std::forward<TArgs>(args)...);
}

// Runs one step of a multi-step operation; the remaining steps still run,
// so that a throwing handler cannot leave the client half-way through a
// transition. The first failure is kept to be rethrown at the end; any
// later one is shown at once, so none goes unseen.
template <class F> void CollectFailure(std::exception_ptr& failure, F&& step) {
    try {
        step();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
        else
            ShowFailure(std::current_exception());
    }
}

inline void RethrowFailure(const std::exception_ptr& failure) {
    if (failure)
        std::rethrow_exception(failure);
}

// The boundary to the event loop: nothing may escape into Qt. A failure is
// shown in the standard error box and the program goes on.
template <class F> void RunGuarded(F&& notify) {
    try {
        notify();
    } catch (...) {
        ShowFailure(std::current_exception());
    }
}

inline void ShowFailure(const std::exception_ptr& failure) {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            ApplicationError::Show(ApplicationError::OutOfMemoryText());
        } catch (const std::exception& e) {
            ApplicationError::Show(QString::fromUtf8(e.what()));
        } catch (...) {
            ApplicationError::Show(QStringLiteral("Unbekannter Fehler"));
        }
    } catch (...) {
        // Not even the box could be shown (memory is short): the program
        // goes on all the same.
    }
}
