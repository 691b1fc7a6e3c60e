#include "Cp1252.h"
#include "TImageList.h"
#include "TPelboChannelView.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A name as the server would send it, in the code page; none for a name
// that the code page cannot hold.
// A name or a tag as the server sends it: its Windows-1252 bytes. A
// character outside the code page, which no server's name holds, becomes '?'.
std::string Wire(const QString& text) {
    std::string bytes;
    for (const QChar ch : text) {
        const std::optional<unsigned char> byte = Cp1252::FromUnit(ch.unicode());
        bytes += byte ? char(*byte) : '?';
    }
    return bytes;
}

} // namespace

// A list in a 130-pixel side panel, set up as the main window does, with a
// clock the test sets.
class TestChannelView : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> Panel;
    std::unique_ptr<TPelboChannelView> View;
    TImageList Images;
    QStringList Names;
    QTime Now{11, 0, 0};
    // The monotonic clock runs with Now, until a test sets the clock on the
    // wall (SetWallClock) or lets real time pass over midnight (Pass).
    std::int64_t MonotonicShift = 1000000;
    std::int64_t Monotonic() const { return Now.msecsSinceStartOfDay() + MonotonicShift; }
    int UserChanges = 0;

    void SetUp(bool withImages = true) {
        Panel = std::make_unique<QWidget>();
        Panel->resize(130, 300);
        View = std::make_unique<TPelboChannelView>(Panel.get());
        View->Clock = [this] { return Now; };
        View->Monotonic = [this] { return Monotonic(); };
        View->SetColor(Qt::black);
        View->SetFontColor(QColor(0xC0, 0xC0, 0xC0));
        Images = TImageList::ClientImages();
        Names = ClientImageNames();
        if (withImages) {
            View->SetImages(Images, Names);
            View->SetIdleTime(180);
        }
        UserChanges = 0;
        View->OnUserChange = [this] { ++UserChanges; };
    }

    int Rows() const { return View->ListView->RowCount(); }
    QString Caption(int row) const { return View->ListView->Caption(row); }
    QString Stamp(int row) const {
        return View->Stamp(row) < 0 ? QString() : QString::number(View->Stamp(row));
    }
    QStringList Captions() const {
        QStringList captions;
        for (int row = 0; row < Rows(); ++row)
            captions << Caption(row);
        return captions;
    }
    void Tick(QTime at) {
        Now = at;
        View->DoIdleTimer();
    }
    // Real time passes, midnight perhaps among it.
    void Pass(int msecs) {
        const std::int64_t before = Monotonic();
        Now = Now.addMSecs(msecs);
        MonotonicShift += before + msecs - Monotonic();
    }
    // The clock on the wall is set; no real time passes.
    void SetWallClock(QTime at) {
        const std::int64_t before = Monotonic();
        Now = at;
        MonotonicShift += before - Monotonic();
    }
    // Ann and Bob in the list, the stamp held, and the reads of the clock
    // counted from here on.
    int ClockReads = 0;
    void HoldWithTwoMembers() {
        View->Clock = [this] {
            ++ClockReads;
            return Now;
        };
        View->AddUser("Ann", "[W2BN]");
        View->AddUser("Bob", "[W2BN]");
        View->HoldStamp(true);
        ClockReads = 0;
    }
    // Types each entry's letters in quick succession, with a pause between
    // the entries longer than any keyboard input interval; the names
    // selected after each entry. Counts the keys that changed the selection.
    int SelectingKeys = 0;
    std::int64_t TypedAt = 0;
    QStringList TypeIntoList(const QStringList& entries) {
        View->ListView->SearchClock = [this] { return TypedAt; };
        QStringList selected;
        for (const QString& entry : entries) {
            TypedAt += 10000;
            for (const QChar letter : entry) {
                const QString before = View->GetSelectedUser();
                QTest::keyClicks(View->ListView, QString(letter));
                SelectingKeys += View->GetSelectedUser() != before;
                TypedAt += 50;
            }
            selected << View->GetSelectedUser();
        }
        View->ListView->SearchClock = nullptr;
        return selected;
    }

private slots:
    void init() { SetUp(); }
    void cleanup() {
        View.reset();
        Panel.reset();
    }

    void createsTheListAsAFlatReportInsideItsContainer() {
        SetUp(false);
        TMemberListView* list = View->ListView;
        QCOMPARE(list->parentWidget(), Panel.get());
        QCOMPARE(list->geometry(), Panel->rect());
        QCOMPARE(list->HeaderCaption(), QStringLiteral("Channel"));
        QCOMPARE(list->Header()->count(), 2);
        QCOMPARE(list->ColumnWidth(0), 126);
        QCOMPARE(list->Header()->sectionSize(1), 0);
        QVERIFY(!list->Header()->sectionsClickable());
        QCOMPARE(list->palette().color(QPalette::Inactive, QPalette::Highlight),
                 list->palette().color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(!View->HasImages);
        QVERIFY(!View->IdleEnabled);
        QVERIFY(!View->IdleTimer->isActive());
        QCOMPARE(View->IdleTimer->interval(), 1000);

        // The list follows the panel; the first column keeps its width.
        Panel->show();
        Panel->resize(200, 400);
        QCOMPARE(list->geometry(), Panel->rect());
        QCOMPARE(list->ColumnWidth(0), 126);
    }

    void setIdleTimeStartsAndStopsTheCheck_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("180") << 180 << true;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("negative") << -5 << false;
    }
    void setIdleTimeStartsAndStopsTheCheck() {
        QFETCH(int, seconds);
        QFETCH(bool, enabled);
        View->SetIdleTime(seconds);
        QCOMPARE(View->IdleTime, seconds);
        QCOMPARE(View->IdleEnabled, enabled);
        QCOMPARE(View->IdleTimer->isActive(), enabled);
    }

    void addUserPicksTheIconByTag_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("image");
        QTest::newRow("[SEXP]") << "[SEXP]" << 12;
        QTest::newRow("[CHAT]") << "[CHAT]" << 2;
        QTest::newRow("[W3XP], the last") << "[W3XP]" << 20;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown") << "[ABCD]" << 0;
        QTest::newRow("other case") << "[sexp]" << 0;
        QTest::newRow("without brackets") << "SEXP" << 0;
        // An idle name is no client tag: a member who just came is active.
        QTest::newRow("idle name") << "[CHAT]_timeout" << 0;
    }
    void addUserPicksTheIconByTag() {
        QFETCH(QString, tag);
        QFETCH(int, image);
        Now = QTime(10, 59, 50, 999);
        View->AddUser("Someone", Wire(tag));
        // As the server's lines give them: name and tag as their bytes.
        const std::string tagBytes = tag.toStdString();
        View->AddUser("J\xFCrgen", std::string_view(tagBytes));
        QCOMPARE(Rows(), 2);
        QCOMPARE(Caption(1), QStringLiteral("J\u00FCrgen"));
        QCOMPARE(View->ImageIndex(1), image);
        View->RemoveUser("J\xFCrgen");
        QCOMPARE(Rows(), 1);
        QCOMPARE(Caption(0), QStringLiteral("Someone"));
        QCOMPARE(View->ImageIndex(0), image);
        QCOMPARE(View->ListView->RowIcon(0).pixmap(16, 16).toImage(),
                 Images.Image(image).toImage());
        QCOMPARE(Stamp(0), QStringLiteral("39590")); // milliseconds dropped
    }

    void namesAreKeptExactlyAndInOrder() {
        const QStringList names{"Bob", "<b>Eve</b>", "bob", "Bob", "  Ann "};
        for (const QString& name : names)
            View->AddUser(Wire(name), "[CHAT]");
        QCOMPARE(Captions(), names);
    }

    // Two rows of one name go and come back together; a name that differs
    // only in case is another member.
    void duplicatesAndCaseSensitiveNames() {
        const auto touch = [&](const char* name) { View->TouchUser(name); };
        Now = QTime(10, 0, 0);
        for (const char* name : {"Bob", "Ann", "bob", "Bob", "Cy"})
            View->AddUser(name, "[STAR]");

        Tick(QTime(10, 5, 0));
        for (int row = 0; row < Rows(); ++row)
            QCOMPARE(View->ImageIndex(row), 11);

        Now = QTime(10, 6, 0);
        touch("Bob");
        const QList<int> images{10, 11, 11, 10, 11};
        for (int row = 0; row < Rows(); ++row) {
            QCOMPARE(View->ImageIndex(row), images[row]);
            QCOMPARE(Stamp(row), images[row] == 10 ? QStringLiteral("36360") : "36000");
        }

        touch("BOB");
        touch("Nobody");
        touch("Bo");
        touch("Bobb");
        QCOMPARE(View->ImageIndex(2), 11);

        View->RemoveUser("Bob");
        QCOMPARE(Captions(), QStringList({"Ann", "bob", "Cy"}));
        View->RemoveUser("Nobody");
        View->RemoveUser("CY");
        QCOMPARE(Captions(), QStringList({"Ann", "bob", "Cy"}));
    }

    // Idle strictly after 180 seconds; a touch makes the member active again
    // and the count starts anew.
    void idleAfterTheIdleTimeAndActiveAgainOnTouch() {
        Now = QTime(10, 59, 50);
        View->AddUser("Ann", "[W2BN]");
        View->AddUser("Bob", "Unknown");

        Tick(QTime(11, 2, 50));
        QCOMPARE(View->ImageIndex(0), 16);
        QCOMPARE(View->ImageIndex(1), 0);
        Tick(QTime(11, 2, 51));
        QCOMPARE(View->ImageIndex(0), 17);
        QCOMPARE(View->ImageIndex(1), 1);
        Tick(QTime(11, 4, 0)); // an idle row stays idle
        QCOMPARE(View->ImageIndex(0), 17);

        Now = QTime(11, 5, 0);
        View->TouchUser("Ann");
        QCOMPARE(View->ImageIndex(0), 16);
        QCOMPARE(Stamp(0), QStringLiteral("39900"));
        View->TouchUser("Ann"); // touching an active row renews its stamp only
        QCOMPARE(View->ImageIndex(0), 16);

        Tick(QTime(11, 8, 0));
        QCOMPARE(View->ImageIndex(0), 16);
        Tick(QTime(11, 8, 1));
        QCOMPARE(View->ImageIndex(0), 17);
        QCOMPARE(View->ListView->RowIcon(0).pixmap(16, 16).toImage(), Images.Image(17).toImage());
    }

    // A held stamp reads the clock once for a burst of touches, again once
    // it is some milliseconds old, and every time after the hold.
    void heldStampReadsTheClockOnceForABurst() {
        Now = QTime(11, 0, 0);
        HoldWithTwoMembers();
        for (int i = 0; i < 100; ++i)
            View->TouchUser(i % 2 ? "Ann" : "Bob");
        QCOMPARE(ClockReads, 1);
        QCOMPARE(Stamp(0), QStringLiteral("39600"));
        Now = QTime(11, 0, 5);
        View->TouchUser("Ann");
        QCOMPARE(ClockReads, 2);
        QCOMPARE(Stamp(0), QStringLiteral("39605"));
        View->HoldStamp(false);
        Now = QTime(11, 0, 9);
        View->TouchUser("Bob");
        View->TouchUser("Bob");
        QCOMPARE(ClockReads, 4);
        QCOMPARE(Stamp(1), QStringLiteral("39609"));
    }

    // A held stamp is never one of the second before the touch: it serves
    // for at most 20 ms, and only while its second cannot have ended.
    void heldStampNeverReachesIntoTheSecondBefore_data() {
        QTest::addColumn<QTime>("first");
        QTest::addColumn<int>("later");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<int>("reads");
        // clang-format off
        QTest::newRow("over the turn of the second") << QTime(10, 59, 59, 995) << 10 << 39600 << 2;
        QTest::newRow("at the second's last millisecond") << QTime(10, 59, 59, 999) << 0 << 39599 << 2;
        QTest::newRow("ending as the second may end") << QTime(11, 0, 0, 979) << 19 << 39600 << 2;
        QTest::newRow("ending just before") << QTime(11, 0, 0, 978) << 19 << 39600 << 1;
        QTest::newRow("within the second") << QTime(11, 0, 0, 5) << 10 << 39600 << 1;
        QTest::newRow("20 ms on") << QTime(11, 0, 0, 100) << 20 << 39600 << 2;
        QTest::newRow("19 ms on") << QTime(11, 0, 0, 100) << 19 << 39600 << 1;
        // clang-format on
    }
    void heldStampNeverReachesIntoTheSecondBefore() {
        QFETCH(QTime, first);
        QFETCH(int, later);
        QFETCH(int, stamp);
        QFETCH(int, reads);
        HoldWithTwoMembers();
        Now = first;
        View->TouchUser("Ann");
        Pass(later);
        View->TouchUser("Bob");
        QCOMPARE(View->Stamp(1), stamp);
        QCOMPARE(ClockReads, reads);
        View->HoldStamp(false);
    }

    // Idleness is the real time passed since the member's last activity,
    // across midnight and whatever the clock on the wall is set to; the
    // stamp stays the local time of day of that activity.
    void idleIsTheRealTimePassed_data() {
        QTest::addColumn<QTime>("active");
        QTest::addColumn<int>("before");  // real milliseconds before the clock is set
        QTest::addColumn<QTime>("setTo"); // the clock on the wall, or none
        QTest::addColumn<int>("after");   // real milliseconds after that, up to the tick
        QTest::addColumn<bool>("idle");
        // clang-format off
        QTest::newRow("180 s, over midnight") << QTime(23, 59, 0) << 0 << QTime() << 180000 << false;
        QTest::newRow("181 s, over midnight") << QTime(23, 59, 0) << 0 << QTime() << 181000 << true;
        QTest::newRow("the next evening") << QTime(23, 59, 0) << 0 << QTime() << 86000000 << true;
        QTest::newRow("190 s, the clock set back an hour") << QTime(11, 0, 0) << 100000 << QTime(10, 1, 40) << 90000 << true;
        QTest::newRow("180 s, the clock set back an hour") << QTime(11, 0, 0) << 100000 << QTime(10, 1, 40) << 80000 << false;
        QTest::newRow("4 s, the clock set five hours on") << QTime(11, 0, 0) << 0 << QTime(16, 0, 0) << 4000 << false;
        QTest::newRow("181 s, the clock set five hours on") << QTime(11, 0, 0) << 0 << QTime(16, 0, 0) << 181000 << true;
        QTest::newRow("4 s, the clock set on past midnight") << QTime(22, 0, 0) << 2000 << QTime(3, 0, 0) << 2000 << false;
        // clang-format on
    }
    void idleIsTheRealTimePassed() {
        QFETCH(QTime, active);
        QFETCH(int, before);
        QFETCH(QTime, setTo);
        QFETCH(int, after);
        QFETCH(bool, idle);
        SetWallClock(active);
        View->AddUser("Owl", "[D2XP]");
        Pass(before);
        if (setTo.isValid())
            SetWallClock(setTo);
        Pass(after);
        View->DoIdleTimer();
        QCOMPARE(View->ImageIndex(0), idle ? 9 : 8);
        QCOMPARE(View->Stamp(0), active.msecsSinceStartOfDay() / 1000);
    }

    // Idle icons already shown stay; nothing more turns idle.
    void idleTimeZeroStopsTheCheck() {
        Now = QTime(9, 0, 0);
        View->AddUser("Ann", "[WAR3]");
        Tick(QTime(9, 10, 0));
        QCOMPARE(View->ImageIndex(0), 19);
        View->AddUser("Bob", "[WAR3]");

        View->SetIdleTime(0);
        QVERIFY(!View->IdleTimer->isActive());
        Tick(QTime(10, 0, 0));
        QCOMPARE(View->ImageIndex(0), 19);
        QCOMPARE(View->ImageIndex(1), 18);
        View->TouchUser("Ann");
        QCOMPARE(View->ImageIndex(0), 18);
    }

    void newChannelEmptiesTheListAndNamesTheColumn() {
        View->AddUser("Ann", "[CHAT]");
        View->AddUser("Bob", "[CHAT]");
        View->NewChannel(QStringLiteral("Public Chat"));
        QCOMPARE(Rows(), 0);
        QCOMPARE(View->ListView->HeaderCaption(), QStringLiteral("Public Chat"));
        QCOMPARE(View->ListView->ColumnWidth(0), 126);
        View->NewChannel(QStringLiteral("<i>Clan</i>"));
        QCOMPARE(View->ListView->HeaderCaption(), QStringLiteral("<i>Clan</i>"));
        QCOMPARE(View->ListView->ShownHeaderCaption(), QStringLiteral("<i>Clan</i>"));
        // Control characters show as pictures in the header too, and a long
        // name is cut to what a header could ever show.
        const QString odd = QStringLiteral("Cl") + QChar(0x7F) + QString(40000, QChar(u'n'));
        View->NewChannel(odd);
        QCOMPARE(View->ListView->HeaderCaption(), odd);
        QCOMPARE(View->ListView->ShownHeaderCaption(),
                 (QStringLiteral("Cl\u2421") + QString(40000, QChar(u'n'))).left(1024));
        View->AddUser("Cy", "[CHAT]");
        QCOMPARE(Captions(), QStringList{"Cy"});
    }

    void setImagesWithMismatchedCountsFails() {
        SetUp(false);
        QStringList shortNames = Names;
        shortNames.removeLast();
        try {
            View->SetImages(Images, shortNames);
            QFAIL("no assertion error");
        } catch (const EAssertionFailed& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Bilder: 22 Namen: 21"));
        }
        QVERIFY(!View->HasImages);

        // The window then goes on without icons: rows carry their names alone.
        View->AddUser("Ann", "[CHAT]");
        QCOMPARE(View->ImageIndex(0), -1);
        QVERIFY(View->ListView->RowIcon(0).isNull());
        QCOMPARE(Stamp(0), QString());
        View->IdleEnabled = true; // even if the check were running
        View->IdleTime = 180;
        Tick(QTime(23, 0, 0));
        View->TouchUser("Ann");
        View->RemoveUser("Ann");
        QCOMPARE(Rows(), 0);
    }

    // With a table whose client lacks an idle variant, that client's rows keep
    // their plain icon and the check goes on with the next row.
    void iconWithoutIdleVariantStaysPlain() {
        SetUp(false);
        QStringList names = Names;
        names[3] = QStringLiteral("[CHAT]_away"); // no "[CHAT]_timeout" any more
        View->SetImages(Images, names);
        View->SetIdleTime(180);
        Now = QTime(8, 0, 0);
        View->AddUser("Bot", "[CHAT]");
        View->AddUser("Ann", "[DRTL]");
        Tick(QTime(9, 0, 0));
        QCOMPARE(View->ImageIndex(0), 2);
        QCOMPARE(View->ImageIndex(1), 5);
        View->TouchUser("Bot");
        QCOMPARE(View->ImageIndex(0), 2);
    }

    void selectionIsReported() {
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        for (const char* name : {"Ann", "Bob", "Cy"})
            View->AddUser(name, "[CHAT]");
        QCOMPARE(View->GetSelectedUser(), QString());

        TMemberListView* list = View->ListView;
        const QRect bob = list->RowRect(1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bob.center());
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Bob"));
        QVERIFY(UserChanges >= 1);

        UserChanges = 0;
        const QRect cy = list->RowRect(2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cy.center());
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Cy"));
        QVERIFY(UserChanges >= 1);

        // The selection survives losing the focus, and keyboard moves report too.
        UserChanges = 0;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Bob"));
        QVERIFY(UserChanges >= 1);

        UserChanges = 0;
        list->ClearSelection();
        QCOMPARE(View->GetSelectedUser(), QString());
        QVERIFY(UserChanges >= 1);
    }

    // Losing the selected row leaves no stale selection behind, and the
    // control reports it, so that the window can disable its member buttons.
    void removingTheSelectedRowClearsTheSelection() {
        View->AddUser("Ann", "[CHAT]");
        View->AddUser("Bob", "[CHAT]");
        View->ListView->SelectRow(1);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Bob"));
        UserChanges = 0;
        View->RemoveUser("Bob");
        QCOMPARE(View->GetSelectedUser(), QString());
        QVERIFY(UserChanges >= 1);

        View->ListView->SelectRow(0);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Ann"));
        UserChanges = 0;
        View->NewChannel(QStringLiteral("Elsewhere"));
        QCOMPARE(View->GetSelectedUser(), QString());
        QVERIFY(UserChanges >= 1);
    }

    // The window frees its name table before the list; the list must not
    // touch it again, nor call the window while it is being destroyed.
    void destroyedAfterItsNameTableAndWithASelection() {
        auto names = std::make_unique<QStringList>(ClientImageNames());
        View->SetImages(Images, *names);
        View->AddUser("Ann", "[CHAT]");
        View->ListView->SelectRow(0);
        names.reset();
        View->TouchUser("Ann");
        Tick(QTime(23, 0, 0));
        QCOMPARE(View->ImageIndex(0), 3);
        bool called = false;
        View->OnUserChange = [&called] { called = true; };
        View.reset();
        QVERIFY(!called);
        QCOMPARE(Panel->findChildren<TMemberListView*>().size(), qsizetype(0));
    }

    // The idle check changes many icons at once; what is painted follows.
    void idleIconIsPainted() {
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        Now = QTime(12, 0, 0);
        View->AddUser("Ann", "[CHAT]");
        TMemberListView* list = View->ListView;
        // What is on screen, not a fresh rendering of the widget.
        auto rowShows = [this, list](QColor colour) {
            const QImage image = Panel->screen()->grabWindow(Panel->winId()).toImage();
            const QRect row =
                list->RowRect(0).translated(list->viewport()->mapTo(Panel.get(), QPoint()));
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    if (image.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        QTRY_VERIFY(rowShows(QColor(255, 255, 0)));
        Tick(QTime(12, 3, 1));
        QTRY_VERIFY(rowShows(QColor(123, 123, 0)));
        QVERIFY(!rowShows(QColor(255, 255, 0)));
    }

    // Many joins, leaves and talk lines over a few names, some of them twice
    // in the list, against a plain list kept beside: the order, the icons and
    // the stamps stay as if every operation walked the rows.
    void manyChangesKeepOrderIconsAndStamps() {
        struct TMember {
            QString Name;
            int Image;
            int Stamp;
        };
        std::vector<TMember> expected;
        // Beside plain names: names with bytes beyond ASCII (one of them a
        // byte the code page leaves undefined) and one with a question mark.
        const QStringList names{"Ann",
                                "ann",
                                "Bob",
                                "Cy",
                                "Dee",
                                "Eve",
                                "Fay",
                                "Gus",
                                QStringLiteral("\u00C4\u20AC"),
                                QStringLiteral("x\u0081"),
                                "a?b"};
        std::mt19937 random(7);
        int seconds = 8 * 3600;
        for (int step = 0; step < 3000; ++step) {
            const QString& name = names[static_cast<qsizetype>(random() % names.size())];
            Now = QTime(0, 0).addSecs(++seconds);
            const int stamp = seconds;
            // Names from the wire come, go and are touched by their bytes.
            const std::string bytes = Wire(name);
            switch (random() % 7) {
            case 0:
            case 1:
            case 2:
                View->AddUser(bytes, "[STAR]");
                expected.push_back({name, 10, stamp});
                break;
            case 3:
            case 4:
                View->RemoveUser(bytes);
                std::erase_if(expected, [&](const TMember& m) { return m.Name == name; });
                break;
            case 5:
                View->TouchUser(bytes);
                for (TMember& m : expected)
                    if (m.Name == name)
                        m = {name, 10, stamp};
                break;
            default:
                Tick(Now.addSecs(181)); // every row not touched just now turns idle
                for (TMember& m : expected)
                    if (stamp + 181 - m.Stamp > 180)
                        m.Image = 11;
            }
            QCOMPARE(Rows(), int(expected.size()));
        }
        QVERIFY(expected.size() > 3);
        for (int row = 0; row < Rows(); ++row) {
            const TMember& m = expected[static_cast<std::size_t>(row)];
            QCOMPARE(Caption(row), m.Name);
            QCOMPARE(View->ImageIndex(row), m.Image);
            QCOMPARE(View->Stamp(row), m.Stamp);
        }
    }

    // A channel emptied from the front, from the back and from the middle
    // keeps the others in order at every step.
    void removalKeepsTheOrderOfTheOthers_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("count");
        QTest::newRow("first to last") << "forward" << 300;
        QTest::newRow("last to first") << "backward" << 300;
        QTest::newRow("every third, then the rest") << "stride" << 300;
        // Large enough for the rows to give memory back as they go.
        QTest::newRow("a big channel, every third, then the rest") << "stride" << 5000;
    }
    void removalKeepsTheOrderOfTheOthers() {
        QFETCH(QString, order);
        QFETCH(int, count);
        QStringList left;
        for (int i = 0; i < count; ++i) {
            left << QStringLiteral("m%1").arg(i);
            View->AddUser(Wire(left.back()), "[CHAT]");
        }
        std::vector<int> leaving;
        for (int i = 0; i < count; ++i)
            leaving.push_back(order == "backward" ? count - 1 - i : i);
        if (order == "stride")
            std::stable_partition(leaving.begin(), leaving.end(), [](int i) { return i % 3 == 0; });
        for (int i : leaving) {
            const QString name = QStringLiteral("m%1").arg(i);
            View->RemoveUser(Wire(name));
            left.removeOne(name);
            if (left.size() % 37 == 0)
                QCOMPARE(Captions(), left);
        }
        QCOMPARE(Rows(), 0);
        View->AddUser("again", "[CHAT]");
        QCOMPARE(Captions(), QStringList{"again"});
    }

    // The selected member stays selected while others come and go around
    // it, and the selection ends, reported, when its own rows go.
    void selectionFollowsRemoval() {
        for (int i = 0; i < 200; ++i)
            View->AddUser(Wire(QStringLiteral("m%1").arg(i)), "[CHAT]");
        View->ListView->SelectRow(150);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m150"));
        UserChanges = 0;
        for (int i = 0; i < 200; ++i)
            if (i != 150 && i % 4 != 1)
                View->RemoveUser(Wire(QStringLiteral("m%1").arg(i))); // enough to compact the rows
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m150"));
        QCOMPARE(Caption(View->ListView->SelectedRow()), QStringLiteral("m150"));
        QCOMPARE(UserChanges, 0);
        View->AddUser("m150", "[CHAT]");
        View->RemoveUser("m150");
        QCOMPARE(View->GetSelectedUser(), QString());
        QCOMPARE(View->ListView->SelectedRow(), -1);
        QCOMPARE(UserChanges, 1);
        QCOMPARE(Rows(), 50);
    }

    // Keyboard moves select a row and bring it into view.
    void keysMoveTheSelection() {
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        for (int i = 0; i < 100; ++i)
            View->AddUser(Wire(QStringLiteral("m%1").arg(i)), "[CHAT]");
        TMemberListView* list = View->ListView;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m0"));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m99"));
        QVERIFY(!list->RowRect(99).isEmpty());
        QVERIFY(list->RowRect(0).isEmpty());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m99"));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m0"));
        QVERIFY(!list->RowRect(0).isEmpty());
        const QRect first = list->RowRect(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          first.center() + QPoint(0, 2 * first.height()));
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m2"));

        // The wheel scrolls the rows.
        const QPoint at = first.center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        QVERIFY(list->RowRect(0).isEmpty());
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("m2"));
    }

    // Ctrl+click on the selected row ends the selection, reported like any
    // other change; on another row it selects that row. Letters with Ctrl or
    // Alt are shortcuts, not a search.
    void ctrlClickDeselectsTheSelectedRow() {
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        for (const char* name : {"Ann", "bob", "Cy"})
            View->AddUser(name, "[CHAT]");
        TMemberListView* list = View->ListView;
        const auto click = [list](int row, Qt::KeyboardModifiers modifiers,
                                  Qt::MouseButton button = Qt::LeftButton) {
            QTest::mouseClick(list->viewport(), button, modifiers, list->RowRect(row).center());
        };
        click(1, {});
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("bob"));
        UserChanges = 0;
        click(1, {});
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("bob"));
        QCOMPARE(UserChanges, 0);

        click(1, Qt::ControlModifier);
        QCOMPARE(View->GetSelectedUser(), QString());
        QCOMPARE(list->SelectedRow(), -1);
        QCOMPARE(UserChanges, 1);
        click(2, Qt::ControlModifier);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Cy"));
        QCOMPARE(UserChanges, 2);
        click(2, Qt::ControlModifier, Qt::RightButton); // the context click keeps it
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Cy"));
        QCOMPARE(UserChanges, 2);
        QTest::keyClick(list, 'a', Qt::ControlModifier); // a shortcut, not a search
        QTest::keyClick(list, 'a', Qt::AltModifier);
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("Cy"));
        QCOMPARE(UserChanges, 2);
        QTest::keyClick(list, 'b', Qt::ControlModifier | Qt::AltModifier); // as AltGr may come
        QCOMPARE(View->GetSelectedUser(), QStringLiteral("bob"));
        QCOMPARE(UserChanges, 3);
    }

    // A typed letter selects the next name that it begins, the same letter
    // again the one after; letters typed in quick succession find the name
    // they begin. Each entry below is typed quickly, a pause after it.
    void typedLettersSelectTheNameTheyBegin_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("selected");
        // clang-format off
        QTest::newRow("a letter") << QStringList{"c"} << QStringList{"carl"};
        QTest::newRow("the same letter again") << QStringList{"c", "c", "c", "c"} << QStringList{"carl", "Cy", "cyd", "carl"};
        QTest::newRow("the same letter quickly") << QStringList{"cc", "ccc"} << QStringList{"Cy", "Cy"};
        QTest::newRow("either case") << QStringList{"B", "b"} << QStringList{"Bob", "bea"};
        QTest::newRow("letters typed quickly") << QStringList{"cy", "cyd", "be"} << QStringList{"Cy", "cyd", "bea"};
        QTest::newRow("on from the selected row") << QStringList{"d", "c", "a"} << QStringList{"dave", "carl", "a b"};
        QTest::newRow("a new search after a pause") << QStringList{"cy", "d"} << QStringList{"Cy", "dave"};
        QTest::newRow("no name begins so") << QStringList{"b", "x", "bx"} << QStringList{"Bob", "Bob", "bea"};
        QTest::newRow("a name with a blank") << QStringList{"a b"} << QStringList{"a b"};
        // clang-format on
    }
    void typedLettersSelectTheNameTheyBegin() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, selected);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        for (const char* name : {"ann", "Bob", "bea", "carl", "Cy", "cyd", "dave", "a b"})
            View->AddUser(name, "[CHAT]");
        View->ListView->setFocus();
        UserChanges = 0;
        SelectingKeys = 0;
        QCOMPARE(TypeIntoList(typed), selected);
        // Once for every key that changed the selected row.
        QCOMPARE(UserChanges, SelectingKeys);
        QVERIFY(UserChanges > 0);
    }

    // A name found among many is brought into view.
    void typedLetterBringsTheNameIntoView() {
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        for (int i = 0; i < 2000; ++i)
            View->AddUser(Wire(QStringLiteral("m%1").arg(i)), "[CHAT]");
        View->AddUser("zed", "[CHAT]");
        View->RemoveUser("m7"); // a removed row is skipped
        View->ListView->SelectRow(1500);
        QCOMPARE(TypeIntoList({"z", "m"}), (QStringList{"zed", "m0"}));
        QCOMPARE(TypeIntoList({"m19"}), QStringList{"m19"});
        QCOMPARE(TypeIntoList({"m1999", "z"}), (QStringList{"m1999", "zed"}));
        QVERIFY(!View->ListView->RowRect(View->ListView->SelectedRow()).isEmpty());
    }

    // With the vertical scroll bar showing, a long name is cut for the part
    // of the row that shows: its ellipsis ends before the scroll bar.
    void longNameEndsBeforeTheScrollBar() {
        // Shown first without the scroll bar, so that the name is cut anew
        // when it comes.
        View->AddUser(std::string(30, 'W'), "[CHAT]");
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        TMemberListView* list = View->ListView;
        QVERIFY(!list->viewport()->grab().isNull());
        QVERIFY(!list->verticalScrollBar()->isVisible());
        for (int i = 0; i < 100; ++i)
            View->AddUser(Wire(QStringLiteral("m%1").arg(i)), "[CHAT]");
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(list->viewport()->width() < list->ColumnWidth(0));
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->RowRect(0);
        const QColor background = list->palette().color(QPalette::Base);
        int inked = -1; // the rightmost column with text in it
        for (int x = 0; x < image.width(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (image.pixelColor(x, y) != background)
                    inked = x;
        QVERIFY2(inked < image.width() - 2, qPrintable(QString::number(inked)));
        QVERIFY2(inked > image.width() - 30, qPrintable(QString::number(inked)));
        QVERIFY(list->ShownCaption(0).size() <= list->viewport()->width());
        // Elided for that width: after the icon (20 px) and 2 px before the edge.
        const auto fits = [list] {
            const QString painted = list->PaintedCaption(0);
            return (painted.endsWith(QChar(0x2026)) || painted.endsWith(QStringLiteral("..."))) &&
                   20 + list->fontMetrics().horizontalAdvance(painted) <=
                       list->viewport()->width() - 2;
        };
        QVERIFY(fits());
        QFont larger = list->font(); // and anew for another font
        larger.setPixelSize(30);
        list->setFont(larger);
        QVERIFY(fits());
    }

    // Control characters show as their pictures, so that "ali\x01ce" does
    // not pass for "alice"; the name itself stays as it came.
    void controlCharactersShowAsPictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("SOH inside") << QStringLiteral("ali") + QChar(1) + "ce" << QStringLiteral("ali\u2401ce");
        QTest::newRow("NUL") << QString(QChar(0)) + "x" << QStringLiteral("\u2400x");
        QTest::newRow("tab, LF, CR") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\u2409b\u240Ac\u240Dd");
        QTest::newRow("ESC, US") << QStringLiteral("\x1B\x1F") << QStringLiteral("\u241B\u241F");
        QTest::newRow("DEL") << QStringLiteral("del\x7F") << QStringLiteral("del\u2421");
        // U+0081: a byte the code page leaves undefined, kept as it came.
        QTest::newRow("blank, NBSP and C1 stay") << QStringLiteral("a b\u00A0c\u0081") << QStringLiteral("a b\u00A0c\u0081");
        // clang-format on
    }
    void controlCharactersShowAsPictures() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        View->AddUser(Wire(name), "[CHAT]");
        QCOMPARE(View->ListView->ShownCaption(0), shown);
        QCOMPARE(Caption(0), name);
        View->ListView->SelectRow(0);
        QCOMPARE(View->GetSelectedUser(), name);
        if (shown != name) {
            View->RemoveUser(Wire(shown)); // the picture is not the name
            QCOMPARE(Rows(), 1);
        }
        View->RemoveUser(Wire(name));
        QCOMPARE(Rows(), 0);
    }

    // The rows are as high as the font in force needs, whether it is set on
    // the list itself or comes from its container.
    void rowHeightFollowsTheFont() {
        const auto needed = [this] {
            return std::max(16, View->ListView->fontMetrics().height()) + 2;
        };
        QCOMPARE(View->ListView->RowHeight(), needed());
        QFont large = View->ListView->font();
        large.setPixelSize(40);
        View->ListView->setFont(large);
        QCOMPARE(View->ListView->RowHeight(), needed());
        QVERIFY(View->ListView->RowHeight() >= 42);
        View->ListView->setFont(QFont());
        QWidget* container = View->ListView->parentWidget();
        QVERIFY(container);
        QFont larger = container->font();
        larger.setPixelSize(60);
        container->setFont(larger);
        QCOMPARE(View->ListView->RowHeight(), needed());
        QVERIFY(View->ListView->RowHeight() >= 62);
    }

    // A row shows no more of a name than its column can hold, so a paint
    // never lays out all of a long name; look-ups use the whole name.
    void longNameIsCutForShowingOnly() {
        const QString name = QString(64 * 1024, QChar(u'w')) + QStringLiteral("!");
        View->AddUser(Wire(name), "[CHAT]");
        View->AddUser(Wire(name.chopped(1)), "[CHAT]");
        const QString shown = View->ListView->ShownCaption(0);
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.size() <= View->ListView->ColumnWidth(0),
                 qPrintable(QString::number(shown.size())));
        QVERIFY(name.startsWith(shown));
        QCOMPARE(Caption(0), name);
        View->ListView->SelectRow(0);
        QCOMPARE(View->GetSelectedUser(), name);
        View->RemoveUser(Wire(name));
        QCOMPARE(Captions(), QStringList{name.chopped(1)});

        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel.get()));
        QVERIFY(!Panel->grab().isNull());
    }

    // A cut never splits a character made of two UTF-16 units.
    void cutKeepsSurrogatePairsWhole() {
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        const QString name = clef + clef + clef;
        QCOMPARE(TMemberListView::Shown(name, 3), clef);
        QCOMPARE(TMemberListView::Shown(name, 4), clef + clef);
        QCOMPARE(TMemberListView::Shown(name, 100), name);
        QCOMPARE(TMemberListView::Shown(name, 0), QString());
    }

    // Assistive technology reads the list as items named like the rows.
    void assistiveTechnologySeesTheRows() {
        View->NewChannel(QStringLiteral("Public Chat"));
        View->AddUser("Ann", "[CHAT]");
        View->AddUser("b\001ob", "[CHAT]");
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View->ListView);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Public Chat"));
        QCOMPARE(list->childCount(), 2);
        QCOMPARE(list->child(1)->role(), QAccessible::ListItem);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("b\u2401ob"));
        QCOMPARE(list->indexOfChild(list->child(1)), 1);
        QCOMPARE(list->child(1)->parent(), list);
        View->ListView->SelectRow(1);
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);

        View->RemoveUser("Ann");
        QCOMPARE(list->childCount(), 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("b\u2401ob"));
        QVERIFY(list->child(0)->state().selected);
        QVERIFY(!list->child(1));
    }

    void survivesItsContainerGoingFirst() {
        Panel.reset();
        View.reset();
    }
};

QTEST_MAIN(TestChannelView)
#include "tst_channelview.moc"
