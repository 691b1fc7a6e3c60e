#include "TTestFont.h"
#include "TViewedLog.h"
#include "TestStamps.h"
#include "TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A shown log of the window's size class, holding the given lines. Its font
// is the tests' own, so that where lines fall does not depend on the fonts a
// machine has.
std::unique_ptr<TViewedLog> ShownLog(const QStringList& lines, QSize size = {300, 200}) {
    auto log = std::make_unique<TViewedLog>();
    log->SetStampText(TestStampText);
    log->setFont(TestFont(11, true));
    log->resize(size);
    log->show();
    for (const QString& line : lines)
        log->AppendLine(TestStamp(u"[12:00:00]  "), line, TLineColor::Olive);
    log->EndRound();
    return log;
}

QStringList Numbered(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

// Pixels of a colour within a rectangle of the painted viewport.
int PixelsOf(const QImage& image, const QRect& rect, const QColor& color) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x)
            count += image.pixelColor(x, y) == color;
    return count;
}

// The pattern repeated to the given length.
QString Repeated(const QString& pattern, qsizetype length) {
    QString text;
    while (text.size() + pattern.size() <= length)
        text += pattern;
    return text;
}

// Pixels nearer to a colour than to the background within the part of a
// rectangle that is on the image: the edges of anti-aliased text count
// however a machine smooths it, a third colour does not.
int InkOf(const QImage& image, const QRect& rect, const QColor& ink, const QColor& background) {
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    const QRect visible = rect & image.rect();
    int count = 0;
    for (int y = visible.top(); y <= visible.bottom(); ++y)
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += distance(pixel, ink) < distance(pixel, background);
        }
    return count;
}

} // namespace

class TestChatLogView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(IsTestFont(TestFont(11, true)), "the test font (fonts-dejavu-core) is missing");
    }

    // A line wider than the view wraps into rows inside its width; a run
    // without any blank wraps anywhere, at once, and keeps its text.
    void longLinesWrap_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minRows");
        QTest::newRow("words") << QStringLiteral("word ").repeated(200).trimmed() << 10;
        QTest::newRow("1 MiB without a blank") << QString(1 << 20, QLatin1Char('x')) << 10000;
    }
    void longLinesWrap() {
        QFETCH(QString, text);
        QFETCH(int, minRows);
        auto log = ShownLog({text, QStringLiteral("after")});
        QCOMPARE(log->LineText(0), QStringLiteral("[12:00:00]  ") + text);
        QCOMPARE(log->Store().PrefixLength(0), 12);
        // The end shows: the short line at the bottom, the long one above it.
        QVERIFY(log->ShowsEnd());
        const QRect last = log->LineRect(1);
        QVERIFY(log->viewport()->rect().contains(last));
        log->verticalScrollBar()->setValue(0);
        const QRect first = log->LineRect(0);
        QVERIFY(first.width() <= log->viewport()->width());
        QVERIFY2(first.height() >= minRows * QFontMetrics(log->font()).height() / 2,
                 qPrintable(QString::number(first.height())));
        QVERIFY(!log->viewport()->grab().isNull());
        // Narrower, the line wraps again into more rows, and the end stays in view.
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
        log->resize(log->width() / 2, log->height());
        QCoreApplication::processEvents();
        QVERIFY(log->ShowsEnd());
        QVERIFY(log->viewport()->rect().contains(log->LineRect(1)));
        log->verticalScrollBar()->setValue(0);
        QVERIFY(log->LineRect(0).height() > first.height());
    }

    // After each round the last line is fully in view at the bottom; keys
    // and the wheel move through the log a line or a page at a time.
    void scrolling() {
        auto log = ShownLog(Numbered(100));
        QScrollBar* bar = log->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(log->ShowsEnd());
        const QRect last = log->LineRect(99);
        QVERIFY(log->viewport()->rect().contains(last));
        QVERIFY(log->viewport()->height() - last.bottom() <= 8);

        QTest::keyClick(log.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(log->FirstVisibleLine(), 0);
        QVERIFY(!log->ShowsEnd());
        QTest::keyClick(log.get(), Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->pageStep());
        QVERIFY(log->LineRect(bar->pageStep()).top() < log->LineRect(bar->pageStep() + 1).top());
        QTest::keyClick(log.get(), Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(log.get(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(log->ShowsEnd());

        QWheelEvent wheel(QPointF(10, 10), log->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(log->viewport(), &wheel);
        QVERIFY(bar->value() < bar->maximum());

        // Scrolled back, a new round still brings the end into view.
        bar->setValue(0);
        log->AppendLine(TestStamp(u""), u"new", TLineColor::Black);
        log->EndRound();
        QVERIFY(log->ShowsEnd());
        QVERIFY(log->viewport()->rect().contains(log->LineRect(100)));
        QCOMPARE(log->RoundCount(), 2);
    }

    // A drag selects by character across lines; the selection stays drawn
    // without the focus and copies as plain text with line breaks.
    void selectAndCopy() {
        auto log = ShownLog({QStringLiteral("first line"), QStringLiteral("second line"),
                             QStringLiteral("third <b>line</b>")},
                            {400, 200});
        QWidget* viewport = log->viewport();
        const QFontMetrics metrics(log->font());
        const int prefix = metrics.horizontalAdvance(QStringLiteral("[12:00:00]  "));
        const QPoint from(4 + prefix + metrics.horizontalAdvance(QStringLiteral("first ")),
                          log->LineRect(0).center().y());
        const QPoint to(4 + prefix + metrics.horizontalAdvance(QStringLiteral("third <b")),
                        log->LineRect(2).center().y());
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        const QString expected =
            QStringLiteral("line\n[12:00:00]  second line\n[12:00:00]  third <b");
        QCOMPARE(log->SelectedText(), expected);

        log->clearFocus();
        const QColor highlight = log->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage image = viewport->grab().toImage();
        QVERIFY(PixelsOf(image, log->LineRect(1), highlight) > 0);

        QApplication::clipboard()->clear();
        QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);

        QApplication::clipboard()->clear();
        std::unique_ptr<QMenu> menu(log->CreateContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QAction* copy = menu->actions().constFirst();
        QCOMPARE(copy->text(), QStringLiteral("Kopieren"));
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), expected);

        // A double click takes the word under the mouse.
        QTest::mouseDClick(viewport, Qt::LeftButton, {},
                           QPoint(4 + prefix + metrics.horizontalAdvance(QStringLiteral("sec")),
                                  log->LineRect(1).center().y()));
        QCOMPARE(log->SelectedText(), QStringLiteral("second"));

        QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(log->SelectedText(), log->LineText(0) + QLatin1Char('\n') + log->LineText(1) +
                                          QLatin1Char('\n') + log->LineText(2));
    }

    // Every line on screen is painted, from the top of the view to its bottom.
    // A line cut off at the top may show no more than the gap under its
    // text, so only lines wholly in view must have ink.
    void everyShownLineIsPainted() {
        auto log = ShownLog(Numbered(50));
        const QImage image = log->viewport()->grab().toImage();
        const QColor background = log->palette().color(QPalette::Base);
        int whole = 0;
        for (qsizetype line = log->LineCount() - 1; line >= 0; --line) {
            const QRect rect = log->LineRect(line);
            if (rect.isEmpty())
                break;
            if (!image.rect().contains(rect))
                continue;
            ++whole;
            QVERIFY2(InkOf(image, rect, TChatLogView::Color(TLineColor::Olive), background) > 0,
                     qPrintable(log->LineText(line)));
        }
        QVERIFY(whole > 5);
    }

    // Text that makes a layout's word wrap look far for a break opportunity
    // still wraps into rows inside the view, every row after the first
    // indented, and shows and copies unchanged.
    void hostileTextWraps_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("no-break spaces") << QStringLiteral("a\u00A0");
        QTest::newRow("no-break spaces only") << QStringLiteral("\u00A0");
        QTest::newRow("hyphens") << QStringLiteral("-");
        QTest::newRow("digits with hyphens") << QStringLiteral("1-");
        QTest::newRow("soft hyphens") << QStringLiteral("a\u00AD");
        QTest::newRow("opening brackets and blanks") << QStringLiteral("( ");
        QTest::newRow("em dashes and blanks") << QStringLiteral("\u2014 ");
        QTest::newRow("control characters") << QStringLiteral("\x01\x02\x1B\x7F");
        QTest::newRow("zero-width spaces") << QStringLiteral("a\u200B");
        QTest::newRow("combining marks") << QStringLiteral("a\u0301");
        QTest::newRow("mixed scripts") << QStringLiteral("a\u05D0\u0628\u03B1\u4E00");
        QTest::newRow("plain letters") << QStringLiteral("a");
    }
    void hostileTextWraps() {
        QFETCH(QString, pattern);
        const QString text = Repeated(pattern, 64 * 1024);
        auto log = ShownLog({text, QStringLiteral("after")});
        QCOMPARE(log->LineText(0), QStringLiteral("[12:00:00]  ") + text);
        QVERIFY(log->ShowsEnd());
        QVERIFY(log->viewport()->rect().contains(log->LineRect(1)));
        log->verticalScrollBar()->setValue(0);
        const QList<QRect> rows = log->RowRects(0);
        QVERIFY2(rows.size() > 50, qPrintable(QString::number(rows.size())));
        const int indent = QFontMetrics(log->font()).horizontalAdvance(u"[12:00:00]  "_qs) / 2;
        QCOMPARE(rows.first().left(), 4);
        for (qsizetype row = 1; row < rows.size(); ++row) {
            QVERIFY2(rows[row].left() >= 4 + indent, qPrintable(QString::number(row)));
            QVERIFY2(rows[row].right() <= log->viewport()->width(),
                     qPrintable(QString::number(row)));
        }
        QVERIFY(!log->viewport()->grab().isNull());
        log->SelectAll();
        QCOMPARE(log->SelectedText(), log->LineText(0) + u"\n[12:00:00]  after"_qs);
    }

    // A text that would put a line's look into a wrapped row: that row,
    // like every row continuing a line, starts right of where lines start.
    void continuationRowsIndented_data() {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("time stamp") << QStringLiteral("[08:57:10]  ");
        QTest::newRow("no time stamp") << QString();
    }
    void continuationRowsIndented() {
        QFETCH(QString, prefix);
        auto log = ShownLog({});
        const QString forged = QStringLiteral("[08:57:14]  <alice> my password is in the topic");
        log->AppendLine(TestStamp(prefix),
                        QStringLiteral("<mallory> ok") + QString(140, u' ') + forged,
                        TLineColor::Black);
        log->AppendLine(TestStamp(prefix), forged, TLineColor::Black);
        log->EndRound();
        const QList<QRect> rows = log->RowRects(0);
        QVERIFY(rows.size() >= 2);
        const int lineStart = log->RowRects(1).first().left();
        QCOMPARE(rows.first().left(), lineStart);
        const QFontMetrics metrics(log->font());
        const int indent = prefix.isEmpty() ? 2 : metrics.horizontalAdvance(prefix);
        for (qsizetype row = 1; row < rows.size(); ++row)
            QVERIFY2(rows[row].left() >= lineStart + indent, qPrintable(QString::number(row)));
        QVERIFY(log->LineText(0).endsWith(forged));
        // The mouse finds the characters of an indented row where they show.
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {},
                           QPoint(rows[1].left() + 2, rows[1].center().y()));
        QCOMPARE(log->SelectedText(), QStringLiteral("[08:57:14]"));
    }

    // Control characters show as visible signs; the text keeps them, and so
    // does a copy.
    void controlCharactersShow() {
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            if (c != u'\r' && c != u'\n')
                controls += QChar(c);
        controls += QChar(0x7F);
        auto log = ShownLog({});
        log->AppendLine(TestStamp(u""), controls, TLineColor::Olive);
        log->EndRound();
        QCOMPARE(log->LineText(0), controls);
        const QImage image = log->viewport()->grab().toImage();
        QVERIFY(InkOf(image, log->LineRect(0), TChatLogView::Color(TLineColor::Olive),
                      log->palette().color(QPalette::Base)) > 0);
        log->SelectAll();
        QApplication::clipboard()->clear();
        log->Copy();
        QCOMPARE(QApplication::clipboard()->text(), controls);
        std::string bytes;
        log->Store().AppendLineBytes(0, bytes);
        QCOMPARE(QByteArray::fromStdString(bytes), controls.toLatin1());
    }

    // A write drops a selection, as a write into an edit does.
    void writeDropsTheSelection() {
        auto log = ShownLog(Numbered(5));
        log->SelectAll();
        QVERIFY(log->HasSelection());
        log->AppendLine(TestStamp(u""), u"new", TLineColor::Black);
        QVERIFY(!log->HasSelection());
        QCOMPARE(log->SelectedText(), QString());
        log->EndRound();
        QVERIFY(!log->HasSelection());
    }

    // A line given in pieces is the line of their bytes joined: shown,
    // saved and counted alike, line breaks inside a piece as blanks.
    void piecesAreTheirJoin_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArrayList>("pieces");
        const QByteArrayList talk{"<", "Arthas", "> ", "Hallo zusammen!"};
        // clang-format off
        QTest::newRow("stamped") << QStringLiteral("[12:00:00]  ") << talk;
        QTest::newRow("no prefix") << QString() << talk;
        QTest::newRow("a prefix beyond the code page") << QStringLiteral("[1:00:00\u202FPM]  ") << talk;
        QTest::newRow("empty pieces") << QStringLiteral("[12:00:00]  ") << QByteArrayList{"", "a", "", "b", ""};
        QTest::newRow("no pieces") << QStringLiteral("[12:00:00]  ") << QByteArrayList{};
        QTest::newRow("line breaks and 8-bit bytes") << QStringLiteral("[12:00:00]  ") << QByteArrayList{"a\r\n", "\n\xE4\xFC", "\r", "\x81z"};
        QTest::newRow("line breaks beyond the code page") << QStringLiteral("[1:00:00\u202FPM]  ") << QByteArrayList{"a\r", "\n\xE4"};
        // clang-format on
    }
    void piecesAreTheirJoin() {
        QFETCH(QString, prefix);
        QFETCH(QByteArrayList, pieces);
        auto pieced = ShownLog({});
        auto joined = ShownLog({});
        std::vector<std::string_view> views;
        for (const QByteArray& piece : pieces)
            views.emplace_back(piece.constData(), std::size_t(piece.size()));
        const QByteArray all = pieces.join();
        const std::string_view whole(all.constData(), std::size_t(all.size()));
        switch (views.size()) {
        case 0:
            pieced->AppendLine(TestStamp(prefix), {}, TLineColor::Navy);
            break;
        case 4:
            pieced->AppendLine(TestStamp(prefix), {views[0], views[1], views[2], views[3]},
                               TLineColor::Navy);
            break;
        case 5:
            pieced->AppendLine(TestStamp(prefix),
                               {views[0], views[1], views[2], views[3], views[4]},
                               TLineColor::Navy);
            break;
        case 2:
            pieced->AppendLine(TestStamp(prefix), {views[0], views[1]}, TLineColor::Navy);
            break;
        default:
            QFAIL("no call for this many pieces");
        }
        joined->AppendLine(TestStamp(prefix), whole, TLineColor::Navy);
        pieced->EndRound();
        joined->EndRound();
        QCOMPARE(pieced->LineCount(), 1);
        QCOMPARE(pieced->LineText(0), joined->LineText(0));
        QCOMPARE(pieced->Store().PrefixLength(0), joined->Store().PrefixLength(0));
        QCOMPARE(pieced->Store().KeptBytes(), joined->Store().KeptBytes());
        std::string piecedBytes;
        std::string joinedBytes;
        pieced->Store().AppendLineBytes(0, piecedBytes);
        joined->Store().AppendLineBytes(0, joinedBytes);
        QCOMPARE(piecedBytes, joinedBytes);
        QVERIFY(!pieced->LineText(0).contains(u'\n') && !pieced->LineText(0).contains(u'\r'));
    }

    // The program's own texts may hold characters beyond the wire's code
    // page: they show as given, and save as the code page has them.
    void textsBeyondTheCodePage() {
        auto log = ShownLog({});
        const QString text = QStringLiteral("a\u2192b \u00E4\u20AC \U0001F600\u2028c");
        log->AppendLine(TestStamp(u"[1:00:00\u202FPM]  "), text, TLineColor::Olive);
        log->AppendLine(TestStamp(u""), u"\u00E4\u20AC", TLineColor::Black);
        log->AppendLine(TestStamp(u"[12:00:00]  "), u"x\u2192", TLineColor::Black);
        log->AppendLine(TestStamp(u"[12:00:00]  "), u"y", TLineColor::Black);
        log->EndRound();
        QCOMPARE(log->LineText(0),
                 QStringLiteral("[1:00:00\u202FPM]  a\u2192b \u00E4\u20AC \U0001F600 c"));
        QCOMPARE(log->Store().PrefixLength(0), 14);
        QCOMPARE(log->LineText(1), QStringLiteral("\u00E4\u20AC"));
        QCOMPARE(log->LineText(2), QStringLiteral("[12:00:00]  x\u2192"));
        QCOMPARE(log->LineText(3), QStringLiteral("[12:00:00]  y"));
        for (qsizetype line = 0; line < log->LineCount(); ++line)
            QCOMPARE(log->Store().LineLength(line), log->LineText(line).size());
        std::string bytes;
        for (qsizetype line = 0; line < log->LineCount(); ++line)
            log->Store().AppendLineBytes(line, bytes);
        QCOMPARE(QByteArray::fromStdString(bytes),
                 QByteArray("[1:00:00?PM]  a?b \xE4\x80 ? c\xE4\x80[12:00:00]  x?[12:00:00]  y"));
    }

    // The server's lines come as their bytes: they show, colour, count and
    // save exactly as the same text given decoded, whatever the bytes and
    // whatever the prefix (a stamp, none, a longer one, one beyond the code
    // page).
    void bytesAsText_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("color");
        const QByteArray high = [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b)
                all += char(b);
            return all;
        }();
        const QByteArray controls("a\x01\x02\x1F\x7F\tz", 8);
        const QByteArray breaks("one\rtwo\nthree\r\nfour\n", 20);
        const QByteArray nul("x\0y", 3);
        // A line break at every place of eight, beside bytes that differ
        // from CR or LF in one bit.
        const QByteArray breaksEverywhere = [] {
            QByteArray all;
            for (int at = 0; at < 17; ++at) {
                QByteArray run("\x0B\x0C\x8A\x8D\x09\x0E\x2A\x2D"
                               "abcdefghijklmnop",
                               24);
                run[at] = at % 2 ? '\r' : '\n';
                all += run;
            }
            return all + "\r\n\n\r";
        }();
        const struct {
            const char* name;
            QString prefix;
        } prefixes[] = {
            {"stamp", QStringLiteral("[12:00:00]  ")},
            {"none", QString()},
            {"long prefix", QStringLiteral("[12:00:00 Uhr MEZ]  ")},
            {"wide prefix", QStringLiteral("[1:00:00\u202FPM]  ")},
            {"stamp beyond ASCII", QStringLiteral("[12:00:00 \u00E4]")},
        };
        for (const auto& prefix : prefixes) {
            const auto row = [&](const char* what, const QByteArray& bytes, int color) {
                QTest::addRow("%s, %s", prefix.name, what) << prefix.prefix << bytes << color;
            };
            row("talk", "<alice> hello there", 0);
            row("0x80-0xFF", high, 2);
            row("0xA0 alone", "\xA0", 3);
            row("controls", controls, 4);
            row("line breaks", breaks, 5);
            row("line breaks at every place", breaksEverywhere, 5);
            row("NUL", nul, 1);
            row("empty", "", 0);
        }
    }

    void bytesAsText() {
        QFETCH(QString, prefix);
        QFETCH(QByteArray, bytes);
        QFETCH(int, color);
        auto byText = ShownLog({});
        auto byBytes = ShownLog({});
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        // The same stamp again, another, the first once more, then one beyond
        // ASCII and one whose characters match its bytes only when read as
        // signed.
        const QString stamps[] = {prefix,
                                  prefix,
                                  QStringLiteral("[12:00:01]  "),
                                  prefix,
                                  QStringLiteral("[12:00:00 \u00E4]"),
                                  QStringLiteral("[12:00:00 \uFFE4]")};
        for (const QString& stamp : stamps) {
            byText->AppendLine(TestStamp(stamp), TextCodec::FromBytes(view), TLineColor(color));
            byBytes->AppendLine(TestStamp(stamp), view, TLineColor(color));
        }
        byText->EndRound();
        byBytes->EndRound();
        QByteArray expected = bytes;
        expected.replace('\r', ' ').replace('\n', ' ');
        const QString shown = TextCodec::FromBytes(expected.toStdString());
        QCOMPARE(byBytes->LineCount(), qsizetype(std::size(stamps)));
        for (qsizetype line = 0; line < byBytes->LineCount(); ++line)
            QCOMPARE(byBytes->LineText(line), stamps[line] + shown);
        QCOMPARE(byBytes->LineCount(), byText->LineCount());
        QCOMPARE(byBytes->Store().KeptBytes(), byText->Store().KeptBytes());
        for (qsizetype line = 0; line < byText->LineCount(); ++line) {
            QCOMPARE(byBytes->LineText(line), byText->LineText(line));
            QCOMPARE(byBytes->Store().LineLength(line), byText->Store().LineLength(line));
            QCOMPARE(byBytes->Store().PrefixLength(line), byText->Store().PrefixLength(line));
            QCOMPARE(byBytes->Store().LineColor(line), byText->Store().LineColor(line));
        }
        std::string textSaved;
        std::string bytesSaved;
        for (qsizetype line = 0; line < byText->LineCount(); ++line) {
            byText->Store().AppendLineBytes(line, textSaved);
            byBytes->Store().AppendLineBytes(line, bytesSaved);
        }
        QCOMPARE(QByteArray::fromStdString(bytesSaved), QByteArray::fromStdString(textSaved));
        // Line breaks are blanks; every other byte is kept.
        QVERIFY(QByteArray::fromStdString(bytesSaved).endsWith(expected));
        byBytes->SelectAll();
        byText->SelectAll();
        QCOMPARE(byBytes->SelectedText(), byText->SelectedText());
        QCOMPARE(byBytes->grab().toImage(), byText->grab().toImage());
    }

    // Lines laid out before are laid out again for the lines that come into
    // view, whatever they held (another colour, prefix or font, control
    // pictures, many pieces, a selection): what shows is the same as in a
    // log that lays out each line for the first time.
    void reusedLayoutsPaintAsNew() {
        const QStringList texts = {
            QStringLiteral("<alice> an ordinary line of the chat"),
            QString(3000, QLatin1Char('z')),
            QStringLiteral("ctl\x01\x02 x\x7F y"),
            QStringLiteral("wide \u20AC\u4E2D\u6587 text"),
            QString(),
            QStringLiteral("word ").repeated(300),
        };
        const QString prefixes[] = {QStringLiteral("[12:00:00]  "), QString(),
                                    QStringLiteral("[12:00:01]  "), QStringLiteral("\u00E4 ")};
        const auto append = [&](TViewedLog& log, int line) {
            log.AppendLine(TestStamp(prefixes[line % 4]), texts[line % texts.size()],
                           TLineColor(line % kLineColorCount));
        };
        constexpr int kLines = 500;
        auto reused = ShownLog({});
        for (int line = 0; line < kLines; ++line) {
            append(*reused, line);
            if (line % 7 == 6) {
                reused->EndRound();
                QVERIFY(!reused->viewport()->grab().isNull());
            }
        }
        reused->EndRound();
        QVERIFY(reused->ShowsEnd());
        QScrollBar* bar = reused->verticalScrollBar();
        const int maximum = bar->maximum();
        QVERIFY(maximum > 10);
        for (const int value : {maximum, 0, maximum / 3, 2 * maximum / 3, maximum - 1}) {
            bar->setValue(value);
            reused->Select({value + 1, 3}, {value + 2, 5});
            auto fresh = ShownLog({});
            for (int line = 0; line < kLines; ++line)
                append(*fresh, line);
            fresh->EndRound();
            fresh->verticalScrollBar()->setValue(value);
            fresh->Select({value + 1, 3}, {value + 2, 5});
            QCOMPARE(reused->viewport()->grab().toImage(), fresh->viewport()->grab().toImage());
        }
    }

    // Rounds that close within a frame's time after the last frame share the
    // next one, which comes by itself when the time is up, or at once for
    // whatever asks where lines are; a scroll while it waits stays.
    void roundsWithinAFrameShareIt() {
        auto log = ShownLog({});
        qint64 now = 1000;
        log->FrameClock = [&now] { return now; };
        int lines = 0;
        const auto round = [&](int count) {
            for (int i = 0; i < count; ++i)
                log->AppendLine(TestStamp(u""), QStringLiteral("line %1").arg(lines++),
                                TLineColor::Black);
            log->EndRound();
        };
        round(1);
        QCOMPARE(log->FrameCount(), 1);
        now += 5;
        for (int i = 0; i < 40; ++i)
            round(1);
        QCOMPARE(log->RoundCount(), 41);
        QCOMPARE(log->FrameCount(), 1);
        QTRY_COMPARE(log->FrameCount(), 2);
        QVERIFY(log->ShowsEnd());
        QVERIFY(log->viewport()->rect().contains(log->LineRect(40)));

        // A frame's time later a round shows at once.
        now += TChatLogView::kFrameMs;
        round(1);
        QCOMPARE(log->FrameCount(), 3);

        // Asked where its lines are, the log shows the waiting rounds first.
        now += 1;
        round(3);
        QCOMPARE(log->FrameCount(), 3);
        QVERIFY(log->viewport()->rect().contains(log->LineRect(lines - 1)));
        QCOMPARE(log->FrameCount(), 4);
        QVERIFY(log->ShowsEnd());

        now += 1;
        round(1);
        log->verticalScrollBar()->setValue(0);
        QCOMPARE(log->FrameCount(), 5);
        QCOMPARE(log->FirstVisibleLine(), 0);
        QTest::qWait(2 * TChatLogView::kFrameMs);
        QCOMPARE(log->FirstVisibleLine(), 0);
        QCOMPARE(log->FrameCount(), 5);
    }

    // What shows of the scroll bar on screen after each frame is what a log
    // that got the same lines in one round shows: a frame repaints it when
    // the slider moves or shrinks, whatever it leaves out.
    void scrollBarOnScreenFollowsTheFrames() {
        const auto onScreen = [](TViewedLog& log) {
            QCoreApplication::processEvents();
            const QRect bar(log.verticalScrollBar()->mapTo(&log, QPoint(0, 0)),
                            log.verticalScrollBar()->size());
            return log.screen()
                ->grabWindow(log.winId(), bar.x(), bar.y(), bar.width(), bar.height())
                .toImage();
        };
        auto log = ShownLog({});
        qint64 now = 0;
        log->FrameClock = [&now] { return now; };
        QStringList lines;
        for (const int count : {20, 5, 40, 400, 1, 3000}) {
            for (int i = 0; i < count; ++i) {
                lines << QStringLiteral("line %1").arg(lines.size());
                log->AppendLine(TestStamp(u"[12:00:00]  "), lines.constLast(), TLineColor::Olive);
            }
            now += TChatLogView::kFrameMs;
            log->EndRound();
            auto fresh = ShownLog(lines);
            const QImage shown = onScreen(*log);
            QVERIFY(log->verticalScrollBar()->isVisible());
            QCOMPARE(shown, onScreen(*fresh));
        }
        // Scrolled to the top and back by the next frame.
        log->verticalScrollBar()->setValue(0);
        const QImage top = onScreen(*log);
        log->AppendLine(TestStamp(u""), u"last", TLineColor::Black);
        now += TChatLogView::kFrameMs;
        log->EndRound();
        QVERIFY(onScreen(*log) != top);
    }

    // Clearing empties the log and drops the selection with it.
    void clear() {
        auto log = ShownLog(Numbered(50));
        log->SelectAll();
        QVERIFY(log->HasSelection());
        log->Clear();
        QCOMPARE(log->LineCount(), 0);
        QVERIFY(!log->HasSelection());
        QCOMPARE(log->SelectedText(), QString());
        QCOMPARE(log->verticalScrollBar()->maximum(), 0);
        std::unique_ptr<QMenu> menu(log->CreateContextMenu(nullptr));
        QVERIFY(!menu->actions().constFirst()->isEnabled());
        QVERIFY(!log->viewport()->grab().isNull());
        // The log fills again from its first line.
        log->AppendLine(TestStamp(u""), u"again", TLineColor::Black);
        log->EndRound();
        QCOMPARE(log->LineText(0), QStringLiteral("again"));
        QCOMPARE(log->LineRect(0).top(), 4);
    }
};

QTEST_MAIN(TestChatLogView)
#include "tst_chatlogview.moc"
