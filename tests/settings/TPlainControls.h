/*
 * Implements the TOptionsControls interface on ordinary member variables: each getter returns its
 * field and each setter overwrites it, so code written against the interface can work on this
 * struct, and a test can set the fields beforehand or compare the whole result with ==.
 */
#pragma once

#include "TOptionsControls.h"

#include <string>
#include <tuple>
#include <utility>

// The six controls of the options panel as plain fields, for the tests of
// loading and saving without the window.
struct TPlainControls : TOptionsControls {
    bool Time = false;
    bool JoinLeave = false;
    std::string Account, Password, Server, Channel;

    // Has to be asked for, since the constructor below suppresses the implicit one. It leaves both
    // checks off and all texts empty.
    TPlainControls() = default;
    // The four texts share one type, so the compiler does not notice swapped arguments.
    TPlainControls(bool time, bool joinLeave, std::string account, std::string password,
                   std::string server, std::string channel)
        : Time(time), JoinLeave(joinLeave), Account(std::move(account)),
          Password(std::move(password)), Server(std::move(server)), Channel(std::move(channel)) {}

    // A new field must be added to both lists, or differences in it go unnoticed.
    bool operator==(const TPlainControls& other) const {
        return std::tie(Time, JoinLeave, Account, Password, Server, Channel) ==
               std::tie(other.Time, other.JoinLeave, other.Account, other.Password, other.Server,
                        other.Channel);
    }

    bool CheckTime() const override { return Time; }
    void SetCheckTime(bool checked) override { Time = checked; }
    bool CheckJoinLeave() const override { return JoinLeave; }
    void SetCheckJoinLeave(bool checked) override { JoinLeave = checked; }
    std::string EditAccount() const override { return Account; }
    void SetEditAccount(const std::string& text) override { Account = text; }
    std::string EditPasswort() const override { return Password; }
    void SetEditPasswort(const std::string& text) override { Password = text; }
    std::string EditServer() const override { return Server; }
    void SetEditServer(const std::string& text) override { Server = text; }
    std::string EditChannel() const override { return Channel; }
    void SetEditChannel(const std::string& text) override { Channel = text; }
};
