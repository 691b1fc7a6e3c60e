/*
 * Builds the program's main window afresh for each test or data row and checks it from outside,
 * through its controls, its log and the bytes that reach a test gateway. Most tests get the window
 * from TFormHarness, which also holds the gateway; the error box test creates the window itself.
 * Tests about a session log in first and then clear what the gateway has received, so that later
 * checks see just the bytes sent by the step under test. The geometry tables rest on the designed
 * size of 688 x 505 and on pixel sums that run from the window down to its innermost controls.
 */
#include "TFormHarness.h"

#include "TPelboChannelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QColor kRed(255, 0, 0);

// Each class keeps its caption under another name, so the casts are tried in turn. A control of
// none of these classes, such as a line edit, gives a null string, which compares equal to "". An
// empty caption in the layout table therefore says nothing about an edit's own text.
QString CaptionOf(QWidget* control) {
    if (auto panel = qobject_cast<TPanel*>(control))
        return panel->Caption();
    if (auto button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto group = qobject_cast<QGroupBox*>(control))
        return group->title();
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void designLayout_data();
    void designLayout();
    void widenedLayout_data();
    void widenedLayout();
    void chatPanelKeepsItsMinimum();
    void barsGiveAndTakeRoom();
    void tabSequenceAndFirstFocus();
    void statusReplacesTextAndColour();
    void statusWordsAndColours_data();
    void statusWordsAndColours();
    void closeReleasesWithoutHandlers();
    void releasesNameTableThenClientThenList_data();
    void releasesNameTableThenClientThenList();
    void exitButtonEndsWhileConnected();
    void minimiseAndRestore();
    void keysOfTheConnectionEdits();
    void keysOfTheInputLine();
    void enterInTheHistoryBoxSends();
    void standardErrorBoxDoesNotBlock();
};

void TestMainWindow::startState() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    // The program-wide pointer has to name this window as soon as it is built.
    QCOMPARE(FormMain, &form);
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.windowTitle(), QStringLiteral("= Pelbo ="));
    // The size is the base of the layout tables: a border of 1 on each side and 686 between give
    // 688; 1 + 483 for the main part + 20 for the status bar + 1 give 505.
    QCOMPARE(form.geometry(), QRect(570, 164, 688, 505));
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("offline"));
    QCOMPARE(form.PanelStatus->FontColor(), kRed);
    QVERIFY(form.PanelChatInput->isHidden());
    QVERIFY(form.PanelChatPause->isVisible());
    QCOMPARE(form.LabelPause->text(), QStringLiteral("Es sind 0 Zeilen im Chatpuffer."));
    QVERIFY(form.PanelOptions->isVisible());
    QCOMPARE(form.EditAccount->text(), QString());
    QCOMPARE(form.EditPasswort->text(), QString());
    QCOMPARE(form.EditPasswort->echoMode(), QLineEdit::Password);
    // The mask character is the style's choice, not the edit's, so the style is asked with this
    // edit as the widget; another widget might get another answer.
    QCOMPARE(form.EditPasswort->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                   form.EditPasswort),
             int('*'));
    QCOMPARE(form.EditServer->text(), kDefaultServer);
    QCOMPARE(form.EditChannel->text(), QStringLiteral("Public Chat"));
    QVERIFY(form.CheckTime->isChecked());
    QVERIFY(form.CheckJoinLeave->isChecked());
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(form.ButtonDisconnect->isHidden());
    QVERIFY(!form.PanelChannelButtons->isEnabled());
    QVERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());
    // The bar starts with the help text at index 2 while the timer's Tag, checked below, is 0: the
    // Tag is not the index of the text on show.
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(2));
    QCOMPARE(form.ButtonChatPause->text(), QStringLiteral(";"));
    QVERIFY(!form.Paused && !form.Dragging && !form.Resizing);
    QVERIFY(form.TimerHelp->isActive());
    QCOMPARE(form.TimerHelp->interval(), 10000);
    QCOMPARE(form.TimerHelp->Tag, 0);
    // The members, wired: a client with its events, the list with its images.
    QVERIFY(form.Tokens && form.Tokens->empty());
    QCOMPARE(form.ImageNames->size(), 22);
    QVERIFY(form.ChannelView->HasImages);
    QCOMPARE(form.ChannelView->IdleTime, 180);
    QVERIFY(form.ChannelView->OnUserChange);
    QVERIFY(form.Client->OnLogin && form.Client->OnLogout && form.Client->OnData &&
            form.Client->OnError && form.Client->OnTimeout);
    // Each table entry names a member of the client that holds a handler, and .* reads it from
    // this client. An entry whose handler the window does not set fails here, with its code as the
    // message.
    for (const TPelboBnetMessage& message : kPelboBnetMessages)
        QVERIFY2((*form.Client).*message.Event, qPrintable(QString::number(message.Code)));
    QCOMPARE(form.RichEditChat->LineCount(), 0);
    QCOMPARE(form.RichEditChat->focusPolicy(), Qt::StrongFocus);
    // Only two controls show tooltips.
    QStringList tips;
    // The search covers the whole widget tree, so a tooltip added to any control fails the test.
    // Sorting makes the result independent of the order in the tree.
    for (QWidget* w : form.findChildren<QWidget*>())
        if (!w->toolTip().isEmpty())
            tips << w->objectName() + QLatin1Char('=') + w->toolTip();
    tips.sort();
    QCOMPARE(tips, (QStringList{"ButtonChatPause=Pause", "ButtonOptionsClose=ausblenden"}));
    QVERIFY(f.Errors.isEmpty());
}

// Geometry inside the parent at the designed size, with the captions.
void TestMainWindow::designLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // A null QString() means the caption is not compared; "" means it is compared and must be
    // empty.
    QTest::addColumn<QString>("caption");
    // clang-format off
    QTest::newRow("status bar") << "PanelStatusBar" << QRect(1, 484, 686, 20) << "";
    QTest::newRow("grip") << "PanelResize" << QRect(666, 0, 20, 20) << "p";
    // The timer may change this text, so the caption stays out of the comparison; the start state
    // test checks the first one.
    QTest::newRow("long status") << "PanelStatus2" << QRect(54, 1, 610, 17) << QString();
    QTest::newRow("status word") << "PanelStatus" << QRect(2, 1, 49, 17) << "offline";
    QTest::newRow("full main") << "PanelFullMain" << QRect(1, 1, 686, 483) << "";
    QTest::newRow("title bar") << "PanelControl" << QRect(0, 0, 686, 20) << "Pelbo v0.30";
    QTest::newRow("exit") << "ButtonExit" << QRect(666, 1, 18, 18) << "r";
    QTest::newRow("minimise") << "ButtonMinimize" << QRect(648, 1, 18, 18) << "0";
    QTest::newRow("icon panel") << "PanelIcon" << QRect(0, 0, 24, 20) << "";
    QTest::newRow("emblem") << "Image1" << QRect(4, 2, 16, 16) << "";
    // Rectangles count from the parent's corner, so neighbours must add up: in this 686 wide panel
    // the middle takes 2 + 546 = 548, where the sidebar starts, and 548 + 136 = 684 leaves the
    // border of 2.
    QTest::newRow("main") << "PanelMain" << QRect(0, 20, 686, 463) << "";
    QTest::newRow("middle") << "PanelMiddle" << QRect(2, 2, 546, 459) << "";
    QTest::newRow("sidebar") << "PanelSidebar" << QRect(548, 2, 136, 459) << "";
    QTest::newRow("pause bar") << "PanelChatPause" << QRect(2, 429, 542, 28) << "";
    QTest::newRow("middle border") << "PanelMiddleBorder" << QRect(2, 2, 542, 427) << "";
    QTest::newRow("options") << "PanelOptions" << QRect(3, 3, 536, 154) << "";
    QTest::newRow("options title") << "PanelOptionsTitle" << QRect(2, 2, 532, 22) << "  ---== Optionen ==---";
    QTest::newRow("options close") << "ButtonOptionsClose" << QRect(512, 3, 16, 16) << "t";
    QTest::newRow("options load") << "ButtonOptionsLoad" << QRect(384, 3, 60, 16) << "laden";
    QTest::newRow("options save") << "ButtonOptionsSave" << QRect(448, 3, 60, 16) << "speichern";
    QTest::newRow("options inner") << "PanelOptionsInner" << QRect(2, 24, 532, 128) << "";
    // Blanks at the ends belong to the caption and are compared too.
    QTest::newRow("connection group") << "GroupOptionsConnection" << QRect(6, 6, 520, 66) << " Verbindungsdaten  ";
    QTest::newRow("general group") << "GroupOptionsGeneral" << QRect(6, 80, 520, 42) << " Optionen ";
    QTest::newRow("account label") << "StaticText1" << QRect(8, 18, 49, 17) << "Account:";
    QTest::newRow("server edit") << "EditServer" << QRect(264, 16, 113, 17) << "";
    QTest::newRow("time check") << "CheckTime" << QRect(16, 18, 169, 17) << " Zeitanzeige ";
    QTest::newRow("join check") << "CheckJoinLeave" << QRect(208, 18, 169, 17) << " Betreten/Verlassen anzeigen";
    // The options panel above ends at 3 + 154 = 157, where the chat begins; 157 + 267 = 424 leaves
    // the border of 3 in a parent 427 high.
    QTest::newRow("chat") << "PanelChat" << QRect(3, 157, 536, 267) << "";
    QTest::newRow("chat title") << "PanelChatTitle" << QRect(2, 2, 532, 22) << "---== Chat ==---";
    QTest::newRow("pause button") << "ButtonChatPause" << QRect(512, 3, 16, 16) << ";";
    QTest::newRow("log") << "RichEditChat" << QRect(2, 24, 532, 241) << "";
    QTest::newRow("clear") << "ButtonChatClear" << QRect(320, 4, 109, 20) << "Löschen";
    QTest::newRow("save") << "ButtonChatSave" << QRect(432, 4, 109, 20) << "Speichern";
    QTest::newRow("counter") << "LabelPause" << QRect(6, 8, 307, 13) << "Es sind 0 Zeilen im Chatpuffer.";
    QTest::newRow("side top") << "PanelSideTop" << QRect(0, 0, 136, 50) << "";
    QTest::newRow("connect") << "ButtonConnect" << QRect(2, 4, 131, 22) << "Verbinden";
    // Same rectangle as the connect button, since the two take turns. This one is hidden at start,
    // yet its geometry must already be right.
    QTest::newRow("disconnect") << "ButtonDisconnect" << QRect(2, 4, 131, 22) << "Trennen";
    QTest::newRow("options button") << "ButtonOptions" << QRect(2, 28, 131, 22) << "Optionen";
    QTest::newRow("side main") << "PanelSideMain" << QRect(0, 50, 136, 381) << "";
    QTest::newRow("channel view") << "PanelChannelView" << QRect(3, 3, 130, 375) << "";
    // The sidebar's three parts fill its height of 459: 50 + 381 + 28.
    QTest::newRow("side bottom") << "PanelSideBottom" << QRect(0, 431, 136, 28) << "";
    QTest::newRow("whisper") << "ButtonWhisper" << QRect(0, 2, 65, 20) << "Flüster";
    QTest::newRow("info") << "ButtonInfo" << QRect(68, 2, 65, 20) << "Info";
    // clang-format on
}

void TestMainWindow::designLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    TFormHarness f;
    auto control = f.Form->findChild<QWidget*>(name);
    // Stops the row when no control has this object name, before the pointer is used.
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    // Asks for null, not for empty: with isEmpty() the rows that expect an empty caption would
    // pass unchecked.
    if (!caption.isNull())
        QCOMPARE(CaptionOf(control), caption);
}

// The window 100 wider and 50 higher, the input bar showing.
void TestMainWindow::widenedLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // What follows the right edge keeps its size and moves by 100, here 666 to 766. What stretches
    // keeps its left edge and grows instead, as the long status does from 610 to 710.
    QTest::newRow("exit follows the right edge") << "ButtonExit" << QRect(766, 1, 18, 18);
    QTest::newRow("minimise follows") << "ButtonMinimize" << QRect(748, 1, 18, 18);
    QTest::newRow("pause button follows") << "ButtonChatPause" << QRect(612, 3, 16, 16);
    QTest::newRow("long status stretches") << "PanelStatus2" << QRect(54, 1, 710, 17);
    QTest::newRow("grip in the corner") << "PanelResize" << QRect(766, 0, 20, 20);
    QTest::newRow("status bar at the bottom") << "PanelStatusBar" << QRect(1, 534, 786, 20);
    QTest::newRow("send follows") << "ButtonSend" << QRect(576, 4, 65, 20);
    // The memo ends at 4 + 545 = 549 and the combo box at 4 + 565 = 569, so 20 pixels of the box
    // stay uncovered on the right for its drop-down button.
    QTest::newRow("memo stretches") << "MemoInput" << QRect(4, 5, 545, 20);
    QTest::newRow("combo stretches") << "ComboInput" << QRect(4, 4, 565, 21);
    QTest::newRow("sidebar stays wide") << "PanelSidebar" << QRect(648, 2, 136, 509);
    // 532 + 100 wide and 241 + 50 high: the log takes up the whole gain in both directions.
    QTest::newRow("log grows") << "RichEditChat" << QRect(2, 24, 632, 291);
}

void TestMainWindow::widenedLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TFormHarness f;
    // Showing one bar and hiding the other keeps a single bar of 28 in the layout. With both
    // showing, the log would be 28 lower than the table says.
    f.Form->PanelChatInput->show();
    f.Form->PanelChatPause->hide();
    f.Form->resize(788, 555);
    QCOMPARE(f.Form->findChild<QWidget*>(name)->geometry(), geometry);
    // The pause bar's controls follow too, once it shows again.
    f.Form->PanelChatInput->hide();
    // The bar was hidden while the window grew, so its controls must catch up now. No event loop
    // runs before the checks; the new places have to be there when show() returns.
    f.Form->PanelChatPause->show();
    QCOMPARE(f.Form->ButtonChatSave->geometry(), QRect(532, 4, 109, 20));
    QCOMPARE(f.Form->ButtonChatClear->geometry(), QRect(420, 4, 109, 20));
    QCOMPARE(f.Form->LabelPause->geometry(), QRect(6, 8, 407, 13));
}

void TestMainWindow::chatPanelKeepsItsMinimum() {
    TFormHarness f;
    f.Form->resize(400, 300);
    // The window loses 288 in width and 205 in height, which would leave the chat 536 - 288 = 248
    // wide and 267 - 205 = 62 high. Both lie below the minimum, so 450 and 100 hold.
    QCOMPARE(f.Form->PanelChat->width(), 450);
    QCOMPARE(f.Form->PanelChat->height(), 100);
    // The sidebar still follows the window's edge although the chat no longer shrinks. Its parent
    // is 400 - 2 wide with a border of 2, and right() is one less than x plus width, which gives
    // 395.
    QCOMPARE(f.Form->PanelSidebar->geometry().right(), 400 - 2 - 1 - 2);
}

void TestMainWindow::barsGiveAndTakeRoom() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    const int chatHeight = form.PanelMiddleBorder->height();
    form.PanelChatInput->show();
    // The bar takes its 28 pixels from the chat's border panel, 427 down to 399, and hiding the
    // other bar gives them back below.
    QCOMPARE(form.PanelMiddleBorder->height(), chatHeight - 28);
    // The input bar is the lowest of the two.
    QCOMPARE(form.PanelChatInput->geometry(), QRect(2, 429, 542, 28));
    QCOMPARE(form.PanelChatPause->geometry(), QRect(2, 401, 542, 28));
    form.PanelChatPause->hide();
    QCOMPARE(form.PanelMiddleBorder->height(), chatHeight);
    form.PanelOptions->hide();
    // The chat moves up to where the options began and gains their 154 pixels: 267 + 154 = 421.
    QCOMPARE(form.PanelChat->geometry(), QRect(3, 3, 536, 421));
}

void TestMainWindow::tabSequenceAndFirstFocus() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    // Without an active window there is no focus widget, so the checks have to wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.PanelControl));
    // Tab skips hidden controls; the input bar must show for the memo and the combo box to be in
    // the sequence.
    form.PanelChatInput->show();
    form.PanelChatPause->hide();
    const QList<QWidget*> expected = {
        form.PanelControl,         form.RichEditChat, form.ButtonOptionsLoad,
        form.ButtonOptionsSave,    form.EditAccount,  form.EditPasswort,
        form.EditServer,           form.EditChannel,  form.CheckTime,
        form.CheckJoinLeave,       form.MemoInput,    form.ComboInput,
        form.ChannelView->ListView};
    QList<QWidget*> seen;
    // The focus is noted before each Tab, so as many Tabs as entries lead once round, and the
    // check after the loop finds the title bar again. Tab in the memo has to move on too, not type
    // a tab.
    for (int i = 0; i < expected.size(); ++i) {
        seen << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen, expected);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.PanelControl));
    // A speed button never takes the focus.
    form.PanelChatInput->hide();
    form.PanelChatPause->show();
    form.EditAccount->setFocus();
    QTest::mouseClick(form.ButtonChatClear, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.EditAccount));
}

void TestMainWindow::statusReplacesTextAndColour() {
    TFormHarness f;
    const qsizetype lines = f.Form->RichEditChat->LineCount();
    f.Form->Status(QStringLiteral("online"), QColor(0, 255, 0));
    // The same word again in another colour: the colour must change even when the text does not.
    f.Form->Status(QStringLiteral("online"), QColor(255, 255, 0));
    QCOMPARE(f.Form->PanelStatus->Caption(), QStringLiteral("online"));
    QCOMPARE(f.Form->PanelStatus->FontColor(), QColor(255, 255, 0));
    // A debug line must leave the log, the pause bar's counter and the status word as they were.
    f.Form->DebugAddLine(QStringLiteral("Data [1]"));
    QCOMPARE(f.Form->RichEditChat->LineCount(), lines);
    QCOMPARE(f.Form->LabelPause->text(), QStringLiteral("Es sind 0 Zeilen im Chatpuffer."));
    QCOMPARE(f.Form->PanelStatus->Caption(), QStringLiteral("online"));
}

void TestMainWindow::statusWordsAndColours_data() {
    // The state travels as an int and is cast back in the test, so the table needs no metatype for
    // the enum.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("color");
    QTest::newRow("offline") << int(TStatus::Offline) << "offline" << Colors::Red;
    QTest::newRow("login") << int(TStatus::Login) << "Login" << Colors::Yellow;
    QTest::newRow("online") << int(TStatus::Online) << "online" << Colors::Lime;
    QTest::newRow("pause") << int(TStatus::Pause) << "Pause" << Colors::Yellow;
    QTest::newRow("error") << int(TStatus::Error) << "Fehler" << Colors::Red;
    QTest::newRow("timeout") << int(TStatus::Timeout) << "Timeout" << Colors::Red;
}

// Each state shows its word in its colour, whatever the panel showed before.
void TestMainWindow::statusWordsAndColours() {
    QFETCH(int, status);
    QFETCH(QString, word);
    QFETCH(QColor, color);
    TFormHarness f;
    // A word and a colour that no state uses. Without them the offline row would pass on the start
    // state alone, even if Status() did nothing.
    f.Form->Status(QStringLiteral("vorher"), QColor(1, 2, 3));
    f.Form->Status(TStatus(status));
    QCOMPARE(f.Form->PanelStatus->Caption(), word);
    QCOMPARE(f.Form->PanelStatus->FontColor(), color);
}

// A close from outside while connected: the members go, the server sees the
// connection end, and no client handler writes into the half-released window.
void TestMainWindow::closeReleasesWithoutHandlers() {
    TFormHarness f;
    TGatewayFixture& gateway = f.Gateway;
    QVERIFY(f.LogIn({.Answer = kChannelAnswer}));
    gateway.ClearReceived();
    // Taken after the login, so that any line written while the window closes shows up as a
    // difference.
    const QStringList before = f.LogLines();
    QVERIFY(f.Form->close());
    // close() releases the members but not the window object, which the harness still owns; that
    // is why they can be looked at here.
    QVERIFY(!f.Form->Tokens);
    QVERIFY(!f.Form->ImageNames);
    QVERIFY(!f.Form->Client);
    QVERIFY(!f.Form->ChannelView);
    QVERIFY(gateway.WaitForClientClosed());
    // Closing ends the connection without sending anything first.
    QCOMPARE(gateway.Received(), QByteArray());
    QCOMPARE(f.LogLines(), before);
    // The word from the session stays: a logout or error handler running during the release would
    // have replaced it.
    QCOMPARE(f.Form->PanelStatus->Caption(), QStringLiteral("online"));
    // A late call into the window finds no client and does nothing.
    f.Form->DispatchQueue();
}

void TestMainWindow::releasesNameTableThenClientThenList_data() {
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed from outside") << true;
    QTest::newRow("destroyed") << false;
}

// The window frees its name table first, then the client, then the member
// list: when the client goes, the list is still there and the table gone.
void TestMainWindow::releasesNameTableThenClientThenList() {
    QFETCH(bool, closed);
    TFormHarness f;
    TFormMain* form = f.Form.get();
    // Both start with the value that fails the test, so it also fails if the client is never
    // destroyed.
    bool listAlive = false;
    bool namesAlive = true;
    // The handler runs while the client is being destroyed and reads only the window's members. It
    // uses the plain pointer because f.Form may already be empty while reset() deletes the window.
    QObject::connect(form->Client.get(), &QObject::destroyed, [&] {
        listAlive = form->ChannelView != nullptr;
        namesAlive = form->ImageNames != nullptr;
    });
    if (closed)
        QVERIFY(form->close());
    else
        f.Form.reset();
    QVERIFY(listAlive);
    QVERIFY(!namesAlive);
}

void TestMainWindow::exitButtonEndsWhileConnected() {
    TFormHarness f;
    TGatewayFixture& gateway = f.Gateway;
    QVERIFY(f.LogIn({.Answer = kChannelAnswer}));
    gateway.ClearReceived();
    // The click has to come from inside the event loop, since an exit asked for before exec()
    // would not end it. The zero timer fires once the loop runs.
    QTimer::singleShot(0, f.Form.get(),
                       [&] { QTest::mouseClick(f.Form->ButtonExit, Qt::LeftButton); });
    // If the button does not end the loop, this does so with code 1, and the comparison below
    // fails instead of the test hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); }); // a guard, never reached
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(gateway.WaitForClientClosed());
    QCOMPARE(gateway.Received(), QByteArray());
}

void TestMainWindow::minimiseAndRestore() {
    TFormHarness f;
    f.Form->AddInfoLine(QStringLiteral("bleibt"));
    const QRect geometry = f.Form->geometry();
    QTest::mouseClick(f.Form->ButtonMinimize, Qt::LeftButton);
    QTRY_VERIFY(f.Form->isMinimized());
    f.Form->showNormal();
    QTRY_VERIFY(!f.Form->isMinimized());
    QCOMPARE(f.Form->geometry(), geometry);
    // The log must survive minimising. The expected time is a fixed text, so the test depends on
    // the harness giving 13:04:05 as the time.
    QCOMPARE(f.LogLines(), QStringList{"[13:04:05]  bleibt"});
}

// Enter and Ctrl+Enter never reach the edits; other keys do.
void TestMainWindow::keysOfTheConnectionEdits() {
    TFormHarness f;
    for (QLineEdit* edit :
         {f.Form->EditAccount, f.Form->EditPasswort, f.Form->EditServer, f.Form->EditChannel}) {
        // The server and channel edits start with text, which would otherwise stand before the
        // typed letters.
        edit->clear();
        // A line edit emits this signal when Enter gets through to it, so a count of 0 shows that
        // the key was stopped before.
        QSignalSpy returns(edit, &QLineEdit::returnPressed);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        QCOMPARE(returns.count(), 0);
    }
}

void TestMainWindow::keysOfTheInputLine() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    TGatewayFixture& gateway = f.Gateway;
    QVERIFY(f.LogIn({.Answer = kChannelAnswer}));
    gateway.ClearReceived();
    form.MemoInput->setFocus();
    // Each key release copies the input line into the working entry.
    QTest::keyClicks(form.MemoInput, QStringLiteral("hallo"));
    QCOMPARE(form.ComboInput->itemText(0), QStringLiteral("hallo"));
    // Enter sends from the character handler and leaves no line break.
    QTest::keyClick(form.MemoInput, Qt::Key_Return);
    // The length counts the five letters and the CR LF that ends a line on the wire.
    QVERIFY(gateway.WaitForReceivedSuffix(QByteArray("hallo\r\n", 7)));
    QCOMPARE(form.MemoInput->toPlainText(), QString());
    // Ctrl+Enter sends from the key-down handler; its line feed is dropped too.
    QTest::keyClicks(form.MemoInput, QStringLiteral("du"));
    QTest::keyClick(form.MemoInput, Qt::Key_Enter, Qt::ControlModifier);
    QVERIFY(gateway.WaitForReceivedSuffix(QByteArray("du\r\n", 4)));
    QVERIFY(!form.MemoInput->toPlainText().contains(QLatin1Char('\n')));
    // Down browses the history: the key-down handler gets the Windows code 40.
    QTest::keyClick(form.MemoInput, Qt::Key_Down);
    // Entry 0 is the working entry with the line being typed, so the first Down goes to index 1,
    // and the memo takes over that entry's text.
    QCOMPARE(form.ComboInput->currentIndex(), 1);
    QCOMPARE(form.MemoInput->toPlainText(), form.ComboInput->itemText(1));
    QVERIFY(!form.MemoInput->toPlainText().isEmpty());
}

void TestMainWindow::enterInTheHistoryBoxSends() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    TGatewayFixture& gateway = f.Gateway;
    QVERIFY(f.LogIn({.Answer = kChannelAnswer}));
    gateway.ClearReceived();
    // The text stands in the memo, but Enter goes to the combo box's own line edit: what is sent
    // must be the memo's text.
    form.MemoInput->setPlainText(QStringLiteral("aus der Box"));
    QLineEdit* line = form.ComboInput->lineEdit();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(gateway.WaitForReceivedSuffix(QByteArray("aus der Box\r\n", 13)));
    // The user picks an entry: it goes into the input line.
    form.ComboInput->setItemText(0, QStringLiteral("alt"));
    // The key stands in for the pick. Whatever the box's line holds afterwards, the memo must hold
    // the same.
    QTest::keyClicks(line, QStringLiteral("x"));
    QCOMPARE(form.MemoInput->toPlainText(), line->text());
}

// Errors come from inside socket handlers: the box shows and the caller goes on.
void TestMainWindow::standardErrorBoxDoesNotBlock() {
    // Built without the harness, which collects errors in a list; here the standard box itself has
    // to appear.
    TFormMain form;
    form.show();
    ApplicationError::Show(QStringLiteral("<b>Datei</b> nicht gefunden"));
    // The box is found as a child of the window, so it must have the window as its parent.
    QMessageBox* box = form.findChild<QMessageBox*>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), QStringLiteral("= Pelbo ="));
    QCOMPARE(box->text(), QStringLiteral("<b>Datei</b> nicht gefunden"));
    // As plain text the tags show as they are written; with automatic detection the word would
    // turn bold and the tags vanish.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The pointer turns null when the box is deleted. Closing must delete it and not just hide it,
    // and since that may happen later from the event loop, the check below waits.
    QPointer<QMessageBox> closed(box);
    box->close();
    QTRY_VERIFY(!closed);
    ApplicationError::SetHandler(nullptr);
}

// Supplies main() with one QApplication that all the tests share, and runs the slots above.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
