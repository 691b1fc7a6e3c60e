#pragma once

#include "TSymbolFont.h"

#include <QPushButton>

// A push button that draws its caption itself: a character of a symbol
// font, or, with none, its text centred on the whole face, as the
// platform's own buttons draw it, rather than in the style's inner box,
// which a small button's caption does not fit.
class TSymbolPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSymbolPushButton(TSymbolFont font, QWidget* parent = nullptr);
    TSymbolFont SymbolFont() const { return FSymbolFont; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSymbolFont FSymbolFont;
};
