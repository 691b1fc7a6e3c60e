#include "TChatLogView.h"
#include "TTestFont.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <memory>

namespace {

// A shown log of the window's size class, holding the given lines. Its font
// is the tests' own, so that where lines fall does not depend on the fonts a
// machine has.
std::unique_ptr<TChatLogView> ShownLog(const QStringList& lines, QSize size = {300, 200}) {
    auto log = std::make_unique<TChatLogView>();
    log->setFont(TestFont(11, true));
    log->resize(size);
    log->show();
    for (const QString& line : lines)
        log->AppendLine(u"[12:00:00]  ", line, 1);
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
        QCOMPARE(log->PrefixLength(0), 12);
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
        log->AppendLine(u"", u"new", 0);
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
            QVERIFY2(InkOf(image, rect, TChatLogView::Color(1), background) > 0,
                     qPrintable(log->LineText(line)));
        }
        QVERIFY(whole > 5);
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
        log->AppendLine(u"", u"again", 0);
        log->EndRound();
        QCOMPARE(log->LineText(0), QStringLiteral("again"));
        QCOMPARE(log->LineRect(0).top(), 4);
    }
};

QTEST_MAIN(TestChatLogView)
#include "tst_chatlogview.moc"
