#include "TChatLog.h"
#include "TChatLogSelection.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

namespace {

// A log whose clock stands at 13:04:05.678 and whose stamps read as the
// German locale writes them.
struct TLogAtOne {
    TChatLog Log;
    TLogAtOne() {
        Log.Clock = [] { return QTime(13, 4, 5, 678); };
    }
};

} // namespace

// The log the window owns, without a widget: no more than Qt Core runs.
class TestChatLogModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Each category of the table has its colour, by its exact name, whether
    // given as text or as the wire's bytes; any other is black.
    void categoryColors_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("color");
        for (const TCategoryColor& entry : kCategoryColors)
            // clang-format off
            QTest::addRow("%s", entry.Category.data()) << QString::fromLatin1(entry.Category.data(), qsizetype(entry.Category.size())) << int(entry.Color);
        QTest::newRow("TALK") << "TALK" << int(TLineColor::Black);
        QTest::newRow("lower case") << "whisper" << int(TLineColor::Black);
        QTest::newRow("mixed case") << "Info" << int(TLineColor::Black);
        QTest::newRow("a prefix of one") << "INF" << int(TLineColor::Black);
        QTest::newRow("one with more") << "INFOS" << int(TLineColor::Black);
        QTest::newRow("empty") << "" << int(TLineColor::Black);
        // clang-format on
    }
    void categoryColors() {
        QFETCH(QString, category);
        QFETCH(int, color);
        const std::string bytes = category.toStdString();
        TChatLog log;
        log.AddLine(u"as text", category);
        log.AddLine(std::string_view("as bytes"), bytes);
        log.AddLine({"in ", "pieces"}, bytes);
        QCOMPARE(log.LineCount(), 3);
        for (qsizetype line = 0; line < 3; ++line)
            QCOMPARE(int(log.Store().LineColor(line)), color);
        QCOMPARE(int(TChatLog::CategoryColor(category)), color);
        QCOMPARE(int(TChatLog::CategoryColor(std::string_view(bytes))), color);
    }

    // A line carries the second at which it arrived, or now for the
    // program's own; none while stamping is off. Times outside a day are
    // held to its ends.
    void stamps_data() {
        QTest::addColumn<bool>("stamping");
        QTest::addColumn<int>("arrival");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("now") << true << TChatLog::kNow << "[13:04:05]  x";
        QTest::newRow("an arrival") << true << (9 * 3600 + 8 * 60 + 7) * 1000 + 999 << "[09:08:07]  x";
        QTest::newRow("midnight") << true << 0 << "[00:00:00]  x";
        QTest::newRow("the day's last millisecond") << true << 86399999 << "[23:59:59]  x";
        QTest::newRow("past the day") << true << 86400000 << "[23:59:59]  x";
        QTest::newRow("before the day") << true << -5 << "[00:00:00]  x";
        QTest::newRow("stamping off, now") << false << TChatLog::kNow << "x";
        QTest::newRow("stamping off, an arrival") << false << 1000 << "x";
        // clang-format on
    }
    void stamps() {
        QFETCH(bool, stamping);
        QFETCH(int, arrival);
        QFETCH(QString, line);
        TLogAtOne at;
        at.Log.SetStamping(stamping);
        at.Log.AddLine(u"x", u"INFO", arrival);
        at.Log.AddLine(std::string_view("x"), "INFO", arrival);
        QCOMPARE(at.Log.LineText(0), line);
        QCOMPARE(at.Log.LineText(1), line);
        // The setting counts for the lines written after it changes.
        at.Log.SetStamping(!stamping);
        at.Log.AddLine(u"y", u"INFO");
        QCOMPARE(at.Log.LineText(2),
                 stamping ? QStringLiteral("y") : QStringLiteral("[13:04:05]  y"));
    }

    // The setting is read as each round opens, and for each line outside
    // one; within a round, what SetStamping says since counts.
    void stampSettingPerRound() {
        TLogAtOne at;
        TChatLog& log = at.Log;
        bool setting = false;
        log.StampSetting = [&setting] { return setting; };
        log.AddLine(u"a", u"INFO");
        setting = true;
        log.AddLine(u"b", u"INFO");
        log.OpenRound();
        setting = false; // unheard within the round
        log.AddLine(u"c", u"INFO");
        log.SetStamping(false);
        log.AddLine(u"d", u"INFO");
        log.CloseRound();
        log.OpenRound();
        log.AddLine(u"e", u"INFO");
        log.CloseRound();
        QStringList lines;
        for (qsizetype line = 0; line < log.LineCount(); ++line)
            lines << log.LineText(line);
        QCOMPARE(lines, (QStringList{"a", "[13:04:05]  b", "[13:04:05]  c", "d", "e"}));
    }

    // Its watchers hear of a round before its first line and once it has
    // closed; rounds nest, and a line outside one is a round of its own.
    void rounds() {
        TChatLog log;
        QList<qsizetype> starting;
        QList<qsizetype> closed;
        connect(&log, &TChatLog::RoundStarting, this, [&] { starting << log.LineCount(); });
        connect(&log, &TChatLog::RoundClosed, this, [&] { closed << log.LineCount(); });
        log.AddLine(u"eins", u"INFO");
        log.AddLine(u"zwei", u"INFO");
        QCOMPARE(starting, (QList<qsizetype>{0, 1}));
        QCOMPARE(closed, (QList<qsizetype>{1, 2}));
        log.OpenRound();
        log.OpenRound();
        for (int i = 0; i < 3; ++i)
            log.Append(TChatLogStore::kNoStamp, u"in", TLineColor::Black);
        log.CloseRound();
        QVERIFY(log.InRound());
        log.Append(TChatLogStore::kNoStamp, std::string_view("in"), TLineColor::Black);
        QCOMPARE(closed.size(), 2);
        log.CloseRound();
        QVERIFY(!log.InRound());
        QCOMPARE(starting, (QList<qsizetype>{0, 1, 2}));
        QCOMPARE(closed, (QList<qsizetype>{1, 2, 6}));
        // A round without lines tells nothing.
        log.OpenRound();
        log.CloseRound();
        // A close without an open one is no round either.
        log.CloseRound();
        QCOMPARE(starting.size(), 3);
        QCOMPARE(closed.size(), 3);
    }

    // Past its bound the log lets the oldest lines go and says so in one
    // line of the program's, the first time only, and again after a clear.
    void fullLogSaysSoOnce() {
        TLogAtOne at;
        TChatLog& log = at.Log;
        log.SetLimits(5, 1 << 20);
        QSignalSpy closed(&log, &TChatLog::RoundClosed);
        const auto fill = [&](int from, int to) {
            for (int i = from; i <= to; ++i)
                log.Append(TChatLogStore::kNoStamp, QString::number(i), TLineColor::Black);
        };
        fill(1, 8);
        const QString full = QStringLiteral("[13:04:05]  ") + TChatLog::kFullText;
        QCOMPARE(log.LineCount(), 5);
        QCOMPARE(log.LineText(2), full);
        QCOMPARE(log.Store().LineColor(2), TLineColor::Olive);
        QCOMPARE(log.LineText(4), QStringLiteral("8"));
        // The notice went with the line that let the first go, in its round.
        QCOMPARE(closed.size(), 8);
        fill(9, 20);
        for (qsizetype line = 0; line < log.LineCount(); ++line)
            QCOMPARE(log.LineText(line), QString::number(16 + line));
        log.Clear();
        fill(1, 6);
        QCOMPARE(log.LineText(4), full);
    }

    // The watchers hear before the lines go and after.
    void clear() {
        TChatLog log;
        log.AddLine(u"eins", u"INFO");
        log.AddLine(u"zwei", u"INFO");
        QList<qsizetype> before;
        QList<qsizetype> after;
        connect(&log, &TChatLog::AboutToClear, this, [&] { before << log.LineCount(); });
        connect(&log, &TChatLog::Cleared, this, [&] { after << log.LineCount(); });
        log.Clear();
        QCOMPARE(before, QList<qsizetype>{2});
        QCOMPARE(after, QList<qsizetype>{0});
        QCOMPARE(log.Store().StoreBytes(), std::size_t(0));
        log.AddLine(u"drei", u"INFO");
        QCOMPARE(log.LineCount(), 1);
        QCOMPARE(log.Store().FirstLineNumber(), 0);
    }

    // Stamps read as the locale's long time format without its time zone,
    // until a text of their own is set; the watchers hear of that.
    void stampText() {
        TLogAtOne at;
        at.Log.AddLine(u"x", u"INFO");
        QCOMPARE(at.Log.LineText(0), QStringLiteral("[13:04:05]  x"));
        QSignalSpy changed(&at.Log, &TChatLog::StampTextChanged);
        at.Log.SetStampText([](int second) { return QStringLiteral("<%1> ").arg(second); });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(at.Log.LineText(0), QStringLiteral("<47045> x"));
    }

    // A stretch offered to the clipboard builds no text until it is asked
    // for, then the text of the stretch as it was when offered, as long as
    // the log has it; once any of it is gone, nothing at all.
    void selectionOffer_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("offered");
        // clang-format off
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("lines written after it") << "write" << true;
        QTest::newRow("older lines dropped at the bound") << "drop before" << true;
        QTest::newRow("its first line dropped at the bound") << "drop into" << false;
        QTest::newRow("log cleared") << "clear" << false;
        QTest::newRow("log cleared and written again") << "clear, write" << false;
        QTest::newRow("stamps read otherwise") << "stamp text" << false;
        QTest::newRow("log gone") << "gone" << false;
        // clang-format on
    }
    void selectionOffer() {
        QFETCH(QString, then);
        QFETCH(bool, offered);
        auto log = std::make_unique<TChatLog>();
        int stampsRead = 0;
        log->SetStampText([&stampsRead](int second) {
            ++stampsRead;
            return QStringLiteral("<%1> ").arg(second);
        });
        log->SetLimits(10, 1 << 20);
        for (int i = 0; i < 6; ++i)
            log->Append(i, QStringLiteral("line %1").arg(i), TLineColor::Black);
        stampsRead = 0;
        // From "ne 2" to "<4> li", lines 2 to 4.
        TChatLogSelection offer(*log, {2, 6, 4, 6});
        QCOMPARE(stampsRead, 0);
        QVERIFY(offer.hasFormat(QStringLiteral("text/plain")));
        QCOMPARE(stampsRead, 0);

        const auto write = [&log](int count) {
            for (int i = 0; i < count; ++i)
                log->Append(TChatLogStore::kNoStamp, u"later", TLineColor::Black);
        };
        if (then == "write")
            write(3);
        else if (then == "drop before") {
            write(5); // with the log's notice that it is full, lines 0 and 1 go
            QCOMPARE(log->Store().FirstLineNumber(), 2);
        } else if (then == "drop into")
            write(6);
        else if (then.startsWith("clear")) {
            log->Clear();
            if (then.endsWith("write"))
                write(6);
        } else if (then == "stamp text")
            log->SetStampText([](int second) { return QStringLiteral("[%1] ").arg(second); });
        else if (then == "gone")
            log.reset();

        QCOMPARE(offer.Offered(), offered);
        QCOMPARE(offer.formats().isEmpty(), !offered);
        QCOMPARE(offer.hasText(), offered);
        QCOMPARE(offer.text(), offered ? QStringLiteral("ne 2\n<3> line 3\n<4> li") : QString());
        QCOMPARE(offer.data(QStringLiteral("text/plain")),
                 offered ? QByteArray("ne 2\n<3> line 3\n<4> li") : QByteArray());
        if (offered)
            QVERIFY(stampsRead > 0);
    }
};

QTEST_GUILESS_MAIN(TestChatLogModel)
#include "tst_chatlogmodel.moc"
