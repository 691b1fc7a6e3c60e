// The options panel of the real window: showing, hiding and focus, Enter
// in the connection edits, and "laden" and "speichern" through the user's
// settings, moved to a place of the test's own.

#include "TFormHarness.h"

#include "Options.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Qt Test calls init and cleanup around each test function and each data row, so every case starts
// with a new window and a settings place of its own.
class TestOptionsPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void optionenTogglesThePanel_data();
    void optionenTogglesThePanel();
    void closeButtonHidesThePanel_data();
    void closeButtonHidesThePanel();
    void enterDoesNothingInTheConnectionEdits_data();
    void enterDoesNothingInTheConnectionEdits();

    void loadThenSaveThenLoad();
    void storedLineBreaksStayOut();
    void longValuesKeepTheirLength();
    void aStoreFailureShowsTheErrorBoxAndGoesOn();
    void aDamagedFileLoadsNothing();

private:
    QLineEdit* Edit(const QString& name) const { return Form->findChild<QLineEdit*>(name); }

    // Owns the window and the settings place; Form and Config merely point into it.
    std::unique_ptr<TFormHarness> Window;
    // The window's parts, for short.
    TFormMain* Form = nullptr;
    TOwnUserSettings* Config = nullptr;
};

void TestOptionsPanel::init() {
    // OwnSettingsFolder is what keeps the clicks on "laden" and "speichern" away from the real
    // user's settings. A failed check in init makes Qt Test skip the test function, so the tests
    // may use Form and Config without asking.
    Window = std::make_unique<TFormHarness>(
        TFormSetUp{.FixedClock = false, .Locale = std::nullopt, .OwnSettingsFolder = true});
    Form = Window->Form.get();
    Config = Window->UserSettings.get();
    QVERIFY(Config->IsValid());
    // Keyboard focus exists only in an active window; without this wait the focus checks would
    // depend on the window manager's speed.
    QVERIFY(QTest::qWaitForWindowActive(Form));
}

void TestOptionsPanel::cleanup() {
    // Cleared first, so that no pointer into the harness outlives it.
    Form = nullptr;
    Config = nullptr;
    Window.reset();
}

void TestOptionsPanel::optionenTogglesThePanel_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("focusAfterHide");
    // clang-format off
    QTest::newRow("focus in the panel") << "EditServer" << "PanelControl";
    // The chat view lies outside the panel, so hiding the panel has no reason to take the focus
    // from it. In the row before, the focused edit is hidden too and the focus has to go
    // elsewhere.
    QTest::newRow("focus outside stays") << "RichEditChat" << "RichEditChat";
    // clang-format on
}

void TestOptionsPanel::optionenTogglesThePanel() {
    QFETCH(QString, focused);
    QFETCH(QString, focusAfterHide);
    QVERIFY(Form->PanelOptions->isVisible());
    Form->findChild<QWidget*>(focused)->setFocus();

    QTest::mouseClick(Form->ButtonOptions, Qt::LeftButton);
    QVERIFY(Form->PanelOptions->isHidden());
    // Guards the next line, which would otherwise dereference null if hiding had left no focus.
    QVERIFY(Form->focusWidget());
    QCOMPARE(Form->focusWidget()->objectName(), focusAfterHide);

    QTest::mouseClick(Form->ButtonOptions, Qt::LeftButton);
    QVERIFY(Form->PanelOptions->isVisible());
    // Showing the panel does not bring the focus back: after the EditServer row it is still on
    // PanelControl.
    QCOMPARE(Form->focusWidget()->objectName(), focusAfterHide);
}

void TestOptionsPanel::closeButtonHidesThePanel_data() {
    QTest::addColumn<bool>("inputBar");
    // With the input bar hidden there is no input line to take the focus, so it has to be dropped
    // altogether.
    QTest::newRow("input bar hidden: nothing focused") << false;
    QTest::newRow("input bar showing: the input line") << true;
}

void TestOptionsPanel::closeButtonHidesThePanel() {
    QFETCH(bool, inputBar);
    // Set before the click, since the click's handling of the focus is what depends on it.
    Form->PanelChatInput->setVisible(inputBar);
    Form->EditAccount->setFocus();

    QTest::mouseClick(Form->ButtonOptionsClose, Qt::LeftButton);
    QVERIFY(Form->PanelOptions->isHidden());
    if (inputBar) {
        // The form's focusWidget is the child it remembers, whether or not the window is active;
        // hasFocus below also asks for the real keyboard focus. The cast gives both sides of
        // QCOMPARE the same type.
        QCOMPARE(Form->focusWidget(), static_cast<QWidget*>(Form->MemoInput));
        QVERIFY(Form->MemoInput->hasFocus());
    } else {
        // Asks the application, not the form, because the form could still remember a child.
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }
    QVERIFY(Window->Errors.isEmpty());
}

void TestOptionsPanel::enterDoesNothingInTheConnectionEdits_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Four edits with three key combinations each make twelve rows.
    for (const char* edit : {"EditAccount", "EditPasswort", "EditServer", "EditChannel"}) {
        // clang-format off
        QTest::addRow("%s Return", edit) << edit << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::addRow("%s keypad Enter", edit) << edit << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        // Ctrl with Return is a combination of its own, so it is tried apart from the plain key.
        QTest::addRow("%s line feed", edit) << edit << int(Qt::Key_Return) << int(Qt::ControlModifier);
        // clang-format on
    }
}

void TestOptionsPanel::enterDoesNothingInTheConnectionEdits() {
    QFETCH(QString, edit);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // With an account and a server, Enter reaching the window would connect.
    Form->EditAccount->setText(QStringLiteral("Jumbo"));
    Form->EditServer->setText(QStringLiteral("127.0.0.1"));
    QLineEdit* target = Edit(edit);
    target->setFocus();
    target->setText(QStringLiteral("ab"));
    // setText leaves the cursor at the end. Moved to 1, between "a" and "b", it makes the X typed
    // below give "axb", which also shows that Enter neither moved the cursor nor changed the text.
    target->setCursorPosition(1);
    // Set up before the keys are sent, since a spy records only signals emitted after it is
    // connected.
    QSignalSpy returns(target, &QLineEdit::returnPressed);

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(target, Qt::Key_X);
    QCOMPARE(returns.count(), 0);
    QCOMPARE(target->text(), QStringLiteral("axb")); // other keys still type
    // A connection attempt would show in the buttons or as a message, so these checks cover Enter
    // reaching the window past the edit.
    QVERIFY(Form->ButtonConnect->isVisible());
    QVERIFY(!Form->ButtonDisconnect->isVisible());
    QVERIFY(Window->Messages.isEmpty());
}

void TestOptionsPanel::loadThenSaveThenLoad() {
    // The layout's values at start, whatever is stored.
    QCOMPARE(Form->EditServer->text(), kDefaultServer);
    // Both differ from the defaults, so the checks after the click can pass only if loading really
    // sets the widgets.
    Form->EditAccount->setText(QStringLiteral("alt"));
    Form->CheckTime->setChecked(false);

    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    // Nothing is stored yet, so the defaults appear: empty account and password, the default
    // server, "Public Chat" and both boxes checked.
    QCOMPARE(Form->EditAccount->text(), QString());
    QCOMPARE(Form->EditPasswort->text(), QString());
    QCOMPARE(Form->EditServer->text(), kDefaultServer);
    QCOMPARE(Form->EditChannel->text(), QStringLiteral("Public Chat"));
    QVERIFY(Form->CheckTime->isChecked());
    QVERIFY(Form->CheckJoinLeave->isChecked());
    QVERIFY(Config->Stored());

    // Texts of the whole code page travel through the widgets unchanged.
    const QString account = QStringLiteral("J\u00fcrgen\u20ac");
    const QString password = QStringLiteral("g\u00e9heim \"1\"\\");
    Form->EditAccount->setText(account);
    Form->EditPasswort->setText(password);
    Form->EditServer->setText(QStringLiteral("uswest.example"));
    Form->EditChannel->setText(QStringLiteral("Clan Test"));
    Form->CheckJoinLeave->setChecked(false);
    QTest::mouseClick(Form->ButtonOptionsSave, Qt::LeftButton);

    // Emptied, and the box flipped, so that what the second load shows can come only from the
    // store.
    Form->EditAccount->clear();
    Form->EditPasswort->clear();
    Form->EditServer->clear();
    Form->EditChannel->clear();
    Form->CheckJoinLeave->setChecked(true);
    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    QCOMPARE(Form->EditAccount->text(), account);
    QCOMPARE(Form->EditPasswort->text(), password);
    QCOMPARE(Form->EditServer->text(), QStringLiteral("uswest.example"));
    QCOMPARE(Form->EditChannel->text(), QStringLiteral("Clan Test"));
    QVERIFY(!Form->CheckJoinLeave->isChecked());
    QVERIFY(Window->Errors.isEmpty());
    QVERIFY(Window->Messages.isEmpty());
}

// A settings file edited by hand (or by another program) may hold line
// breaks in a value: the fields show the value without them.
void TestOptionsPanel::storedLineBreaksStayOut() {
    {
        // The block ends the store's life before the click, so the window reads what was really
        // stored.
        auto store = Settings::CreateUserSettingsStore();
        store->OpenKey(Settings::kKeyPath);
        store->WriteString(Settings::kAccount, "tes\r\nter");
        // Loading unscrambles the password, so it has to be stored scrambled; the line breaks are
        // in the plain text and appear only after unscrambling.
        store->WriteString(Settings::kPassword, Settings::ScramblePassword("se\ncret\r"));
        store->WriteString(Settings::kServer, "\r\nuswest.example");
        store->WriteString(Settings::kChannel, "Public Chat\r\n/w victim hi");
        store->CloseKey();
    }
    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    QVERIFY(Window->Errors.isEmpty());
    QCOMPARE(Form->EditAccount->text(), QStringLiteral("tester"));
    QCOMPARE(Form->EditPasswort->text(), QStringLiteral("secret"));
    QCOMPARE(Form->EditServer->text(), QStringLiteral("uswest.example"));
    // The breaks are removed and the text around them joined; nothing after a break is cut off.
    QCOMPARE(Form->EditChannel->text(), QStringLiteral("Public Chat/w victim hi"));
}

// No length limit of Qt's own: a long stored channel comes back whole after
// "laden" and "speichern".
void TestOptionsPanel::longValuesKeepTheirLength() {
    // Both lengths exceed 32767, the default maximum length of a QLineEdit, which would otherwise
    // cut the text on loading, and saving would then store the cut text.
    const std::string channel(40000, 'c');
    const std::string account(33000, 'a');
    {
        auto store = Settings::CreateUserSettingsStore();
        store->OpenKey(Settings::kKeyPath);
        store->WriteString(Settings::kAccount, account);
        store->WriteString(Settings::kChannel, channel);
        store->CloseKey();
    }
    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    QCOMPARE(Form->EditChannel->text().size(), qsizetype(channel.size()));
    QTest::mouseClick(Form->ButtonOptionsSave, Qt::LeftButton);
    QVERIFY(Window->Errors.isEmpty());
    // A new store reads past the widgets, so this shows what "speichern" wrote, not what the edits
    // hold.
    auto store = Settings::CreateUserSettingsStore();
    store->OpenKey(Settings::kKeyPath);
    QCOMPARE(store->ReadString(Settings::kChannel), channel);
    QCOMPARE(store->ReadString(Settings::kAccount), account);
    store->CloseKey();
}

void TestOptionsPanel::aStoreFailureShowsTheErrorBoxAndGoesOn() {
    // Blocked after init has checked the place, and before the clicks, so both meet the failure.
    Config->Block();
    Form->EditAccount->setText(QStringLiteral("kept"));

    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    QTest::mouseClick(Form->ButtonOptionsSave, Qt::LeftButton);
    // Two equal messages, one per click. Even "laden" fails at setting: it finds no timestamp and
    // tries to store the default first. Both stop at that first value, so there is one message per
    // click, not one per value.
    QCOMPARE(
        Window->Errors,
        QStringList(2, QStringLiteral("Konnte Daten für 'options.chat.timestamp' nicht setzen")));
    QCOMPARE(Form->EditAccount->text(), QStringLiteral("kept"));
}

// A zero byte at the end of the line before the server's: "laden" says so
// and leaves every field as it was, the server above all.
void TestOptionsPanel::aDamagedFileLoadsNothing() {
    // An empty path means the settings are not kept in a file, and then there is nothing to
    // damage.
    const QString path = Config->FilePath();
    if (path.isEmpty())
        QSKIP("the settings live in the registry here, not in a file");
    // Nothing has been stored yet, so the folder may not exist, and QFile does not create folders.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The zero byte is added as a QByteArray of its own, since a string literal passed as plain
    // text would end at it. It lands at the start of the server's line, so the server is the value
    // that cannot be read.
    file.write(QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\BRIMLOW\\Pelbo]\r\n"
                          "\"options.chat.timestamp\"=dword:00000000\r\n"
                          "\"options.chat.joinleave\"=dword:00000000\r\n"
                          "\"options.bnet.account\"=\"Jumbo\"\r\n"
                          "\"options.bnet.password\"=\"\"\r\n") +
               QByteArray(1, '\0') +
               "\"options.bnet.server\"=\"my.example\"\r\n"
               "\"options.bnet.channel\"=\"Clan\"\r\n");
    file.close();
    // Neither the default nor the file's server, so either of them taking its place would be
    // noticed.
    Form->EditServer->setText(QStringLiteral("typed.example"));

    QTest::mouseClick(Form->ButtonOptionsLoad, Qt::LeftButton);
    QCOMPARE(Window->Errors,
             QStringList{QStringLiteral("Konnte Daten für 'options.bnet.server' nicht holen")});
    QCOMPARE(Form->EditServer->text(), QStringLiteral("typed.example"));
    // The file's account, "Jumbo", comes before the damage and is readable, yet it must not
    // appear. The same goes for the timestamp of 0, which would have unchecked CheckTime.
    QCOMPARE(Form->EditAccount->text(), QString());
    QCOMPARE(Form->EditChannel->text(), QStringLiteral("Public Chat"));
    QVERIFY(Form->CheckTime->isChecked());
}

// These tests need widgets, so this main creates a full QApplication.
QTEST_MAIN(TestOptionsPanel)
#include "tst_optionspanel.moc"
