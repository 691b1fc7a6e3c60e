#pragma once

// The few control kinds of the main window that Qt has no exact match for:
// a panel that fills itself, draws an optional caption and a bevel and
// lays out its children by docking and anchoring; a speed button that
// never takes the focus; and a timer with a free integer tag.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QValidator>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

class QPainter;

enum class TAlign { None, Top, Bottom, Left, Right, Client };

enum TAnchor : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

enum class TBevel { None, Lowered, Raised };

// The two symbol fonts the window's glyphs come from. Neither exists on
// Linux, so their few characters in use are drawn by hand.
enum class TSymbolFont { None, Webdings, Marlett };

// Docking and anchoring of any child widget, kept as properties of the
// child so that the parent can lay it out. Anchors act only after
// FreezeAnchors has recorded the distances at the designed size.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);
void SetAnchors(QWidget* control, unsigned anchors);
// The smallest size a docked control is given; it then overflows its dock.
void SetConstraints(QWidget* control, int minWidth, int minHeight);
// A one-pixel (or wider) frame around a parent's client area that is not a
// TPanel, e.g. the borderless window's own border.
void SetClientFrame(QWidget* parent, int width);

// Lays out the direct children of parent; hidden children take no space.
// Children whose size changed but that cannot get a resize event yet (not
// visible) are laid out at once, so geometry is right before the first show.
void AlignControls(QWidget* parent);
// Records, for every anchored control below root, its distances to its
// parent's edges at the current sizes.
void FreezeAnchors(QWidget* root);

// A font of the layout: sizes are character heights in pixels; a face
// that is missing falls back to a sans-serif one.
QFont LayoutFont(int pixelSize, bool bold = false,
                 const QString& family = QStringLiteral("MS Sans Serif"));

// Draws one character of a symbol font centred in rect; characters that are
// not drawn by hand are drawn as text.
void DrawSymbol(QPainter& painter, const QRect& rect, TSymbolFont font, QChar glyph,
                const QColor& color, bool bold);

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

class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    void SetFlat(bool flat);
    bool Flat() const { return FFlat; }
    // An opaque button fills its face; a transparent one shows its parent.
    void SetTransparent(bool transparent);
    void SetSymbolFont(TSymbolFont font);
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

// Keeps a line edit on one line: CR and LF that a paste, a program or a
// stored setting puts into it are dropped (on the wire they would end the
// line). Qt runs it on every change of the text, setText included.
class TOneLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A line edit of the window: one line, and no length limit of Qt's own.
void MakeOneLineEdit(QLineEdit* edit);

// A text edit used as one line: a line break that enters it (CR, LF or
// CR LF, pasted or inserted) becomes one blank, so that words stay apart.
void JoinLineBreaks(QPlainTextEdit* edit);

// The text of such an edit as typed: unlike toPlainText, it keeps the
// no-break space (U+00A0) as it is.
QString TypedText(const QPlainTextEdit* edit);

class TTimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;
    int Tag = 0;
};
