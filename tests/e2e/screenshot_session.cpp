// Holds a live session of the real window against the loopback gateway on
// screen, for the documentation's screenshot (make-screenshot.sh).
// Usage: pelbo_screenshot_session [seconds]

#include "TFormHarness.h"

#include <QApplication>
#include <QTimer>

// Plays a fixed chat script into the logged-in window, then keeps the finished scene on screen
// until a timer ends the event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // An argument that is not a number reads as 0, so the program quits as soon as the loop
    // starts.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;

    // Built after the QApplication, which widgets need, and destroyed before it.
    TFormHarness session(kLiveSetUp);
    TFormMain& form = *session.Form;
    form.move(0, 0);
    form.CheckTime->setChecked(true);
    if (!session.LogIn({.Account = QStringLiteral("Pelbo")}))
        return 1;
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n"
                                "1001 USER Pelbo 0010 [CHAT]\r\n"
                                "1001 USER Arthas 0010 [WAR3]\r\n"
                                "1001 USER Tassadar 0010 [SEXP]\r\n"
                                "1001 USER Deckard 0010 [D2XP]\r\n"
                                "1001 USER Raynor 0010 [STAR]\r\n"
                                "1001 USER Grom 0010 [W2BN]\r\n"
                                "1001 USER Someone 0010 [XXXX]\r\n");
    session.Gateway.SendSegment("1002 JOIN Thrall 0010 [W3XP]\r\n"
                                "1005 TALK Arthas 0010 \"Hallo zusammen!\"\r\n"
                                "1023 EMOTE Raynor 0010 \"winkt\"\r\n"
                                "1004 WHISPER Tassadar 0010 \"Kommst du mit?\"\r\n");
    QTest::keyClicks(form.MemoInput, QStringLiteral("Servus, Arthas."));
    QTest::keyClick(form.MemoInput, Qt::Key_Return);
    // The count of 8 fits at this point: seven users listed at first plus Thrall, with Grom
    // leaving only on the next line.
    session.Gateway.SendSegment("1010 WHISPER Tassadar 0010 \"Gleich!\"\r\n"
                                "1018 INFO \"Es sind 8 Benutzer im Channel.\"\r\n"
                                "1003 LEAVE Grom 0010\r\n"
                                "1019 ERROR \"Dieser Benutzer ist nicht eingeloggt.\"\r\n");
    // No Return follows, so the text stays in the input box for the picture.
    QTest::keyClicks(form.MemoInput, QStringLiteral("gg"));

    // Started after the script, so the seconds count from the complete scene: 10 gives 10000 ms.
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
