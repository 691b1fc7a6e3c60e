// A caption kept inside its box as caption, box and font change, for the
// controls whose box the style measures: the fit follows each change, not
// the box as it was measured before.

#include "TCaptionFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kDesigned = 11;
const QString kShort = QStringLiteral("Kurz");
// Wider than any ordinary face draws it at the designed size in the box.
const QString kLong = QStringLiteral("Ein Titel, viel zu lang für das Feld");

QWidget* Make(const QString& kind, QWidget* parent) {
    if (kind == QLatin1String("group box"))
        return new QGroupBox(kShort, parent);
    if (kind == QLatin1String("check box"))
        return new QCheckBox(kShort, parent);
    return new QPushButton(kShort, parent);
}

void SetCaption(QWidget* control, const QString& caption) {
    if (auto group = qobject_cast<QGroupBox*>(control))
        group->setTitle(caption);
    else
        static_cast<QAbstractButton*>(control)->setText(caption);
}

// What the control shows next: the fit is checked as it paints.
int ShownPixels(QWidget* control) {
    control->repaint();
    return control->font().pixelSize();
}

} // namespace

class TestCaptionFit : public QObject {
    Q_OBJECT
private slots:
    void fitFollowsEveryChange_data();
    void fitFollowsEveryChange();
};

void TestCaptionFit::fitFollowsEveryChange_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"group box", "check box", "push button"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestCaptionFit::fitFollowsEveryChange() {
    QFETCH(QString, kind);
    QWidget window;
    window.resize(600, 120);
    QWidget* control = Make(kind, &window);
    QFont designed = control->font();
    designed.setPixelSize(kDesigned);
    control->setFont(designed);
    control->setGeometry(10, 10, 140, 40);
    TCaptionFit::Install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ShownPixels(control), kDesigned);

    // A longer caption in the same box.
    SetCaption(control, kLong);
    QVERIFY(ShownPixels(control) < kDesigned);
    SetCaption(control, kShort);
    QCOMPARE(ShownPixels(control), kDesigned);

    // A caption that fits the box, then a narrower box, then a wide one.
    const QString middle = QStringLiteral("Mittlerer Titel");
    SetCaption(control, middle);
    QCOMPARE(ShownPixels(control), kDesigned);
    control->resize(QFontMetrics(designed).horizontalAdvance(middle) / 2, control->height());
    QVERIFY(ShownPixels(control) < kDesigned);
    control->resize(580, control->height());
    QCOMPARE(ShownPixels(control), kDesigned);

    // A larger designed font for a caption that fitted the smaller one.
    control->resize(QFontMetrics(designed).horizontalAdvance(middle) + 40, control->height());
    QCOMPARE(ShownPixels(control), kDesigned);
    QFont large = designed;
    large.setPixelSize(3 * kDesigned);
    control->setFont(large);
    const int shown = ShownPixels(control);
    QVERIFY2(shown < 3 * kDesigned, qPrintable(QString::number(shown)));
    QVERIFY(shown >= kDesigned);
}

QTEST_MAIN(TestCaptionFit)
#include "tst_captionfit.moc"
