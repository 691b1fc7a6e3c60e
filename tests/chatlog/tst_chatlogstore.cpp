#include "TChatLogStore.h"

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
};

QTEST_GUILESS_MAIN(TestChatLogStore)
#include "tst_chatlogstore.moc"
