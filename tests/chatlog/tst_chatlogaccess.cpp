#include "TChatLog.h"
#include "TFormHarness.h"
#include "TTestFont.h"
#include "TViewedLog.h"
#include "TestStamps.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// What a screen reader is told: the events of one object, in order.
struct TEventRecord {
    QAccessible::Event Type = QAccessible::InvalidEvent;
    int Position = -1; // insert and remove: where; selection: its start
    int Length = -1;   // selection: its end
    QString Text;      // inserted text
};

QObject* gWatched = nullptr;
std::vector<TEventRecord> gEvents;

void RecordEvent(QAccessibleEvent* event) {
    if (!gWatched || event->object() != gWatched)
        return;
    TEventRecord record;
    record.Type = event->type();
    if (event->type() == QAccessible::TextInserted) {
        auto insert = static_cast<QAccessibleTextInsertEvent*>(event);
        record.Position = insert->changePosition();
        record.Text = insert->textInserted();
    } else if (event->type() == QAccessible::TextRemoved) {
        auto remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        record.Position = remove->changePosition();
        record.Length = int(remove->textRemoved().size());
    } else if (event->type() == QAccessible::TextSelectionChanged) {
        auto selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        record.Position = selection->selectionStart();
        record.Length = selection->selectionEnd();
    }
    gEvents.push_back(record);
}

// Turns accessibility on as an assistive technology would, and records the
// events of one object from now on.
void Listen(QObject* object) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(RecordEvent);
    gWatched = object;
    gEvents.clear();
}

void StopListening() {
    QAccessible::installUpdateHandler(nullptr);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    gWatched = nullptr;
    gEvents.clear();
}

int CountOf(QAccessible::Event type) {
    return int(std::count_if(gEvents.begin(), gEvents.end(),
                             [type](const TEventRecord& e) { return e.Type == type; }));
}

std::unique_ptr<TViewedLog> ShownLog(const QStringList& lines, const QString& prefix = {}) {
    auto log = std::make_unique<TViewedLog>();
    log->SetStampText(TestStampText);
    log->setFont(TestFont(11, false));
    log->resize(300, 200);
    log->show();
    for (const QString& line : lines)
        log->AppendLine(TestStamp(prefix), line, TLineColor::Green);
    log->EndRound();
    return log;
}

QAccessibleTextInterface* TextOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->textInterface() : nullptr;
}

const QStringList kTwoLines = {QStringLiteral("Hallo Welt. Wie geht's?"),
                               QStringLiteral("zweite Zeile")};

} // namespace

class TestChatLogAccess : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { StopListening(); }

    // The log reads as a read-only multi-line text named in German.
    void interfaceOfTheLog() {
        auto log = ShownLog(kTwoLines);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(log.get());
        QVERIFY(iface);
        QVERIFY(iface->isValid());
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Chatverlauf"));
        const QAccessible::State state = iface->state();
        QVERIFY(state.readOnly);
        QVERIFY(state.multiLine);
        QVERIFY(state.focusable);
        QVERIFY(iface->textInterface());
        QCOMPARE(iface->object(), log.get());
    }

    // The whole text is the lines joined as a copy of the whole log gives
    // them; the caret sits at its end.
    void textIsWhatACopyGives() {
        auto log = ShownLog({QStringLiteral("eins"), QString(), QStringLiteral("drei \u00e4")},
                            QStringLiteral("[12:00:00]  "));
        QAccessibleTextInterface* text = TextOf(log.get());
        QVERIFY(text);
        log->SelectAll();
        const QString copy = log->SelectedText();
        QCOMPARE(text->characterCount(), int(copy.size()));
        QCOMPARE(text->text(0, text->characterCount()), copy);
        QCOMPARE(text->cursorPosition(), text->characterCount());
        // Pieces across line breaks, and ranges outside the text.
        QCOMPARE(text->text(12, 18), copy.mid(12, 6));
        QCOMPARE(text->text(15, 30), copy.mid(15, 15));
        QCOMPARE(text->text(-5, 3), copy.left(3));
        QCOMPARE(text->text(5, 5), QString());
        QCOMPARE(text->text(copy.size() - 2, copy.size() + 9), copy.right(2));
    }

    // An empty log is an empty text.
    void emptyLog() {
        auto log = ShownLog({});
        QAccessibleTextInterface* text = TextOf(log.get());
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 0);
        QCOMPARE(text->text(0, 10), QString());
        QCOMPARE(text->cursorPosition(), 0);
        QCOMPARE(text->selectionCount(), 0);
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString());
        QCOMPARE(start, 0);
        QCOMPARE(end, 0);
    }

    // Pieces of the text around an offset: "Hallo Welt. Wie geht's?\nzweite Zeile".
    void boundaries_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("atStart");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const int c = QAccessible::CharBoundary;
        const int w = QAccessible::WordBoundary;
        const int s = QAccessible::SentenceBoundary;
        const int l = QAccessible::LineBoundary;
        const int p = QAccessible::ParagraphBoundary;
        const QString first = QStringLiteral("Hallo Welt. Wie geht's?\n");
        const QString second = QStringLiteral("zweite Zeile");
        // clang-format off
        QTest::newRow("char at start") << c << 0 << "H" << 0 << "" << "a";
        QTest::newRow("char on the break") << c << 23 << "\n" << 23 << "?" << "z";
        QTest::newRow("char at the end") << c << 36 << "" << 36 << "e" << "";
        QTest::newRow("word inside") << w << 7 << "Welt" << 6 << " " << ". ";
        QTest::newRow("word on a blank") << w << 5 << " " << 5 << "Hallo" << "Welt";
        QTest::newRow("word with apostrophe") << w << 18 << "geht's" << 16 << " " << "?\n";
        QTest::newRow("word across the break") << w << 24 << "zweite" << 24 << "?\n" << " ";
        QTest::newRow("word at the end") << w << 36 << "" << 36 << "Zeile" << "";
        QTest::newRow("sentence") << s << 13 << "Wie geht's?\n" << 12 << "Hallo Welt. " << second;
        QTest::newRow("line, first") << l << 3 << first << 0 << "" << second;
        QTest::newRow("line, on the break") << l << 23 << first << 0 << "" << second;
        QTest::newRow("line, last") << l << 30 << second << 24 << first << "";
        QTest::newRow("line at the caret") << l << 36 << second << 24 << first << "";
        QTest::newRow("paragraph") << p << 24 << second << 24 << first << "";
        // clang-format on
    }
    void boundaries() {
        QFETCH(int, type);
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(int, atStart);
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto log = ShownLog(kTwoLines);
        QAccessibleTextInterface* text = TextOf(log.get());
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 36);
        const auto boundary = QAccessible::TextBoundaryType(type);
        int start = -9;
        int end = -9;
        QCOMPARE(text->textAtOffset(offset, boundary, &start, &end), at);
        QCOMPARE(start, atStart);
        QCOMPARE(end, atStart + at.size());
        QCOMPARE(text->textBeforeOffset(offset, boundary, &start, &end), before);
        QCOMPARE(text->text(start, end), before);
        QCOMPARE(text->textAfterOffset(offset, boundary, &start, &end), after);
        QCOMPARE(text->text(start, end), after);
    }

    // Offsets outside the text are refused as Qt's text interfaces refuse them.
    void offsetsOutside() {
        auto log = ShownLog(kTwoLines);
        QAccessibleTextInterface* text = TextOf(log.get());
        int start = 0;
        int end = 0;
        for (int offset : {-1, 37, 1000}) {
            QCOMPARE(text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end),
                     QString());
            QCOMPARE(start, -1);
            QCOMPARE(end, -1);
        }
        QCOMPARE(text->textAtOffset(-2, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("zweite Zeile"));
    }

    // The selection reads and writes through the interface, as the view has it.
    void selection() {
        auto log = ShownLog(kTwoLines);
        QAccessibleTextInterface* text = TextOf(log.get());
        int start = -1;
        int end = -1;
        QCOMPARE(text->selectionCount(), 0);
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 0);

        log->SelectAll();
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 36);

        text->setSelection(0, 30, 6);
        QVERIFY(log->HasSelection());
        QCOMPARE(log->SelectedText(), QStringLiteral("Welt. Wie geht's?\nzweite"));
        text->selection(0, &start, &end);
        QCOMPARE(start, 6);
        QCOMPARE(end, 30);

        text->removeSelection(0);
        QVERIFY(!log->HasSelection());
        QCOMPARE(text->selectionCount(), 0);

        text->addSelection(24, 30);
        QCOMPARE(log->SelectedText(), QStringLiteral("zweite"));
        // Only one selection: another index does nothing.
        text->setSelection(1, 0, 5);
        QCOMPARE(log->SelectedText(), QStringLiteral("zweite"));
        text->setSelection(0, 3, 3);
        QVERIFY(!log->HasSelection());
    }

    // A character on screen has its box there, and the box leads back to it;
    // a line out of view has none.
    void geometry() {
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("Zeile %1").arg(i, 2, 10, QLatin1Char('0'));
        auto log = ShownLog(lines);
        QAccessibleTextInterface* text = TextOf(log.get());
        const QRect viewport(log->viewport()->mapToGlobal(QPoint(0, 0)), log->viewport()->size());
        const int lastLine = 99 * 9; // every line is 8 characters and a break
        for (int offset : {lastLine, lastLine + 6}) {
            const QRect box = text->characterRect(offset);
            QVERIFY2(viewport.contains(box), qPrintable(QString::number(offset)));
            QCOMPARE(text->offsetAtPoint(box.center()), offset);
        }
        QVERIFY(text->characterRect(lastLine + 1).left() > text->characterRect(lastLine).left());
        QVERIFY(text->characterRect(0).isEmpty());
        QCOMPARE(text->offsetAtPoint(viewport.topLeft() - QPoint(5, 5)), -1);
        // Asking for the first line shows it.
        text->scrollToSubstring(0, 4);
        QCOMPARE(log->FirstVisibleLine(), 0);
        QVERIFY(viewport.contains(text->characterRect(0)));
    }

    // The colours as text attributes: the prefix black, the message in the
    // line's colour.
    void attributes() {
        auto log = ShownLog({QStringLiteral("hallo")}, QStringLiteral("[1]  "));
        QAccessibleTextInterface* text = TextOf(log.get());
        int start = 0;
        int end = 0;
        QCOMPARE(text->attributes(1, &start, &end), QStringLiteral("color:rgb(0,0,0);"));
        QCOMPARE(start, 0);
        QCOMPARE(end, 5);
        QCOMPARE(text->attributes(7, &start, &end), QStringLiteral("color:rgb(0,128,0);"));
        QCOMPARE(start, 5);
        QCOMPARE(end, 10);
    }

    // One round of writes is one insert, however many lines it holds; a
    // round without lines is none.
    void insertsPerRound() {
        auto log = ShownLog({QStringLiteral("alt")});
        QVERIFY(TextOf(log.get()));
        Listen(log.get());
        for (int i = 0; i < 3; ++i)
            log->AppendLine(TestStamp(u""), QStringLiteral("neu %1").arg(i), TLineColor::Black);
        QCOMPARE(CountOf(QAccessible::TextInserted), 0);
        log->EndRound();
        QCOMPARE(CountOf(QAccessible::TextInserted), 1);
        QCOMPARE(gEvents.front().Position, 3);
        QCOMPARE(gEvents.front().Text, QStringLiteral("\nneu 0\nneu 1\nneu 2"));
        log->EndRound();
        QCOMPARE(CountOf(QAccessible::TextInserted), 1);
        QCOMPARE(TextOf(log.get())->text(0, 100), QStringLiteral("alt\nneu 0\nneu 1\nneu 2"));
    }

    // Clearing removes the whole text, lines written while nobody listened
    // included; the next line is inserted at 0.
    void clearRemovesTheText() {
        auto log = ShownLog(kTwoLines);
        QAccessibleTextInterface* text = TextOf(log.get());
        QVERIFY(text);
        log->AppendLine(TestStamp(u""), u"drei", TLineColor::Black);
        log->EndRound();
        Listen(log.get());
        log->Clear();
        QCOMPARE(CountOf(QAccessible::TextRemoved), 1);
        QCOMPARE(gEvents.back().Position, 0);
        QCOMPARE(gEvents.back().Length, 41);
        QCOMPARE(text->characterCount(), 0);
        gEvents.clear();
        log->AppendLine(TestStamp(u""), u"neu", TLineColor::Black);
        log->EndRound();
        QCOMPARE(CountOf(QAccessible::TextInserted), 1);
        QCOMPARE(gEvents.back().Position, 0);
        QCOMPARE(gEvents.back().Text, QStringLiteral("neu"));
        QCOMPARE(text->text(0, 3), QStringLiteral("neu"));
    }

    // When the log lets its oldest lines go, the text loses its start: the
    // reader is told of that, then of the new lines, and offsets count from
    // the oldest line kept. The first time, the log says so in a line.
    void oldestLinesGo() {
        auto log =
            ShownLog({QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")});
        log->SetLimits(4, log->Store().ByteLimit());
        log->Log().SetStamping(false);
        const QString full = TChatLog::kFullText;
        QAccessibleTextInterface* text = TextOf(log.get());
        QCOMPARE(text->characterCount(), 14);
        Listen(log.get());
        log->AppendLine(TestStamp(u""), u"vier", TLineColor::Black);
        log->AppendLine(TestStamp(u""), u"fuenf", TLineColor::Black);
        log->EndRound();
        QCOMPARE(CountOf(QAccessible::TextRemoved), 1);
        QCOMPARE(gEvents.front().Type, QAccessible::TextRemoved);
        QCOMPARE(gEvents.front().Position, 0);
        QCOMPARE(gEvents.front().Length, 10); // "eins\nzwei\n"
        QCOMPARE(CountOf(QAccessible::TextInserted), 1);
        QCOMPARE(gEvents.back().Position, 4);
        QCOMPARE(gEvents.back().Text, QStringLiteral("\nvier\nfuenf\n") + full);
        QCOMPARE(text->text(0, text->characterCount()),
                 QStringLiteral("drei\nvier\nfuenf\n") + full);
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(6, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("vier\n"));
        QCOMPARE(start, 5);
        // Unheard, the same: the next question counts from the oldest line.
        StopListening();
        for (const char16_t* line : {u"sechs", u"sieben", u"acht"})
            log->AppendLine(TestStamp(u""), line, TLineColor::Black);
        log->EndRound();
        QCOMPARE(text->text(0, text->characterCount()),
                 full + QStringLiteral("\nsechs\nsieben\nacht"));
        log->SelectAll();
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, full.size() + 18);
        text->setSelection(0, int(full.size()) + 7, int(full.size()) + 13);
        QCOMPARE(log->SelectedText(), QStringLiteral("sieben"));
    }

    // Selection changes are told once each, with their range; a change to
    // the same range is not told again.
    void selectionEvents() {
        auto log = ShownLog(kTwoLines);
        QVERIFY(TextOf(log.get()));
        Listen(log.get());
        log->SelectAll();
        QCOMPARE(CountOf(QAccessible::TextSelectionChanged), 1);
        QCOMPARE(gEvents.back().Position, 0);
        QCOMPARE(gEvents.back().Length, 36);
        log->SelectAll();
        QCOMPARE(CountOf(QAccessible::TextSelectionChanged), 1);
        log->ClearSelection();
        QCOMPARE(CountOf(QAccessible::TextSelectionChanged), 2);
        QCOMPARE(gEvents.back().Position, -1);
        // A double click on a word selects it, and says so.
        const QRect box = TextOf(log.get())->characterRect(26);
        const QPoint point = log->viewport()->mapFromGlobal(box.center());
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(log->SelectedText(), QStringLiteral("zweite"));
        QCOMPARE(gEvents.back().Type, QAccessible::TextSelectionChanged);
        QCOMPARE(gEvents.back().Position, 24);
        QCOMPARE(gEvents.back().Length, 30);
    }

    // Lines written before the interface was first asked for are in its text.
    void linesBeforeTheFirstQuery() {
        TViewedLog log;
        log.AppendLine(TestStamp(u""), u"eins", TLineColor::Black);
        log.AppendLine(TestStamp(u""), u"zwei", TLineColor::Black);
        // Not yet shown: not yet in the text.
        QAccessibleTextInterface* text = TextOf(&log);
        QCOMPARE(text->characterCount(), 0);
        log.EndRound();
        QCOMPARE(text->text(0, 9), QStringLiteral("eins\nzwei"));
        // Rounds and a clearing while nobody listens: the next answer is current.
        log.AppendLine(TestStamp(u""), u"drei", TLineColor::Black);
        log.EndRound();
        QCOMPARE(text->characterCount(), 14);
        log.Clear();
        log.AppendLine(TestStamp(u""), u"vier", TLineColor::Black);
        log.EndRound();
        QCOMPARE(text->text(0, 100), QStringLiteral("vier"));
    }

    // The counter under the log and the status word read as their texts and
    // tell when they change.
    void counterAndStatusWord() {
        TFormHarness fixture;
        TFormMain& form = *fixture.Form;
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(form.PanelStatus);
        QVERIFY(status);
        QCOMPARE(status->role(), QAccessible::StaticText);
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("offline"));
        QAccessibleInterface* counter = QAccessible::queryAccessibleInterface(form.LabelPause);
        QVERIFY(counter);

        Listen(form.PanelStatus);
        form.ButtonChatPauseClick();
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Pause"));
        QCOMPARE(CountOf(QAccessible::NameChanged), 1);

        Listen(form.LabelPause);
        form.AddInfoLine(QStringLiteral("hallo"));
        QCOMPARE(counter->text(QAccessible::Name),
                 QStringLiteral("Es sind 1 Zeile(n) im Chatpuffer."));
        QVERIFY(CountOf(QAccessible::NameChanged) >= 1);

        // The help line reads too; the grip's symbol is no name.
        QCOMPARE(QAccessible::queryAccessibleInterface(form.PanelStatus2)->text(QAccessible::Name),
                 form.PanelStatus2->Caption());
        QCOMPARE(QAccessible::queryAccessibleInterface(form.PanelResize)->text(QAccessible::Name),
                 QString());
        // A panel holding controls is a group named by its caption.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(form.PanelChatTitle);
        QCOMPARE(title->role(), QAccessible::Grouping);
        QCOMPARE(title->text(QAccessible::Name), form.PanelChatTitle->Caption());
    }

    // Lines held back by a pause come out in one round when it ends: the
    // reader hears of them once, with all their text.
    void heldLinesAreOneInsert() {
        TFormHarness fixture;
        TFormMain& form = *fixture.Form;
        TGatewayFixture& gateway = fixture.Gateway;
        QVERIFY(fixture.LogIn({.Answer = kChannelAnswer}));
        form.ButtonChatPauseClick();
        QVERIFY(form.Paused);
        QByteArray segment;
        for (int i = 0; i < 50; ++i)
            segment += "1005 TALK anna 0010 \"Zeile " + QByteArray::number(i) + "\"\r\n";
        gateway.SendSegment(segment);
        QTRY_COMPARE(form.Client->LineQueue.size(), std::size_t(50));
        QAccessibleTextInterface* text = TextOf(form.RichEditChat);
        const int before = text->characterCount();
        Listen(form.RichEditChat);
        form.ButtonChatPauseClick();
        QVERIFY(!form.Paused);
        QCOMPARE(CountOf(QAccessible::TextInserted), 1);
        const TEventRecord& insert = gEvents.front();
        QCOMPARE(insert.Position, before);
        QCOMPARE(insert.Text.count(QLatin1Char('\n')), 50);
        QVERIFY2(insert.Text.endsWith(QLatin1String("Zeile 49")),
                 qPrintable(insert.Text.right(80)));
        QCOMPARE(text->text(before, text->characterCount()), insert.Text);
    }

    // The window's log is the one a reader finds, with what was written.
    void windowLog() {
        TFormHarness fixture;
        TFormMain& form = *fixture.Form;
        form.AddInfoLine(QStringLiteral("erste"));
        form.AddInfoLine(QStringLiteral("zweite"));
        QAccessibleTextInterface* text = TextOf(form.RichEditChat);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        QCOMPARE(all.count(QLatin1Char('\n')), 1);
        QVERIFY(all.endsWith(QLatin1String("zweite")));
        QCOMPARE(all.section(QLatin1Char('\n'), 0, 0), form.ChatLog->LineText(0));
    }
};

QTEST_MAIN(TestChatLogAccess)
#include "tst_chatlogaccess.moc"
