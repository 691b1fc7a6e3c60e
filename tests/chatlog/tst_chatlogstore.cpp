#include "TChatLogStore.h"
#include "TestStamps.h"
#include "TextCodec.h"

#include <QTest>
#include <QTime>
#include <string>

// The store alone: no widget, no font, no more than Qt Core.
class TestChatLogStore : public QObject {
    Q_OBJECT

private slots:
    // A stamp becomes text only when a line of it is read, once for the
    // lines of its second read one after the other; the lines of a second
    // keep one run, whatever unstamped lines come between.
    void stampsAreTextOnlyWhenRead() {
        TChatLogStore store;
        int made = 0;
        store.SetStampText([&made](int second) {
            ++made;
            return QStringLiteral("<%1> ").arg(second);
        });
        for (int i = 0; i < 1000; ++i)
            store.Append(i < 500 ? 7 : 8, std::string_view("x"), TLineColor::Black);
        store.Append(TChatLogStore::kNoStamp, std::string_view("none"), TLineColor::Black);
        store.Append(8, QStringLiteral("y"), TLineColor::Black);
        QCOMPARE(made, 0);
        std::string saved;
        for (qsizetype line = 0; line < store.LineCount(); ++line)
            store.AppendLineBytes(line, saved);
        QCOMPARE(made, 2);
        QCOMPARE(store.LineText(0), QStringLiteral("<7> x"));
        QCOMPARE(store.LineText(999), QStringLiteral("<8> x"));
        QCOMPARE(store.LineText(1000), QStringLiteral("none"));
        QCOMPARE(store.PrefixLength(1000), 0);
        QCOMPARE(store.LineText(1001), QStringLiteral("<8> y"));
        QCOMPARE(store.PrefixLength(1001), 4);
        QVERIFY(saved.ends_with("<8> xnone<8> y"));
        // The stamps' texts are not text the bounds count.
        QCOMPARE(store.KeptBytes(), 1000 + 4 + 1);
    }

    // Past either bound the oldest lines go, one notice for the first time;
    // a clearing gives every byte back and starts the count anew.
    void boundsDropTheOldest_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<int>("byteLimit");
        QTest::addColumn<int>("kept");
        // 10 bytes a line.
        QTest::newRow("within") << 100 << 100 << 1000 << 100;
        QTest::newRow("line bound") << 100000 << 30000 << (1 << 30) << 30000;
        QTest::newRow("byte bound") << 100000 << 50000 << 25000 << 2500;
        QTest::newRow("no line fits") << 3 << 50000 << 5 << 1;
    }
    void boundsDropTheOldest() {
        QFETCH(int, lines);
        QFETCH(int, lineLimit);
        QFETCH(int, byteLimit);
        QFETCH(int, kept);
        TChatLogStore store;
        store.SetLimits(lineLimit, byteLimit);
        const auto fill = [&] {
            for (int i = 0; i < lines; ++i)
                store.Append(i / 1000, QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                             TLineColor(i % kLineColorCount));
        };
        fill();
        QCOMPARE(store.LineCount(), kept);
        QCOMPARE(store.FirstLineNumber(), lines - kept);
        QCOMPARE(store.KeptBytes(), qsizetype(kept) * 10);
        const int oldest = lines - kept;
        QCOMPARE(store.LineText(0),
                 QStringLiteral("[%1]  %2")
                     .arg(QTime(0, 0).addSecs(oldest / 1000).toString(QStringLiteral("HH:mm:ss")))
                     .arg(oldest, 10, 10, QLatin1Char('0')));
        QCOMPARE(store.LineColor(0), TLineColor(oldest % kLineColorCount));
        QCOMPARE(store.TakeDropNotice(), kept < lines);
        QVERIFY(!store.TakeDropNotice());
        store.Clear();
        QCOMPARE(store.LineCount(), 0);
        QCOMPARE(store.FirstLineNumber(), 0);
        QCOMPARE(store.StoreBytes(), std::size_t(0));
        QCOMPARE(store.KeptBytes(), 0);
        fill();
        QCOMPARE(store.TakeDropNotice(), kept < lines);
    }

    // The store holds lines across its buffers and pages; past its bound the
    // oldest lines go, the newest always stays, and it says so once.
    void boundDropsTheOldestAcrossStamps_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<int>("byteLimit");
        QTest::addColumn<int>("stampEvery");
        QTest::addColumn<int>("kept");
        QTest::newRow("within") << 40000 << 50000 << (1 << 30) << 1000 << 40000;
        QTest::newRow("line bound") << 40000 << 20000 << (1 << 30) << 1000 << 20000;
        QTest::newRow("a stamp a line") << 40000 << 20000 << (1 << 30) << 1 << 20000;
        // 88 bytes a message; the stamp of them all is kept once.
        QTest::newRow("byte bound") << 40000 << 50000 << 3000 * 88 + 12 << (1 << 30) << 3000;
        QTest::newRow("one line over the byte bound") << 3 << 50000 << 10 << 1 << 1;
    }
    void boundDropsTheOldestAcrossStamps() {
        QFETCH(int, lines);
        QFETCH(int, lineLimit);
        QFETCH(int, byteLimit);
        QFETCH(int, stampEvery);
        QFETCH(int, kept);
        TChatLogStore store;
        store.SetStampText(TestStampText);
        store.SetLimits(lineLimit, byteLimit);
        // 88 bytes a message; a time stamp that changes every stampEvery
        // lines, and some lines without one.
        const auto lineText = [](int i) {
            return QStringLiteral("line %1 ").arg(i, 8).leftJustified(88, u'x');
        };
        const auto prefix = [stampEvery](int i) {
            return i % 7 == 3 ? QString()
                              : QStringLiteral("[%1:%2:00]  ")
                                    .arg(i / stampEvery / 60 % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i / stampEvery % 60, 2, 10, QLatin1Char('0'));
        };
        const auto append = [&] {
            for (int i = 0; i < lines; ++i)
                store.Append(TestStamp(prefix(i)), lineText(i), TLineColor(i % kLineColorCount));
        };
        append();
        QCOMPARE(store.LineCount(), kept);
        QCOMPARE(store.TakeDropNotice(), kept < lines);
        QVERIFY(!store.TakeDropNotice());
        for (int line : {0, 1, 2, 3, kept / 3, kept / 2, kept - 1}) {
            if (line >= kept)
                continue;
            const int i = lines - kept + line;
            QCOMPARE(store.LineText(line), prefix(i) + lineText(i));
            QCOMPARE(store.LineLength(line), store.LineText(line).size());
            QCOMPARE(store.LineColor(line), TLineColor(i % kLineColorCount));
            QCOMPARE(store.PrefixLength(line), prefix(i).size());
            std::string bytes;
            store.AppendLineBytes(line, bytes);
            QCOMPARE(QString::fromLatin1(bytes), prefix(i) + lineText(i));
        }
        QVERIFY(store.KeptBytes() <= std::max(byteLimit, 100));
        QVERIFY(store.StoreBytes() < std::size_t(kept) * 140 + (std::size_t(3) << 20));
        // A cleared log holds nothing, and says so again when it next fills.
        store.Clear();
        QCOMPARE(store.StoreBytes(), std::size_t(0));
        QCOMPARE(store.KeptBytes(), 0);
        append();
        QCOMPARE(store.TakeDropNotice(), kept < lines);
    }

    // A line shows, saves and counts its own stamp, whatever came between two
    // lines of one stamp: another stamp, a stamp beyond a time, one beyond
    // the code page, none, a clearing, the bound dropping lines and stamps.
    // Each step appends a line with the stamp of that text (empty: none);
    // "clear" empties the log.
    void stampRunsKeepTheirStamps_data() {
        QTest::addColumn<QStringList>("steps");
        const QString a = QStringLiteral("[12:00:00]  ");
        const QString b = QStringLiteral("[12:00:01]  ");
        // clang-format off
        QTest::newRow("one stamp") << QStringList{a, a, a};
        QTest::newRow("stamps in turn") << QStringList{a, b, a, b};
        QTest::newRow("another stamp between") << QStringList{a, QStringLiteral("[12:00:05]  "), a};
        QTest::newRow("no stamp between") << QStringList{a, QString(), a};
        QTest::newRow("a stamp beyond a time between") << QStringList{a, QStringLiteral("[12:00:00 Uhr MEZ]  "), a};
        QTest::newRow("a stamp beyond the code page between") << QStringList{a, QStringLiteral("[1:00:00\u202FPM]  "), a};
        QTest::newRow("cleared between") << QStringList{a, a, "clear", a, a};
        QTest::newRow("cleared before the first") << QStringList{"clear", a};
        QTest::newRow("stamps beyond the code page in turn") << QStringList{QStringLiteral("[1:00:00\u202FPM]  "), a, QStringLiteral("[1:00:00\u202FPM]  "), a};
        // clang-format on
        // Past the bound of 3 lines the oldest lines and stamps go.
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << (i % 5 == 4 ? b : a);
        QTest::newRow("past the bound") << many;
    }
    void stampRunsKeepTheirStamps() {
        QFETCH(QStringList, steps);
        TChatLogStore store;
        store.SetStampText(TestStampText);
        store.SetLimits(3, qsizetype(1) << 30);
        // What each line kept should hold: its stamp, and its text.
        QList<std::pair<QString, std::string>> written;
        int n = 0;
        for (const QString& step : steps) {
            if (step == QLatin1String("clear")) {
                store.Clear();
                written.clear();
                continue;
            }
            const std::string text = "line " + std::to_string(n++);
            store.Append(TestStamp(step), std::string_view(text), TLineColor::Navy);
            store.Append(TestStamp(step), QString::fromStdString(text), TLineColor::Red);
            written.append({step, text});
            written.append({step, text});
        }
        const qsizetype kept = std::min<qsizetype>(written.size(), 3);
        QCOMPARE(store.LineCount(), kept);
        qsizetype bytes = 0;
        for (qsizetype line = 0; line < kept; ++line) {
            const auto& [stamp, text] = written[written.size() - kept + line];
            QCOMPARE(store.LineText(line), stamp + QString::fromStdString(text));
            QCOMPARE(store.PrefixLength(line), stamp.size());
            QCOMPARE(store.LineLength(line), store.LineText(line).size());
            std::string saved;
            store.AppendLineBytes(line, saved);
            QCOMPARE(saved, TextCodec::ToBytes(stamp) + text);
            bytes += qsizetype(text.size());
        }
        QCOMPARE(store.KeptBytes(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestChatLogStore)
#include "tst_chatlogstore.moc"
