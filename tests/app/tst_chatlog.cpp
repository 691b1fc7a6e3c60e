/*
 * Drives the chat log through the whole main window and checks what the user would see: line text,
 * time stamp, colours, line counter, focus, panels and saved file. Lines come in two ways: tests
 * call the form's Add methods directly, or lines enter the client's queue, by hand or over the
 * loopback gateway, and a dispatch round hands each to a handler that writes it to the log. Queued
 * lines need HasData set before DispatchQueue or the end of a pause takes them up. Each test that
 * needs a window builds its own harness, whose settable clock stamps the program's own lines,
 * while DataAt fixes the arrival time of the others.
 */
#include "TChatLogView.h"
#include "TFormHarness.h"

#include "TPelboBnetClient.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

const QColor kBlack(0, 0, 0);

// The colour runs of a block: where each run starts and its colour.
// Where each colour of a line starts: the prefix, then the message.
QList<std::pair<int, QColor>> ColorRuns(const TChatLogView& log, qsizetype line) {
    // The prefix counts as black whatever the category, and a message of the same colour adds no
    // second run. With the 12 characters of "[09:08:07]  ", a red line gives {0, black}, {12,
    // red}, a black one just {0, black}; without a prefix the message's run starts at 0.
    QList<std::pair<int, QColor>> runs;
    const int prefix = log.Store().PrefixLength(line);
    if (prefix > 0)
        runs.append({0, TChatLogView::Color(TLineColor::Black)});
    const QColor color = TChatLogView::Color(log.Store().LineColor(line));
    if (runs.isEmpty() || runs.back().second != color)
        runs.append({prefix, color});
    return runs;
}

// Gives a line a fixed arrival time, so that its expected stamp does not depend on the harness's
// clock.
std::unique_ptr<TData> DataAt(int hours, int minutes, int seconds) {
    auto data = std::make_unique<TData>();
    data->ArrivalTime =
        TData::FromMSecsOfDay(QTime(hours, minutes, seconds).msecsSinceStartOfDay());
    return data;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison can
// tell it from an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly alone truncates, so the file holds exactly these bytes. It is closed on
// return, before the test goes on to save over it or read it.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The client's talk and info lines go into the log as they arrive, so that
// these tests see the log and the dispatch, not the wording of the handlers.
void WriteRawLines(TFormMain& form) {
    // The data a handler gets is the queued line without its leading number: "1005 TALK anna ..."
    // arrives as "TALK anna ...". The category is fixed to TALK, so info lines come out black here
    // as well. The line's data is moved on, as its arrival time makes the stamp.
    const auto raw = [&form](TPelboBnetClient*, std::string_view data,
                             std::unique_ptr<TData> lineData) {
        form.AddChatLine(TextCodec::FromBytes(data), QStringLiteral("TALK"), std::move(lineData));
    };
    // Replaces the handlers the client had until now, so a test that needs the real wording must
    // not call this.
    form.Client->OnDataTalk = raw;
    form.Client->OnDataInfo = raw;
}

// The wording once the log has been written to or cleared. A fresh window says "0 Zeilen" instead,
// which counterAndClear checks literally.
QString Counter(int lines) {
    return QStringLiteral("Es sind %1 Zeile(n) im Chatpuffer.").arg(lines);
}

} // namespace

// Qt Test runs the private slots in this order. A slot named like a test plus "_data" is no test
// itself: it fills the table, and the test then runs once per row, fetching the columns by name
// with QFETCH.
class TestChatLog : public QObject {
    Q_OBJECT
private slots:
    void prefixAndColors_data();
    void prefixAndColors();
    void bytesRouteWritesTheSame_data();
    void bytesRouteWritesTheSame();
    void stampInTheLocalesFormat_data();
    void stampInTheLocalesFormat();
    void emptyMessages();
    void counterAndClear();
    void focusComesBack_data();
    void focusComesBack();
    void lineBreaksInsideAMessage();
    void roundIsOneEdit();
    void fullLogSaysSoOnce();
    void pauseHoldsServerLines_data();
    void pauseHoldsServerLines();
    void pauseEndsWhileOffline();
    void stampSettingWithinARound_data();
    void stampSettingWithinARound();
    void saveWritesTheLines_data();
    void saveWritesTheLines();
    void saveCancelled();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void fileErrorTexts_data();
    void fileErrorTexts();
};

// Keywords are matched with their case: "whisper" and "Info" get the black of an unknown category,
// and so does an empty one. Each category is tested with and without a stamp, 24 rows in all,
// which bytesRouteWritesTheSame uses too.
void TestChatLog::prefixAndColors_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QColor>("color");
    const std::pair<const char*, QColor> table[] = {
        {"PELBO", QColor(128, 128, 0)},
        {"WHISPER", QColor(0, 128, 0)},
        {"CHANNEL", QColor(128, 128, 128)},
        {"JOIN", QColor(128, 128, 128)},
        {"LEAVE", QColor(128, 128, 128)},
        {"EMOTE", QColor(128, 128, 128)},
        {"ERROR", QColor(255, 0, 0)},
        {"INFO", QColor(0, 0, 128)},
        {"TALK", kBlack},
        {"whisper", kBlack},
        {"Info", kBlack},
        {"", kBlack},
    };
    for (const auto& [category, color] : table) {
        QTest::addRow("%s stamped", category) << category << true << color;
        QTest::addRow("%s unstamped", category) << category << false << color;
    }
}

void TestChatLog::prefixAndColors() {
    QFETCH(QString, category);
    QFETCH(bool, stamped);
    QFETCH(QColor, color);
    TFormHarness f;
    f.Form->CheckTime->setChecked(stamped);
    f.Form->AddChatLine(QStringLiteral("hello"), category, DataAt(9, 8, 7));
    // A second line in plain black, to show that the first line's colour does not run on into it.
    f.Form->AddChatLine(QStringLiteral("next"), QStringLiteral("TALK"), DataAt(9, 8, 8));
    const TChatLogView& log = *f.Form->RichEditChat;
    const QString prefix = stamped ? QStringLiteral("[09:08:07]  ") : QString();
    QCOMPARE(log.LineText(0), prefix + QStringLiteral("hello"));
    QList<std::pair<int, QColor>> runs;
    if (stamped)
        runs.append({0, kBlack});
    // The message has a run of its own unless it is black behind a black prefix. Without a stamp
    // the run is needed even for black, since a line has at least one run, starting at 0.
    if (!stamped || color != kBlack)
        runs.append({int(prefix.size()), color});
    QCOMPARE(ColorRuns(log, 0), runs);
    // The next line starts black again.
    QCOMPARE(ColorRuns(log, 1), (QList<std::pair<int, QColor>>{{0, kBlack}}));
}

void TestChatLog::bytesRouteWritesTheSame_data() {
    prefixAndColors_data();
}

// The server's lines are written from their bytes: the same text, prefix,
// colour, counter and saved bytes as the same line given as text.
void TestChatLog::bytesRouteWritesTheSame() {
    QFETCH(QString, category);
    QFETCH(bool, stamped);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x81ce"
    // would be read as one number. The bytes cover the range from 0x80 to 0x9F, control characters
    // and all three kinds of line break.
    QByteArray message("<al\x81"
                       "ce> \x80\x9F\xA0\xE4 \x01\x7F a\rb\nc\r\n");
    // Added on its own, because the constructor from a C string stops at the first zero byte. The
    // text after it shows whether either route cuts the line there.
    message += '\0';
    message += "end";
    const std::string bytes = message.toStdString();
    const std::string keyword = category.toStdString();
    TFormHarness byText;
    TFormHarness byBytes;
    for (TFormHarness* f : {&byText, &byBytes})
        f->Form->CheckTime->setChecked(stamped);
    // The integer division gives the seconds 3, 4 and 4, so the stamp changes between the first
    // two lines and repeats between the last two.
    for (int second = 7; second < 10; ++second) {
        byText.Form->AddChatLine(TextCodec::FromBytes(bytes), category, DataAt(9, 8, second / 2));
        // The argument types choose the overload under test: string views take the bytes route,
        // QStrings the text route above.
        byBytes.Form->AddChatLine(std::string_view(bytes), std::string_view(keyword),
                                  DataAt(9, 8, second / 2));
    }
    const TChatLogView& text = *byText.Form->RichEditChat;
    const TChatLogView& raw = *byBytes.Form->RichEditChat;
    QCOMPARE(raw.LineCount(), 3);
    QCOMPARE(byBytes.Form->LabelPause->text(), Counter(3));
    for (qsizetype line = 0; line < raw.LineCount(); ++line) {
        QCOMPARE(raw.LineText(line), text.LineText(line));
        QCOMPARE(raw.Store().PrefixLength(line), text.Store().PrefixLength(line));
        QCOMPARE(ColorRuns(raw, line), ColorRuns(text, line));
        // Compared as saved bytes too, since two lines can look alike on screen and still be
        // written differently to a file.
        std::string textSaved;
        std::string rawSaved;
        text.Store().AppendLineBytes(line, textSaved);
        raw.Store().AppendLineBytes(line, rawSaved);
        QCOMPARE(QByteArray::fromStdString(rawSaved), QByteArray::fromStdString(textSaved));
    }
    // Comparing the routes with each other would miss a fault they share, so the first line is
    // also checked against an expected text. CR and LF are replaced one by one: the CR LF after
    // "c" leaves two blanks. The stamp ends in 03 because 7 / 2 is 3.
    QByteArray shown = message;
    shown.replace('\r', ' ').replace('\n', ' ');
    QCOMPARE(raw.LineText(0), (stamped ? QStringLiteral("[09:08:03]  ") : QString()) +
                                  TextCodec::FromBytes(shown.toStdString()));
}

// Hours, minutes and seconds as the locale writes them, without a time zone.
void TestChatLog::stampInTheLocalesFormat_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("prefix");
    // clang-format off
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "[13:04:05]  ";
    // The C locale gives the same 24-hour form as the German one; US English has no leading zero
    // on the hour and adds the half of the day.
    QTest::newRow("C") << QLocale::c() << "[13:04:05]  ";
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "[1:04:05 PM]  ";
    // clang-format on
}

void TestChatLog::stampInTheLocalesFormat() {
    QFETCH(QLocale, locale);
    QFETCH(QString, prefix);
    // The locale goes in with the construction of the harness, because the stamps follow the
    // default locale the window starts with.
    TFormHarness f({.Locale = locale});
    f.Form->AddInfoLine(QStringLiteral("x"));
    QCOMPARE(f.LogLines(), QStringList{prefix + QLatin1Char('x')});
}

// An empty message is still an entry: it shows as the bare prefix, or as an empty line without
// stamps, and the counter includes it. The first line keeps its prefix after the box is unchecked,
// so the setting does not reach back to lines already written.
void TestChatLog::emptyMessages() {
    TFormHarness f;
    f.Form->AddChatLine(QString(), QStringLiteral("ERROR"), DataAt(1, 2, 3));
    f.Form->CheckTime->setChecked(false);
    f.Form->AddChatLine(QString(), QStringLiteral("ERROR"), DataAt(1, 2, 3));
    f.Form->AddInfoLine(QStringLiteral("x"));
    QCOMPARE(f.LogLines(), (QStringList{"[01:02:03]  ", "", "x"}));
    QCOMPARE(f.Form->LabelPause->text(), Counter(3));
}

void TestChatLog::counterAndClear() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QCOMPARE(form.LabelPause->text(), QStringLiteral("Es sind 0 Zeilen im Chatpuffer."));
    form.AddInfoLine(QStringLiteral("eins"));
    QCOMPARE(form.LabelPause->text(), Counter(1));
    form.AddLine(QStringLiteral("zwei"), QStringLiteral("INFO"));
    QCOMPARE(form.LabelPause->text(), Counter(2));
    // Clearing while offline leaves the pause bar in view and starts no pause. The counter then
    // reads "0 Zeile(n)", not the start text, and the next line is again the first.
    form.ButtonChatClearClick();
    QCOMPARE(f.LogLines(), QStringList());
    QCOMPARE(form.LabelPause->text(), Counter(0));
    QVERIFY(!form.Paused);
    QVERIFY(form.PanelChatPause->isVisible());
    form.AddInfoLine(QStringLiteral("drei"));
    QCOMPARE(f.LogLines(), QStringList{"[13:04:05]  drei"});
    QCOMPARE(form.LabelPause->text(), Counter(1));
    // The clear button of the pause bar does the same.
    QTest::mouseClick(form.ButtonChatClear, Qt::LeftButton);
    QCOMPARE(form.LabelPause->text(), Counter(0));
}

// "before" and "after" are object names of widgets, looked up with findChild, so they must match
// the form's names exactly. An empty "before" stands for no focused widget.
void TestChatLog::focusComesBack_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // clang-format off
    QTest::newRow("input line keeps it") << "MemoInput" << "MemoInput";
    QTest::newRow("an edit keeps it") << "EditChannel" << "EditChannel";
    QTest::newRow("the log keeps it") << "RichEditChat" << "RichEditChat";
    QTest::newRow("none goes to the title bar") << "" << "PanelControl";
    // clang-format on
}

void TestChatLog::focusComesBack() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    TFormHarness f;
    TFormMain& form = *f.Form;
    // Focus is only settled in an active window, so the test waits for that before it moves the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Qt gives no keyboard focus to a hidden widget. The input panel is hidden while offline, so
    // the panels are switched by hand to the state of a window in use.
    form.PanelChatInput->show();
    form.PanelChatPause->hide();
    if (before.isEmpty()) {
        // focusWidget() may already be null here, in which case there is nothing to clear; the
        // check below makes sure that the row really starts without focus.
        if (QWidget* focused = form.focusWidget())
            focused->clearFocus();
        QCOMPARE(form.focusWidget(), nullptr);
    } else {
        form.findChild<QWidget*>(before)->setFocus();
    }
    form.AddInfoLine(QStringLiteral("eine Zeile"));
    QCOMPARE(form.focusWidget(), form.findChild<QWidget*>(after));
}

// One entry stays one line: for the counter, on screen and in a save.
void TestChatLog::lineBreaksInsideAMessage() {
    TFormHarness f;
    f.Form->CheckTime->setChecked(false);
    // Each break character turns into one blank of its own: CR LF gives two, a lone CR, a lone LF
    // and the paragraph separator U+2029 one each. The tab and the control character 0x01 stay as
    // they are.
    f.Form->AddChatLine(QStringLiteral("a\r\nb\rc\nd") + QChar(0x2029) +
                            QStringLiteral("e\tf\x01g"),
                        QStringLiteral("TALK"), DataAt(0, 0, 0));
    QCOMPARE(f.Form->RichEditChat->LineCount(), 1);
    QCOMPARE(f.LogLines(), QStringList{"a  b c d e\tf\x01g"});
    QCOMPARE(f.Form->LabelPause->text(), Counter(1));
}

// A dispatch round goes into the log as one edit, in order, with the caret
// at the end so that the last line shows.
void TestChatLog::roundIsOneEdit() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    WriteRawLines(form);
    for (int i = 0; i < 200; ++i)
        form.Client->LineQueue.emplace_back(
            "1005 TALK someone 0010 \"line " + std::to_string(i) + "\"", DataAt(10, 0, i % 60));
    // The lines were put into the queue directly, past the socket, so the flag that announces them
    // has to be set by hand.
    form.Client->HasData = true;
    // Measured as a difference, so that rounds from the start of the window do not matter.
    const qsizetype roundsBefore = form.RichEditChat->RoundCount();
    form.DispatchQueue();
    QCOMPARE(form.RichEditChat->RoundCount(), roundsBefore + 1);
    QVERIFY(!form.Client->HasData);
    const QStringList lines = f.LogLines();
    QCOMPARE(lines.size(), 200);
    QCOMPARE(lines.first(), QStringLiteral("[10:00:00]  TALK someone 0010 \"line 0\""));
    QCOMPARE(lines.last(), QStringLiteral("[10:00:19]  TALK someone 0010 \"line 199\""));
    QCOMPARE(form.LabelPause->text(), Counter(200));
    // Lets posted events run first, so that the scroll bar is checked in its settled state.
    QCoreApplication::processEvents();
    QScrollBar* bar = form.RichEditChat->verticalScrollBar();
    // Without this the next check would also pass for a log too short to scroll, where value and
    // maximum are both 0.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(form.RichEditChat->ShowsEnd());
    // A notice of the program, outside a round, is written at once.
    form.AddInfoLine(QStringLiteral("sofort"));
    QCOMPARE(f.LogLines().last(), QStringLiteral("[13:04:05]  sofort"));
}

// Past its bound the log lets the oldest lines go and says so in one line,
// the first time only; the counter counts what it holds.
void TestChatLog::fullLogSaysSoOnce() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    form.CheckTime->setChecked(false);
    form.RichEditChat->SetLimits(5, 1 << 20);
    for (int i = 1; i <= 8; ++i)
        form.AddInfoLine(QString::number(i));
    const QString full =
        QStringLiteral("Der Chatpuffer ist voll: die ältesten Zeilen werden ab jetzt verworfen.");
    QCOMPARE(f.LogLines(), (QStringList{"5", "6", full, "7", "8"}));
    QCOMPARE(form.RichEditChat->Store().LineColor(2), TLineColor::Olive);
    QCOMPARE(form.LabelPause->text(), Counter(5));
    // Twelve more lines push the notice out as well. A repeated notice would show up among the
    // last five.
    for (int i = 9; i <= 20; ++i)
        form.AddInfoLine(QString::number(i));
    QCOMPARE(f.LogLines(), (QStringList{"16", "17", "18", "19", "20"}));
}

void TestChatLog::pauseHoldsServerLines_data() {
    QTest::addColumn<bool>("stampedAtResume");
    QTest::newRow("stamps on") << true;
    QTest::newRow("stamps turned off during the pause") << false;
}

// Server lines wait in the client's queue while paused, and come out in
// order with the time they arrived; the program's own lines show at once.
void TestChatLog::pauseHoldsServerLines() {
    QFETCH(bool, stampedAtResume);
    TFormHarness f;
    TFormMain& form = *f.Form;
    TGatewayFixture& gateway = f.Gateway;
    // The pause needs a live connection here: only then do the input panel and the "online"
    // caption come back when it ends.
    QVERIFY(f.LogIn({.Answer = kChannelAnswer}));
    WriteRawLines(form);
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("online"));
    QTest::mouseClick(form.ButtonChatPause, Qt::LeftButton);
    QVERIFY(form.Paused);
    QCOMPARE(form.ButtonChatPause->text(), QStringLiteral("4"));
    QVERIFY(form.PanelChatInput->isHidden());
    QVERIFY(form.PanelChatPause->isVisible());
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("Pause"));
    QCOMPARE(form.PanelStatus->FontColor(), QColor(255, 255, 0));
    // The login may have written lines of its own, so the later checks count from here.
    const QStringList before = f.LogLines();

    // The clock moves on between the steps, so that a held line shows whether its stamp is the
    // time of arrival or the time of the resume, which is 14:00:03.
    f.ClockMSecs = QTime(14, 0, 1).msecsSinceStartOfDay();
    gateway.SendSegment("1005 TALK anna 0010 \"erste\"\r\n");
    f.ClockMSecs = QTime(14, 0, 2).msecsSinceStartOfDay();
    // Two lines in one segment arrive together and share the stamp 14:00:02, yet they queue as two
    // entries.
    gateway.SendSegment("1005 TALK bert 0010 \"zweite\"\r\n1018 INFO \"dritte\"\r\n");
    // Runs the event loop until all three lines are queued. Only then does an unchanged log prove
    // that the pause holds them back.
    QTRY_COMPARE(form.Client->LineQueue.size(), std::size_t(3));
    QCOMPARE(f.LogLines(), before);
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("Pause"));

    f.ClockMSecs = QTime(14, 0, 3).msecsSinceStartOfDay();
    form.AddInfoLine(QStringLiteral("Hinweis"));
    QCOMPARE(f.LogLines().last(), QStringLiteral("[14:00:03]  Hinweis"));

    // Changed before the resume, because the prefix is made when a line is written, not when it
    // arrives: with the box off, the held lines come out without stamps although their times were
    // kept.
    form.CheckTime->setChecked(stampedAtResume);
    QTest::mouseClick(form.ButtonChatPause, Qt::LeftButton);
    QVERIFY(!form.Paused);
    QCOMPARE(form.ButtonChatPause->text(), QStringLiteral(";"));
    QVERIFY(form.PanelChatInput->isVisible());
    QVERIFY(form.PanelChatPause->isHidden());
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("online"));
    QCOMPARE(form.PanelStatus->FontColor(), QColor(0, 255, 0));
    QVERIFY(form.Client->LineQueue.empty());
    // Skips the lines from before the pause and one more, the "Hinweis". That notice was written
    // during the pause and so stands above the held lines, although they arrived earlier.
    const QStringList held = f.LogLines().mid(before.size() + 1);
    if (stampedAtResume)
        QCOMPARE(held, (QStringList{"[14:00:01]  TALK anna 0010 \"erste\"",
                                    "[14:00:02]  TALK bert 0010 \"zweite\"",
                                    "[14:00:02]  INFO \"dritte\""}));
    else
        QCOMPARE(held, (QStringList{"TALK anna 0010 \"erste\"", "TALK bert 0010 \"zweite\"",
                                    "INFO \"dritte\""}));
}

// Lines held by the pause outlive their connection: ending the pause
// offline writes them all the same, with their arrival stamps.
void TestChatLog::pauseEndsWhileOffline() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    form.CheckTime->setChecked(true);
    form.ButtonChatPauseClick();
    // The window never logged in, so the line is queued by hand. The form's own info handler stays
    // in place here, which is why the log shows just the text "wartet", without keyword and
    // quotes.
    form.Client->LineQueue.emplace_back("1018 INFO \"wartet\"", DataAt(1, 1, 1));
    form.Client->HasData = true;
    // The second click ends the pause and writes the queue before it returns; no event loop runs
    // between it and the checks. The panels and the caption go to the offline state, not to the
    // one a connected window returns to.
    form.ButtonChatPauseClick();
    QVERIFY(!form.Paused);
    QCOMPARE(form.ButtonChatPause->text(), QStringLiteral(";"));
    QVERIFY(form.PanelChatInput->isHidden());
    QVERIFY(form.PanelChatPause->isVisible());
    QCOMPARE(form.PanelStatus->Caption(), QStringLiteral("offline"));
    QCOMPARE(form.PanelStatus->FontColor(), QColor(255, 0, 0));
    QVERIFY(form.Client->LineQueue.empty());
    QVERIFY(!form.Client->HasData);
    QCOMPARE(f.LogLines(), QStringList{"[01:01:01]  wartet"});
}

// The time-stamp setting counts for each line of a round: a change while
// the round runs (a handler that runs an event loop, here the handler
// itself) counts from the next line on, and a change made while the box
// sent no signals counts from the next round.
void TestChatLog::stampSettingWithinARound_data() {
    // "change" names the way the box is switched: "handler" from inside the running round,
    // "blocked" before the round with the box's signals held back.
    QTest::addColumn<bool>("stampedBefore");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("lines");
    // clang-format off
    QTest::newRow("turned off at the second line") << true << "handler" << QStringList{"[01:01:01]  INFO \"eins\"", "INFO \"zwei\"", "INFO \"drei\""};
    QTest::newRow("turned on at the second line") << false << "handler" << QStringList{"INFO \"eins\"", "[01:01:02]  INFO \"zwei\"", "[01:01:03]  INFO \"drei\""};
    QTest::newRow("turned off without signals before the round") << true << "blocked" << QStringList{"INFO \"eins\"", "INFO \"zwei\"", "INFO \"drei\""};
    // clang-format on
}

void TestChatLog::stampSettingWithinARound() {
    QFETCH(bool, stampedBefore);
    QFETCH(QString, change);
    QFETCH(QStringList, lines);
    TFormHarness f;
    TFormMain& form = *f.Form;
    form.CheckTime->setChecked(stampedBefore);
    // A round before, so that the round below is not the first.
    form.Client->LineQueue.emplace_back("1018 INFO \"vorher\"", DataAt(1, 1, 0));
    form.Client->HasData = true;
    // Installed before the first dispatch, so "vorher" is written raw too. Its line is left out of
    // the comparison through the count taken after the round.
    WriteRawLines(form);
    form.DispatchQueue();
    const qsizetype before = f.LogLines().size();
    if (change == "blocked") {
        // With its signals blocked the box changes without telling anyone, so the new setting
        // counts only if the round looks at the box itself. The blocker ends with this scope,
        // before the round starts.
        const QSignalBlocker blocker(form.CheckTime);
        form.CheckTime->setChecked(!stampedBefore);
    }
    // A copy is kept because the handler is replaced next and the replacement passes each line on
    // to it; calling through the client again would recurse without end.
    const auto raw = form.Client->OnDataInfo;
    form.Client->OnDataInfo = [&](TPelboBnetClient* client, std::string_view data,
                                  std::unique_ptr<TData> lineData) {
        // The box is switched before the line is passed on, so "zwei" itself already follows the
        // new setting: starting with stamps, only "eins" gets one.
        if (change == "handler" && data.find("zwei") != std::string_view::npos)
            form.CheckTime->setChecked(!stampedBefore);
        raw(client, data, std::move(lineData));
    };
    int second = 1;
    for (const char* text : {"eins", "zwei", "drei"})
        form.Client->LineQueue.emplace_back("1018 INFO \"" + std::string(text) + "\"",
                                            DataAt(1, 1, second++));
    form.Client->HasData = true;
    form.DispatchQueue();
    QCOMPARE(f.LogLines().mid(before), lines);
}

void TestChatLog::saveWritesTheLines_data() {
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("saved");
    // clang-format off
    QTest::newRow("empty log") << QList<QByteArray>{} << QByteArray();
    // Every line ends in CR LF, the last included, and an empty message leaves a bare CR LF: three
    // entries always make three line ends.
    QTest::newRow("three lines") << QList<QByteArray>{"eins", "", "drei"} << QByteArray("eins\r\n\r\ndrei\r\n");
    // clang-format on
    QByteArray every;
    // 254 byte values, zero among them, in a single line. The saved bytes must equal the given
    // ones, so decoding for the log and encoding for the file must undo each other for each of
    // them.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            every += char(b);
    // clang-format off
    QTest::newRow("every byte but CR and LF") << QList<QByteArray>{every} << every + "\r\n";
    QTest::newRow("CR and LF become blanks") << QList<QByteArray>{"a\r\nb", "c\nd"} << QByteArray("a  b\r\nc d\r\n");
    // clang-format on
    // The log wraps such a run at hidden break points; the save has none.
    const QByteArray run(100000, 'x');
    QTest::newRow("a long run without a blank") << QList<QByteArray>{run, "z"} << run + "\r\nz\r\n";
}

void TestChatLog::saveWritesTheLines() {
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, saved);
    TFormHarness f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.txt"));
    // The old content is longer than several of the saved texts, so any of it left behind would
    // show in the comparison.
    QVERIFY(WriteAll(path, "an old and much longer file that the save replaces"));
    // Without stamps the file holds just the messages, which is what the rows expect.
    f.Form->CheckTime->setChecked(false);
    for (const QByteArray& message : messages)
        f.Form->AddChatLine(TextCodec::FromBytes(message.toStdString()), QStringLiteral("TALK"),
                            DataAt(0, 0, 0));
    const QStringList lines = f.LogLines();
    int asked = 0;
    // Stands in for the file dialog and counts the calls: one click on the button must ask exactly
    // once.
    f.Form->AskSaveFileName = [&] {
        ++asked;
        return path;
    };
    QTest::mouseClick(f.Form->ButtonChatSave, Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(f.Errors, QStringList());
    QCOMPARE(ReadAll(path), saved);
    QCOMPARE(f.LogLines(), lines);
    // The target is the only file listed in the folder afterwards, and the save has left the log
    // itself as it was.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"chat.txt"});
}

void TestChatLog::saveCancelled() {
    TFormHarness f;
    QTemporaryDir dir;
    f.Form->AddInfoLine(QStringLiteral("bleibt"));
    // An empty name means that the dialog was cancelled: no error is reported and the log keeps
    // its lines.
    f.Form->AskSaveFileName = [] { return QString(); };
    f.Form->ButtonChatSaveClick();
    QCOMPARE(f.Errors, QStringList());
    QCOMPARE(f.LogLines(), QStringList{"[13:04:05]  bleibt"});
}

// "target" is relative to the temporary folder, in which the test first creates the file "old.txt"
// and the folder "folder". "old.txt/chat.txt" therefore uses a file as if it were a folder.
void TestChatLog::failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("folder missing") << "missing/chat.txt" << false << "Ungültiger Dateiname";
    QTest::newRow("a file in the path") << "old.txt/chat.txt" << false << "Ungültiger Dateiname";
    // (A writable file in a read-only folder is written in place: tst_chatsave.)
    QTest::newRow("read-only file in a read-only folder") << "old.txt" << true << "Dateizugriff verweigert";
    QTest::newRow("a folder in place of the file") << "folder" << false << "Dateizugriff verweigert";
#ifdef Q_OS_WIN
    QTest::newRow("a character no file name may hold") << "a<b.txt" << false << "Ungültiger Dateiname";
#endif
    // clang-format on
}

void TestChatLog::failedSaveKeepsTheOldFile() {
    QFETCH(QString, target);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, error);
#ifdef Q_OS_UNIX
    // Root may write despite the permission bits, so the save would succeed and the row would fail
    // for no fault of the program.
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("file permissions do not bind root");
#endif
    TFormHarness f;
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    QVERIFY(WriteAll(old, "the good old file\r\n"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Read and execute rights still allow the folder to be listed and its files opened, but
    // nothing can be created or renamed in it. With the file read-only too, the save can neither
    // write in place nor put a new file there.
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(old, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    f.Form->AddInfoLine(QStringLiteral("neu"));
    f.Form->AskSaveFileName = [&] { return dir.filePath(target); };
    f.Form->ButtonChatSaveClick();
    // Restored before the checks, because a failing QCOMPARE leaves the function at once and the
    // temporary folder could then not be emptied and removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.Errors, QStringList{error});
    QCOMPARE(ReadAll(old), QByteArray("the good old file\r\n"));
    // Both entries and no third: a failed save leaves no partial or temporary file in view.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"folder", "old.txt"}));
    QCOMPARE(f.LogLines(), QStringList{"[13:04:05]  neu"});
}

// The table differs by platform because the error numbers do: Windows system codes there, errno
// values elsewhere. A number without a text of its own falls back to "E/A-Fehler" and the number,
// as the last row of each branch shows.
void TestChatLog::fileErrorTexts_data() {
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("text");
#ifdef Q_OS_WIN
    // Windows' own numbers, which the texts are named after.
    // clang-format off
    QTest::newRow("file not found") << int(ERROR_FILE_NOT_FOUND) << "Datei nicht gefunden";
    QTest::newRow("path not found") << int(ERROR_PATH_NOT_FOUND) << "Ungültiger Dateiname";
    QTest::newRow("invalid name") << int(ERROR_INVALID_NAME) << "Ungültiger Dateiname";
    QTest::newRow("too many open files") << int(ERROR_TOO_MANY_OPEN_FILES) << "Zu viele geöffnete Dateien";
    QTest::newRow("access denied") << int(ERROR_ACCESS_DENIED) << "Dateizugriff verweigert";
    QTest::newRow("disk full") << int(ERROR_DISK_FULL) << "Zu wenig Speicherplatz";
    QTest::newRow("handle disk full") << int(ERROR_HANDLE_DISK_FULL) << "Zu wenig Speicherplatz";
    QTest::newRow("sharing violation") << int(ERROR_SHARING_VIOLATION) << "E/A-Fehler 32";
    // clang-format on
#else
    QTest::newRow("ENOENT") << ENOENT << "Ungültiger Dateiname";
    QTest::newRow("EMFILE") << EMFILE << "Zu viele geöffnete Dateien";
    QTest::newRow("ENFILE") << ENFILE << "Zu viele geöffnete Dateien";
    QTest::newRow("EACCES") << EACCES << "Dateizugriff verweigert";
    QTest::newRow("EPERM") << EPERM << "Dateizugriff verweigert";
    QTest::newRow("EROFS") << EROFS << "Dateizugriff verweigert";
    QTest::newRow("ENOSPC") << ENOSPC << "Zu wenig Speicherplatz";
#ifdef EDQUOT
    // Guarded because not every system defines this number; an exceeded quota reads like a full
    // disk.
    QTest::newRow("EDQUOT") << EDQUOT << "Zu wenig Speicherplatz";
#endif
    QTest::newRow("EIO") << EIO << QStringLiteral("E/A-Fehler %1").arg(EIO);
#endif
}

void TestChatLog::fileErrorTexts() {
    QFETCH(int, errorNumber);
    QFETCH(QString, text);
    // Called on the class, so this test needs no window.
    QCOMPARE(TFormMain::FileErrorText(errorNumber), text);
}

QTEST_MAIN(TestChatLog)
#include "tst_chatlog.moc"
