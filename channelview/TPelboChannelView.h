#pragma once

#include "SteadyClock.h"
#include "TMemberListView.h"
#include "TMemberRows.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTimer;
class QWidget;
class TImageList;

// Raised by SetImages when images and names do not pair up.
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The members of the current channel: one row per member with a client
// icon, the time of the member's last activity, and idle marking. Every
// operation by name costs the same whatever the number of members.
class TPelboChannelView {
public:
    explicit TPelboChannelView(QWidget* container);
    ~TPelboChannelView();
    TPelboChannelView(const TPelboChannelView&) = delete;
    TPelboChannelView& operator=(const TPelboChannelView&) = delete;

    // The visible list. This view owns it and deletes it; its Qt parent, the
    // container, only shows it. See FOwnedListView for the other order.
    TMemberListView* ListView = nullptr;
    bool HasImages = false;
    bool IdleEnabled = false;
    int IdleTime = 0;
    std::unique_ptr<QTimer> IdleTimer;
    std::function<void()> OnUserChange;

    // The local time of day for activity stamps; tests set their own.
    std::function<QTime()> Clock = [] { return QTime::currentTime(); };
    // Milliseconds of a clock that runs at the pace of real time and never
    // jumps. Idleness is the time passed on it, so that neither midnight nor
    // a clock that is set changes who is idle. Tests set their own.
    std::function<std::int64_t()> Monotonic = &SteadyMSecs;

    void SetColor(const QColor& color);
    void SetFontColor(const QColor& color);
    // Throws EAssertionFailed("Bilder: <n> Namen: <m>") when the counts differ.
    void SetImages(const TImageList& images, const QStringList& names);
    void SetIdleTime(int seconds);
    void NewChannel(const QString& channel);
    // A name and a client tag as their Windows-1252 bytes, as the server
    // sent them: the index of names takes the bytes as they are, and only
    // the row's caption is decoded.
    void AddUser(std::string_view name, std::string_view clientTag);
    void RemoveUser(std::string_view name);
    void TouchUser(std::string_view name);
    QString GetSelectedUser() const;
    // The same as the server sent it: its Windows-1252 bytes.
    std::string_view GetSelectedUserBytes() const;

    // While held, the activity stamp is read from Clock once and reused for
    // a few milliseconds, never into the next second: a burst of lines
    // touches thousands of members.
    void HoldStamp(bool hold);

    // The idle check, normally run by IdleTimer once a second.
    void DoIdleTimer();

    // The image index of a row, or -1 for a row added without images.
    int ImageIndex(int row) const;
    // The activity stamp of a row, or -1 for a row added without images.
    int Stamp(int row) const;

private:
    void DoSelectItem();
    void RowsRemoved(const std::vector<int>& removed);
    void Touch(const std::vector<TMemberRows::TSlot>& places);
    // An activity stamp and the monotonic time at which its second began.
    struct TNow {
        int Stamp = -1;
        std::int64_t Since = 0;
    };
    TNow CurrentStamp() const;
    // Reads Clock; `monotonic` is Monotonic read just before. Gives the
    // milliseconds past the stamp's second too.
    TNow ReadStamp(std::int64_t monotonic, int& msec) const;

    bool FHoldStamp = false;
    mutable TNow FHeld;
    mutable std::int64_t FHeldUntil = 0; // on Monotonic; FHeld serves before it

    // What the rows show, in their order and indexed by name; the control
    // reads them from here.
    TMemberRows FRows;

    // The list is deleted once in either order: a container deleted first
    // deletes it among its children, and Qt clears this pointer as it goes,
    // so the destructor then finds nothing to delete. (The window deletes
    // this view before its panel; after a container went first, only the
    // destructor may still be called.)
    QPointer<TMemberListView> FOwnedListView;
    // Taken from the images and names at SetImages, so that every lookup on
    // the idle path is an index, and neither the image list nor the name
    // table has to outlive the call. The icons go to the control.
    std::vector<int> FIdleVariant;  // per image: its "_timeout" image, or -1
    std::vector<int> FPlainVariant; // per "_timeout" image: its plain image, or -1
    // Plain icon names as the server's bytes, with their image index: a
    // client tag is looked up as it came. A handful, so a list.
    std::vector<std::pair<std::string, int>> FTagImage;
};
