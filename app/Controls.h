#pragma once

// The few control kinds of the main window that Qt has no exact match for:
// a panel that fills itself, draws an optional caption and a bevel and
// lays out its children by docking and anchoring; a speed button that
// never takes the focus; and a timer with a free integer tag.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

enum class TAlign { None, Top, Bottom, Left, Right, Client };

enum TAnchor : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

enum class TBevel { None, Lowered, Raised };

// Docking and anchoring of any child widget, kept as properties of the
// child so that the parent panel can lay it out.
void SetAlign(QWidget* control, TAlign align);
void SetAnchors(QWidget* control, unsigned anchors);

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    QColor Color() const { return FColor; }
    void SetCaption(const QString& caption);
    QString Caption() const { return FCaption; }
    void SetBevelOuter(TBevel bevel);
    void SetBevelInner(TBevel bevel);
    void SetBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor FColor;
    QString FCaption;
    TBevel FBevelOuter = TBevel::None;
    TBevel FBevelInner = TBevel::None;
    int FBorderWidth = 0;
};

class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    void SetFlat(bool flat);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FFlat = false;
};

class TTimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;
    int Tag = 0;
};
