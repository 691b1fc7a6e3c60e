// The cut of a connection's bytes into lines, from raw reads: what TCP
// delivers in pieces, cut anywhere, and text that never ends its line.

#include "TLineFramer.h"

#include <QByteArray>
#include <QList>
#include <QTest>
#include <string_view>

namespace {

using L = QList<QByteArray>;

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

// The lines that these reads complete, in order.
L Feed(TLineFramer& framer, const L& reads) {
    L lines;
    for (const QByteArray& read : reads)
        framer.Feed(View(read), [&](std::string_view line) {
            lines << QByteArray(line.data(), qsizetype(line.size()));
        });
    return lines;
}

QByteArray Tail(const TLineFramer& framer) {
    return QByteArray(framer.Tail().data(), qsizetype(framer.Tail().size()));
}

} // namespace

class TestLineFramer : public QObject {
    Q_OBJECT
private slots:
    // TCP may cut a line anywhere; the unfinished line waits for the read
    // that ends it.
    void cutsAtCrLf_data() {
        QTest::addColumn<L>("reads");
        QTest::addColumn<L>("lines");
        QTest::addColumn<QByteArray>("tail");
        // clang-format off
        QTest::newRow("three lines in one") << L{"a\r\nb\r\nc\r\n"} << L{"a", "b", "c"} << QByteArray();
        QTest::newRow("empty line between") << L{"a\r\n\r\nb\r\n"} << L{"a", "", "b"} << QByteArray();
        QTest::newRow("line cut in the middle") << L{"1005 TA", "LK a 0010 \"x\"\r\n"} << L{"1005 TALK a 0010 \"x\""} << QByteArray();
        QTest::newRow("cut between CR and LF") << L{"1018 INFO \"a\"\r", "\n1019 ERROR \"b\"\r\n"} << L{"1018 INFO \"a\"", "1019 ERROR \"b\""} << QByteArray();
        QTest::newRow("cut before CR LF") << L{"abc", "\r\nd\r\n"} << L{"abc", "d"} << QByteArray();
        QTest::newRow("over three reads, empty ones among them") << L{"ab", "", "cd", "", "ef\r\n"} << L{"abcdef"} << QByteArray();
        QTest::newRow("lone CR and LF are characters") << L{"a\rb\nc\r\n", "d\r", "x\r\n"} << L{"a\rb\nc", "d\rx"} << QByteArray();
        QTest::newRow("CR alone then a line") << L{"\r", "\r\n"} << L{"\r"} << QByteArray();
        QTest::newRow("every byte kept") << L{QByteArray("1005 \0\x80\xFF", 8), QByteArray("\x9D\r\n", 3)} << L{QByteArray("1005 \0\x80\xFF\x9D", 9)} << QByteArray();
        QTest::newRow("tail waits") << L{"a\r\nb"} << L{"a"} << QByteArray("b");
        QTest::newRow("tail grows over reads") << L{"Use", "rname: "} << L{} << QByteArray("Username: ");
        QTest::newRow("a CR waits with the tail") << L{"a\r"} << L{} << QByteArray("a\r");
        // clang-format on
    }
    void cutsAtCrLf() {
        QFETCH(L, reads);
        QFETCH(L, lines);
        QFETCH(QByteArray, tail);
        TLineFramer framer;
        QCOMPARE(Feed(framer, reads), lines);
        QCOMPARE(Tail(framer), tail);
    }

    // Text without a line end cannot grow without bound: past the bound its
    // head goes out as a line, and the rest of that line up to its line end
    // is dropped: chat text there is no line of the server's.
    void boundsUnterminatedText_data() {
        QTest::addColumn<L>("reads");
        QTest::addColumn<L>("lines");
        const QByteArray chunk(40 * 1024, 'x');
        const QByteArray ghost = "1002 JOIN ghost 0010 [CHAT]";
        const QByteArray full(TLineFramer::kMaxLineBytes, 'z');
        // clang-format off
        QTest::newRow("rest after the head") << L{chunk, chunk, "yy" + ghost + "\r\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("rest over several reads") << L{chunk, chunk, "y", "", ghost, "\r\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("line end cut after the head's CR") << L{chunk, chunk + "\r", "\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("line end cut in the rest") << L{chunk, chunk, ghost + "\r", "\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("a lone CR in the rest is no line end") << L{chunk, chunk, "\r", ghost + "\r\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("long line complete in one read") << L{chunk + chunk + "\r\nnext\r\n"} << L{chunk + chunk, "next"};
        QTest::newRow("a tail of exactly the bound waits") << L{full, "\r\nnext\r\n"} << L{full, "next"};
        QTest::newRow("one byte past the bound") << L{full + "y", ghost + "\r\nnext\r\n"} << L{full + "y", "next"};
        // clang-format on
    }
    void boundsUnterminatedText() {
        QFETCH(L, reads);
        QFETCH(L, lines);
        TLineFramer framer;
        QCOMPARE(Feed(framer, reads), lines);
        QVERIFY(framer.Tail().empty());
    }

    // A new connection starts with nothing of the last one: neither its
    // unfinished line nor the rest of an over-long line that was being
    // dropped.
    void resetForgetsTheLastConnection_data() {
        QTest::addColumn<L>("before");
        QTest::addColumn<bool>("freeAll");
        const QByteArray over(TLineFramer::kMaxLineBytes + 1, 'x');
        // clang-format off
        QTest::newRow("an unfinished line") << L{"1018 INFO \"cut"} << false;
        QTest::newRow("a CR of a line end") << L{"a\r"} << false;
        QTest::newRow("the rest of an over-long line") << L{over, "more"} << false;
        QTest::newRow("an unfinished line, memory freed") << L{"1018 INFO \"cut"} << true;
        QTest::newRow("the rest of an over-long line, memory freed") << L{over} << true;
        // clang-format on
    }
    void resetForgetsTheLastConnection() {
        QFETCH(L, before);
        QFETCH(bool, freeAll);
        TLineFramer framer;
        Feed(framer, before);
        if (freeAll)
            framer.FreeAll();
        else
            framer.Reset();
        QVERIFY(framer.Tail().empty());
        QCOMPARE(Feed(framer, {"\nfirst\r\n"}), L{"\nfirst"});
    }

    // A line that the caller fails to take (memory ran out) leaves the
    // framer usable once it is reset.
    void failedLineThenReset() {
        TLineFramer framer;
        framer.Feed("a\r\nb", [](std::string_view) {});
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, framer.Feed("c\r\nd\r\n", [&](std::string_view) {
            ++calls;
            throw std::bad_alloc();
        }));
        QCOMPARE(calls, 1);
        framer.Reset();
        QCOMPARE(Feed(framer, {"e\r\n"}), L{"e"});
    }
};

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
