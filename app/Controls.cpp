#include "Controls.h"

#include <QPainter>

// Placeholder bodies: replaced by the real panels and buttons.
void SetAlign(QWidget* control, TAlign align) { control->setProperty("pelboAlign", int(align)); }
void SetAnchors(QWidget* control, unsigned anchors) { control->setProperty("pelboAnchors", anchors); }

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}
void TPanel::SetColor(const QColor& color) { FColor = color; update(); }
void TPanel::SetCaption(const QString& caption) { FCaption = caption; update(); }
void TPanel::SetBevelOuter(TBevel bevel) { FBevelOuter = bevel; update(); }
void TPanel::SetBevelInner(TBevel bevel) { FBevelInner = bevel; update(); }
void TPanel::SetBorderWidth(int width) { FBorderWidth = width; }
void TPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), FColor); }
void TPanel::resizeEvent(QResizeEvent*) {}

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }
void TSpeedButton::SetFlat(bool flat) { FFlat = flat; update(); }
void TSpeedButton::paintEvent(QPaintEvent*) { QPainter(this).drawText(rect(), Qt::AlignCenter, text()); }
