#pragma once

#include "TSymbolFont.h"

#include <QPushButton>

// A push button whose caption is a character of a symbol font.
class TSymbolPushButton : public QPushButton {
    Q_OBJECT
public:
    TSymbolPushButton(TSymbolFont font, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSymbolFont FSymbolFont;
};
