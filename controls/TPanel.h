#pragma once

// A panel that fills itself, draws an optional caption and a bevel and lays
// out its children by docking and anchoring.

#include "TSymbolFont.h"

#include <QColor>
#include <QString>
#include <QWidget>

enum class TBevel { None, Lowered, Raised };

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    QColor Color() const { return FColor; }
    void SetFontColor(const QColor& color);
    QColor FontColor() const;
    void SetCaption(const QString& caption);
    QString Caption() const { return FCaption; }
    void SetSymbolFont(TSymbolFont font);
    TSymbolFont SymbolFont() const { return FSymbolFont; }
    void SetBevelOuter(TBevel bevel);
    void SetBevelInner(TBevel bevel);
    TBevel BevelOuter() const { return FBevelOuter; }
    TBevel BevelInner() const { return FBevelInner; }
    void SetBorderWidth(int width);
    int BorderWidth() const { return FBorderWidth; }
    // Where docked children go: inside the border width and the bevels.
    QRect DockRect() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A panel takes the press itself, so that a press on an inner panel
    // never reaches the outer one (the title bar's emblem area).
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor FColor;
    QString FCaption;
    TSymbolFont FSymbolFont = TSymbolFont::None;
    TBevel FBevelOuter = TBevel::None;
    TBevel FBevelInner = TBevel::None;
    int FBorderWidth = 0;
};
