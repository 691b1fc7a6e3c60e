// Holds a live session of the real window against a real server on screen,
// for the documentation's screenshot (make-screenshot.sh beside this file).
// bob and carol, two bare clients, chat with the window's user alice.
// Usage: PELBO_REAL_SERVER=<address> pelbo_screenshot_realserver [seconds]

#include "TFormHarness.h"
#include "TRawClient.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const QString server = qEnvironmentVariable("PELBO_REAL_SERVER");
    const QByteArray channel = "Pelbo Test";
    if (server.isEmpty())
        return 2;

    TRawClient bob;
    TRawClient carol;
    if (!bob.LogIn(server, "bob", "secret") || !carol.LogIn(server, "carol", "secret"))
        return 1;
    bob.Send("/join " + channel);
    carol.Send("/join " + channel);

    TFormHarness session(kLiveSetUp);
    TFormMain& form = *session.Form;
    form.move(0, 0);
    form.CheckTime->setChecked(true);
    session.ClickConnect(
        {.Account = QStringLiteral("alice"), .Channel = QString::fromLatin1(channel)}, 6112,
        server);
    if (!bob.WaitForLineStarting("1002 JOIN alice "))
        return 1;

    bob.Send("Hallo alice, willkommen im Channel!");
    carol.Send("/me winkt");
    QTest::qWait(500);
    TFormHarness::Type(form.MemoInput, QStringLiteral("Servus, ihr beiden."));
    QTest::keyClick(form.MemoInput, Qt::Key_Return);
    carol.Send("/w alice Kommst du nachher mit?");
    QTest::qWait(2500);
    TFormHarness::Type(form.MemoInput, QStringLiteral("/w carol Gleich!"));
    QTest::keyClick(form.MemoInput, Qt::Key_Return);
    bob.Send("Bis gleich.");
    QTest::qWait(1000);
    TFormHarness::Type(form.MemoInput, QStringLiteral("gg"));

    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
