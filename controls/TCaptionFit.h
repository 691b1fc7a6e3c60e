#pragma once

// Keeps a control's caption inside its box whatever face the system gives
// for the designed one: where the caption would draw past its box in the
// designed font, the control gets the same font as many pixels smaller as
// it needs, and the designed font back once the caption fits again. The
// boxes themselves keep their designed places and sizes.

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class QStyle;
class QWidget;

class TCaptionFit : public QObject {
    Q_OBJECT
public:
    // Keeps every caption of root and of the controls below it fitting,
    // as captions, boxes and fonts change.
    static void Install(QWidget* root);

    // The caption a control draws as text (none for glyphs drawn by hand).
    static QString Caption(const QWidget* control);
    // Where the caption is drawn: inside frames, bevels and indicators.
    static QRect CaptionBox(const QWidget* control);
    // The designed font, or smaller by whole pixels until the caption fits
    // the box (at most down to kSmallestPixels).
    static QFont FittingFont(const QFont& designed, const QString& caption, const QSize& box);

    static constexpr int kSmallestPixels = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TCaptionFit(QWidget* control);
    void Fit(QWidget* control);
    // FittingFont for this control's caption and box now; measured again
    // only when the caption, the box or the designed font changed, since
    // the fit is asked at every show and paint of the control and of its
    // siblings, and at every polish and resize while it shows.
    QFont OwnFit(const QWidget* control);
    // CaptionBox's size, asked of the style again only when what it
    // depends on changed: the style measures the caption at every ask.
    QSize BoxSize(const QWidget* control, const QString& caption);

    QFont FDesigned;
    bool FApplying = false;
    bool FMeasured = false;
    QFont FMeasuredDesigned;
    QString FMeasuredCaption;
    // The caption's size in the designed font, and the last fit made.
    QSize FMeasuredSize;
    QSize FFittedBox;
    QFont FFitted;
    // What a box the style gives depends on.
    struct TBoxKey {
        QSize Size;
        const QStyle* Style = nullptr;
        QString Caption;
        QFont Font;
        int State = 0; // default button, auto default, right to left
        int Dpi = 0;
        bool operator==(const TBoxKey&) const = default;
    };
    // The last box the style gave, and what it was measured for.
    std::optional<TBoxKey> FBoxFor;
    QSize FBox;
};
