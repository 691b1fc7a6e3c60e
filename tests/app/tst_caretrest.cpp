// The caret of the input line rests after a while without input, so that an
// idle window is not woken twice a second, and blinks again at the next key.

#include "TCaretRest.h"
#include "TFormHarness.h"

#include <QPlainTextEdit>

class TestCaretRest : public QObject {
    Q_OBJECT
private slots:
    void restsAndWakes_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("a key wakes it") << true;
        QTest::newRow("a click wakes it") << false;
    }
    void restsAndWakes() {
        QFETCH(bool, byKey);
        TFormHarness f;
        const int blinking = QApplication::cursorFlashTime();
        QVERIFY(blinking > 0);
        TCaretRest* rest = TCaretRest::Install();
        QCOMPARE(TCaretRest::Install(), rest); // one for the application
        rest->SetRestMs(50);
        QTRY_VERIFY(rest->Resting());
        QCOMPARE(QApplication::cursorFlashTime(), 0);

        if (byKey)
            QTest::keyClick(f.Form->EditAccount, Qt::Key_A);
        else
            QTest::mouseClick(f.Form->EditAccount, Qt::LeftButton);
        QVERIFY(!rest->Resting());
        QCOMPARE(QApplication::cursorFlashTime(), blinking);
        // And it rests again once input stops.
        QTRY_VERIFY(rest->Resting());
        rest->SetRestMs(5000);
        QTest::keyClick(f.Form->EditAccount, Qt::Key_B);
        QCOMPARE(QApplication::cursorFlashTime(), blinking);
    }
};

QTEST_MAIN(TestCaretRest)
#include "tst_caretrest.moc"
