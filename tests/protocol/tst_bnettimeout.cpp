#include "ClientHarness.h"

#include <QElapsedTimer>
#include <QTimer>

// The login time-out, in an executable of its own: it waits in real time.
class TestBnetTimeout : public QObject, private TClientTestBase {
    Q_OBJECT
private slots:
    void init() { InitClient(); }
    void cleanup() { CleanupClient(); }

    // A refused connect is an error, not a logout; the time-out started
    // by the attempt still fires 5 s after it began.
    void refusedConnection() {
        auto& client = Recorded->Client;
        client.SetServer("127.0.0.1", Gateway->RefusingPort());
        QElapsedTimer clock;
        clock.start();
        client.Connect();
        QTRY_COMPARE(Recorded->Events, QStringList{"error"});
        QCOMPARE(Errors, QStringList{"Asynchroner Socket-Fehler 10061"});
        QVERIFY(!client.Active());
        QVERIFY(client.TimeoutTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(Recorded->Events, (QStringList{"error", "timeout"}), 8000);
        QVERIFY(clock.elapsed() >= 4900);
        QCOMPARE(Recorded->TimeoutSenders, QList<QObject*>{client.TimeoutTimer});
        QVERIFY(!client.TimeoutTimer->isActive());
    }

    // The timer reads TimeoutSeconds at the start of each attempt, so these
    // tests shorten it instead of waiting 5 s.
    void timesOutIncompleteLogin() {
        auto& client = Recorded->Client;
        client.TimeoutSeconds = 1;
        ConnectToGateway();
        Gateway->SendSegment("1019 ERROR \"Hello\"\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(Recorded->Events, (QStringList{"data1", "logout", "timeout"}),
                                  3000);
        QCOMPARE(Recorded->TimeoutSenders, QList<QObject*>{client.TimeoutTimer});
        QVERIFY(!client.Active());
        QVERIFY(Gateway->WaitForClientClosed());
        QCOMPARE(Gateway->Received(), kPreamble);
    }

    void secondAttemptKeepsTimeout() {
        auto& client = Recorded->Client;
        client.TimeoutSeconds = 1;
        client.Connect();
        QTest::qWait(600);
        client.Connect();
        QVERIFY(client.TimeoutTimer->isActive());
        QVERIFY(client.TimeoutTimer->remainingTime() <= 400);
        // The second attempt stands by then and is closed first.
        QTRY_COMPARE(Recorded->Events, (QStringList{"logout", "logout", "timeout"}));
    }

    void loginStopsTimeout() {
        Recorded->Client.TimeoutSeconds = 1;
        LogIn();
        QTest::qWait(1200);
        QCOMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
        QVERIFY(Recorded->Client.Active());
    }
};

QTEST_GUILESS_MAIN(TestBnetTimeout)
#include "tst_bnettimeout.moc"
