#pragma once

#include <QAccessibleWidget>

class TPanel;

// A panel as assistive technology sees it: its caption, when it is text, is
// its name, so that a panel that shows a word (the status word, the help
// line, the title bar) reads as that word. One without child controls is
// plain text, like a label; one with them is a group named by its caption.
class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel* panel);

    // Registers the factory that gives every TPanel this interface.
    static void Install();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text type) const override;

private:
    TPanel* Panel() const;
    // The caption as text; empty when it is a symbol (the grip's glyph).
    QString CaptionText() const;
};
