// Docking and anchoring of children in a panel, from the layout record that
// each control carries, and the record's lifetime.

#include "TControlLayout.h"
#include "TPanel.h"

#include <QPointer>
#include <QTest>
#include <memory>

namespace {

QWidget* NewChild(QWidget* parent, const QRect& geometry, TAlign align = TAlign::None) {
    auto child = new QWidget(parent);
    child->setGeometry(geometry);
    if (align != TAlign::None)
        SetAlign(child, align);
    return child;
}

} // namespace

class TestControlLayout : public QObject {
    Q_OBJECT
private slots:
    void docksInOrder_data();
    void docksInOrder();
    void anchorsKeepDistances_data();
    void anchorsKeepDistances();
    void anchorsActOnlyOnceFrozen();
    void smallestSizeOverflowsTheDock();
    void clientFrameOfAPlainParent();
    void recordGoesWithItsControl();
};

// Children in creation order: left, top, client, bottom, right. Top and
// bottom take the full width first, left and right what height is left,
// the client dock the rest; a hidden one takes no room.
void TestControlLayout::docksInOrder_data() {
    QTest::addColumn<int>("border");
    QTest::addColumn<bool>("topHidden");
    QTest::addColumn<QRect>("left");
    QTest::addColumn<QRect>("top");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("bottom");
    QTest::addColumn<QRect>("right");
    // clang-format off
    QTest::newRow("plain") << 0 << false << QRect(0, 10, 30, 70) << QRect(0, 0, 200, 10) << QRect(30, 10, 130, 70) << QRect(0, 80, 200, 20) << QRect(160, 10, 40, 70);
    QTest::newRow("border width 2") << 2 << false << QRect(2, 12, 30, 66) << QRect(2, 2, 196, 10) << QRect(32, 12, 126, 66) << QRect(2, 78, 196, 20) << QRect(158, 12, 40, 66);
    QTest::newRow("top hidden") << 0 << true << QRect(0, 0, 30, 80) << QRect() << QRect(30, 0, 130, 80) << QRect(0, 80, 200, 20) << QRect(160, 0, 40, 80);
    // clang-format on
}

void TestControlLayout::docksInOrder() {
    QFETCH(int, border);
    QFETCH(bool, topHidden);
    TPanel panel;
    panel.resize(200, 100);
    panel.SetBorderWidth(border);
    QWidget* left = NewChild(&panel, QRect(0, 0, 30, 5), TAlign::Left);
    QWidget* top = NewChild(&panel, QRect(0, 0, 5, 10), TAlign::Top);
    QWidget* client = NewChild(&panel, QRect(0, 0, 5, 5), TAlign::Client);
    QWidget* bottom = NewChild(&panel, QRect(0, 0, 5, 20), TAlign::Bottom);
    QWidget* right = NewChild(&panel, QRect(0, 0, 40, 5), TAlign::Right);
    if (topHidden)
        top->hide();
    AlignControls(&panel);

    QCOMPARE(GetAlign(client), TAlign::Client);
    QTEST(left->geometry(), "left");
    if (!topHidden)
        QTEST(top->geometry(), "top");
    QTEST(client->geometry(), "client");
    QTEST(bottom->geometry(), "bottom");
    QTEST(right->geometry(), "right");
}

// A child at 20,30 (50 x 10) in a 200 x 100 panel, after the panel grew to
// 300 x 160.
void TestControlLayout::anchorsKeepDistances_data() {
    QTest::addColumn<unsigned>("anchors");
    QTest::addColumn<QRect>("expected");
    // clang-format off
    QTest::newRow("left and top unless said") << 0u << QRect(20, 30, 50, 10);
    QTest::newRow("top and right") << unsigned(akTop | akRight) << QRect(120, 30, 50, 10);
    QTest::newRow("right and bottom") << unsigned(akRight | akBottom) << QRect(120, 90, 50, 10);
    QTest::newRow("left, right and bottom") << unsigned(akLeft | akRight | akBottom) << QRect(20, 90, 150, 10);
    QTest::newRow("all four edges") << unsigned(akLeft | akTop | akRight | akBottom) << QRect(20, 30, 150, 70);
    // clang-format on
}

void TestControlLayout::anchorsKeepDistances() {
    QFETCH(unsigned, anchors);
    TPanel panel;
    panel.resize(200, 100);
    QWidget* child = NewChild(&panel, QRect(20, 30, 50, 10));
    if (anchors)
        SetAnchors(child, anchors);
    FreezeAnchors(&panel);
    panel.resize(300, 160);
    AlignControls(&panel);
    QTEST(child->geometry(), "expected");
}

void TestControlLayout::anchorsActOnlyOnceFrozen() {
    TPanel panel;
    panel.resize(200, 100);
    QWidget* child = NewChild(&panel, QRect(20, 30, 50, 10));
    SetAnchors(child, akRight | akBottom);
    panel.resize(300, 160);
    AlignControls(&panel);
    QCOMPARE(child->geometry(), QRect(20, 30, 50, 10));
}

void TestControlLayout::smallestSizeOverflowsTheDock() {
    TPanel panel;
    panel.resize(100, 60);
    NewChild(&panel, QRect(0, 0, 5, 20), TAlign::Top);
    QWidget* client = NewChild(&panel, QRect(0, 0, 5, 5), TAlign::Client);
    SetConstraints(client, 150, 50);
    AlignControls(&panel);
    QCOMPARE(client->geometry(), QRect(0, 20, 150, 50));
}

void TestControlLayout::clientFrameOfAPlainParent() {
    QWidget parent;
    parent.resize(100, 60);
    SetClientFrame(&parent, 1);
    QWidget* client = NewChild(&parent, QRect(0, 0, 5, 5), TAlign::Client);
    QWidget* anchored = NewChild(&parent, QRect(10, 10, 20, 10));
    SetAnchors(anchored, akRight | akBottom);
    FreezeAnchors(&parent);
    parent.resize(120, 80);
    AlignControls(&parent);
    QCOMPARE(client->geometry(), QRect(1, 1, 118, 78));
    QCOMPARE(anchored->geometry(), QRect(30, 30, 20, 10));
}

// The record lives as long as its control: a widget made later at the same
// address must not find the layout of one that is gone.
void TestControlLayout::recordGoesWithItsControl() {
    auto panel = std::make_unique<TPanel>();
    QWidget* child = NewChild(panel.get(), QRect(0, 0, 5, 5), TAlign::Client);
    SetConstraints(child, 10, 10);
    const QWidget* gone = child;
    QVERIFY(TControlLayout::Find(gone));
    delete child;
    QVERIFY(!TControlLayout::Find(gone));
    const QWidget* gonePanel = panel.get();
    SetClientFrame(panel.get(), 1);
    QVERIFY(TControlLayout::Find(gonePanel));
    panel.reset();
    QVERIFY(!TControlLayout::Find(gonePanel));
}

QTEST_MAIN(TestControlLayout)
#include "tst_controllayout.moc"
