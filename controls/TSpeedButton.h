#pragma once

// A speed button: it never takes the focus; a flat one shows no frame until
// the pointer is over it.

#include "TSymbolFont.h"

#include <QAbstractButton>
#include <QColor>

class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    void SetFlat(bool flat);
    bool Flat() const { return FFlat; }
    // An opaque button fills its face; a transparent one shows its parent.
    void SetTransparent(bool transparent);
    void SetSymbolFont(TSymbolFont font);
    TSymbolFont SymbolFont() const { return FSymbolFont; }
    void SetFontColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool FFlat = false;
    bool FTransparent = false;
    TSymbolFont FSymbolFont = TSymbolFont::None;
};
