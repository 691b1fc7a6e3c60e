#pragma once

#include <string>

// The six controls of the options panel as the settings see them: the two
// display options and the four connection texts as 8-bit Windows-1252 bytes.
class TOptionsControls {
public:
    virtual ~TOptionsControls() = default;

    virtual bool CheckTime() const = 0;
    virtual void SetCheckTime(bool checked) = 0;
    virtual bool CheckJoinLeave() const = 0;
    virtual void SetCheckJoinLeave(bool checked) = 0;
    virtual std::string EditAccount() const = 0;
    virtual void SetEditAccount(const std::string& text) = 0;
    virtual std::string EditPasswort() const = 0;
    virtual void SetEditPasswort(const std::string& text) = 0;
    virtual std::string EditServer() const = 0;
    virtual void SetEditServer(const std::string& text) = 0;
    virtual std::string EditChannel() const = 0;
    virtual void SetEditChannel(const std::string& text) = 0;
};
