// The client over the connection that the program loads from its module at
// the first connection: the same bytes both ways and the same error texts
// as over the linked one. Built a second time where the module is not
// beside the test (PELBO_WITHOUT_MODULE), for what the user sees then.

#include "ClientHarness.h"

#include <QObject>
#include <QTest>

class TestSocketModule : public QObject, private TClientTestBase {
    Q_OBJECT
private slots:
    void init() { InitClient(); }
    void cleanup() { CleanupClient(); }

#ifndef PELBO_WITHOUT_MODULE
    void logsInSendsAndCloses() {
        auto& client = Recorded->Client;
        LogIn();
        QCOMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
        client.SendLine("hallo");
        QVERIFY(Gateway->WaitForReceivedSuffix("hallo\r\n"));
        QCOMPARE(Gateway->Received(), kPreamble + kJoin + "hallo\r\n");
        Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2", "logout"}));
        QVERIFY(!client.Active());
        QVERIFY(Errors.isEmpty());
    }

    void failuresKeepTheirTexts_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("refused") << true << QStringList{"error"} << "Asynchroner Socket-Fehler 10061";
        QTest::newRow("no host") << false << QStringList{"logout"} << "Windows-Socket-Fehler: Der angegebene Host ist unbekannt. " "(11001), auf API 'ASync Lookup'";
        // clang-format on
    }
    void failuresKeepTheirTexts() {
        QFETCH(bool, refused);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        auto& client = Recorded->Client;
        client.SetServer(refused ? "127.0.0.1" : "", refused ? Gateway->RefusingPort() : 6112);
        client.Connect();
        QTRY_COMPARE(Recorded->Events, events);
        QCOMPARE(Errors, QStringList{error});
        QVERIFY(!client.Active());
    }
#else
    // Without its module the program cannot connect: it says so, in
    // German, and goes back to where it was, ready for the next attempt.
    void saysWhyItCannotConnect() {
        auto& client = Recorded->Client;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            client.Connect();
            QTRY_COMPARE(Errors.size(), attempt);
            QVERIFY2(Errors.last().startsWith(QStringLiteral(
                         "Das Netzwerkmodul pelbo_network.so konnte nicht geladen werden: "
                         "nicht gefunden (")),
                     qPrintable(Errors.last()));
            QVERIFY(!client.Active());
        }
        QCOMPARE(Recorded->Events, (QStringList{"logout", "logout"}));
        QVERIFY(!Gateway->WaitForClient(200));
    }
#endif
};

QTEST_MAIN(TestSocketModule)
#include "tst_socketmodule.moc"
