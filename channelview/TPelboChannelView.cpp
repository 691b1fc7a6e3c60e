#include "TPelboChannelView.h"

#include "TImageList.h"
#include "TextCodec.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kStampColumn = 1;
const QString kIdleSuffix = QStringLiteral("_timeout");

// The entry of a per-image table, or -1 for an index outside it.
int Lookup(const std::vector<int>& table, int index) {
    return index >= 0 && index < static_cast<int>(table.size())
               ? table[static_cast<std::size_t>(index)]
               : -1;
}

// Keeps the list covering its container as the container is resized.
class TFillContainer : public QObject {
public:
    TFillContainer(QWidget* list, QWidget* container) : QObject(list), FList(list) {
        container->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            FList->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* FList;
};

} // namespace

TPelboChannelView::TPelboChannelView(QWidget* container) : IdleTimer(std::make_unique<QTimer>()) {
    // Made here, not above: the control reads the rows, declared after it.
    ListView = new TMemberListView(FRows, container);
    FOwnedListView = ListView;
    ListView->setGeometry(container->rect());
    new TFillContainer(ListView, container);

    ListView->SetColumnWidth(0, std::max(0, container->width() - 4));
    // The stamps have a column of their own, never shown.
    ListView->SetColumnWidth(kStampColumn, 0);

    // The selected member stays visible while the user types in the input line.
    QPalette palette = ListView->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView->setPalette(palette);
    ListView->show();

    ListView->OnSelectionChange = [this] { DoSelectItem(); };
    ListView->SearchClock = [this] { return Monotonic(); };

    IdleTimer->setInterval(1000);
    QObject::connect(IdleTimer.get(), &QTimer::timeout, IdleTimer.get(), [this] { DoIdleTimer(); });
}

TPelboChannelView::~TPelboChannelView() {
    // Deleting the list ends its selection; nobody is listening any more.
    OnUserChange = nullptr;
    IdleTimer->stop();
    if (FOwnedListView) {
        FOwnedListView->OnSelectionChange = nullptr;
        delete FOwnedListView.data();
    }
}

void TPelboChannelView::SetColor(const QColor& color) {
    QPalette palette = ListView->palette();
    palette.setColor(QPalette::Base, color);
    ListView->setPalette(palette);
}

void TPelboChannelView::SetFontColor(const QColor& color) {
    QPalette palette = ListView->palette();
    palette.setColor(QPalette::Text, color);
    ListView->setPalette(palette);
}

void TPelboChannelView::SetImages(const TImageList& images, const QStringList& names) {
    if (names.size() != images.Count())
        throw EAssertionFailed(QStringLiteral("Bilder: %1 Namen: %2")
                                   .arg(images.Count())
                                   .arg(names.size())
                                   .toStdString());

    ListView->Icons.clear();
    // The icons themselves, not copies of their images: what is decoded
    // at the first member's paint is shared.
    ListView->Icons = images.Images;
    ListView->viewport()->update();

    const int count = static_cast<int>(names.size());
    FIdleVariant.assign(static_cast<std::size_t>(count), -1);
    FPlainVariant.assign(static_cast<std::size_t>(count), -1);
    FTagImage.clear();
    FTagImage.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QString& name = names[i];
        if (name.endsWith(kIdleSuffix)) {
            FPlainVariant[static_cast<std::size_t>(i)] =
                static_cast<int>(names.indexOf(name.chopped(kIdleSuffix.size())));
        } else {
            FIdleVariant[static_cast<std::size_t>(i)] =
                static_cast<int>(names.indexOf(name + kIdleSuffix));
            FTagImage.emplace_back(TextCodec::ToBytes(name), i);
        }
    }

    HasImages = true;
}

void TPelboChannelView::SetIdleTime(int seconds) {
    IdleTime = seconds;
    IdleEnabled = seconds > 0;
    if (IdleEnabled)
        IdleTimer->start();
    else
        IdleTimer->stop();
}

void TPelboChannelView::NewChannel(const QString& channel) {
    FRows.Clear();
    ListView->RowsCleared();
    ListView->SetHeaderCaption(channel);
}

void TPelboChannelView::AddUser(std::string_view name, std::string_view clientTag) {
    TMemberRows::TRow row;
    row.Name = TextCodec::FromBytes(name);
    if (HasImages) {
        // Only plain icon names are client tags: a new member is never idle.
        // A tag that names no icon gets the first one.
        row.Image = 0;
        for (const auto& [tag, image] : FTagImage) {
            if (tag == clientTag) {
                row.Image = image;
                break;
            }
        }
        const TNow now = CurrentStamp();
        row.Stamp = now.Stamp;
        row.Since = now.Since;
    }
    FRows.Append(std::move(row), name);
    ListView->RowsAppended();
}

void TPelboChannelView::RemoveUser(std::string_view name) {
    RowsRemoved(FRows.Remove(name));
}

void TPelboChannelView::RowsRemoved(const std::vector<int>& removed) {
    if (!removed.empty())
        ListView->RowsRemoved(removed);
}

void TPelboChannelView::TouchUser(std::string_view name) {
    Touch(FRows.Find(name));
}

void TPelboChannelView::Touch(const std::vector<TMemberRows::TSlot>& places) {
    if (places.empty())
        return;
    const TNow now = CurrentStamp();
    for (const TMemberRows::TSlot slot : places) {
        TMemberRows::TRow& row = FRows.At(slot);
        if (HasImages) {
            const int plain = Lookup(FPlainVariant, row.Image);
            if (plain >= 0) {
                row.Image = plain;
                ListView->RowChanged(FRows.RowOf(slot));
            }
        }
        row.Stamp = now.Stamp;
        row.Since = now.Since;
    }
}

QString TPelboChannelView::GetSelectedUser() const {
    return ListView->Caption(ListView->SelectedRow());
}

std::string_view TPelboChannelView::GetSelectedUserBytes() const {
    const int row = ListView->SelectedRow();
    return row >= 0 && row < FRows.Count() ? std::string_view(FRows.At(FRows.SlotOf(row)).Bytes)
                                           : std::string_view();
}

void TPelboChannelView::DoIdleTimer() {
    if (!IdleEnabled || !HasImages)
        return;
    int msec = 0;
    const TNow now = ReadStamp(Monotonic(), msec);
    // Idle after more than IdleTime whole seconds, counted as the stamps
    // count them while the clock on the wall runs evenly: from the start of
    // one second to the start of another, rounded against the few
    // microseconds between the readings of the two clocks.
    const std::int64_t latest = now.Since - (std::int64_t(IdleTime) * 1000 + 500);
    bool changed = false;
    FRows.ForEach([&](TMemberRows::TRow& row) {
        // Rows without an icon or a stamp, idle rows, and icons without an
        // idle variant stay as they are.
        const int idle = Lookup(FIdleVariant, row.Image);
        if (idle >= 0 && row.Stamp >= 0 && row.Since <= latest) {
            row.Image = idle;
            changed = true;
        }
    });
    // A whole channel may turn idle in one tick: one repaint for all.
    if (changed)
        ListView->viewport()->update();
}

void TPelboChannelView::DoSelectItem() {
    if (OnUserChange)
        OnUserChange();
}

void TPelboChannelView::HoldStamp(bool hold) {
    FHoldStamp = hold;
    FHeld = {};
}

TPelboChannelView::TNow TPelboChannelView::CurrentStamp() const {
    // The monotonic clock costs next to nothing, and every stamp needs it.
    const std::int64_t monotonic = Monotonic();
    if (FHoldStamp && FHeld.Stamp >= 0 && monotonic < FHeldUntil)
        return FHeld;
    int msec = 0;
    const TNow now = ReadStamp(monotonic, msec);
    if (FHoldStamp) {
        // Held for a few milliseconds (a round kept waiting, by a dialog say,
        // still gets a fresh stamp), and never past the end of its second.
        // Both clocks count whole milliseconds: the second may end 999 - msec
        // ms after `monotonic`, and a later reading lags by up to 1 ms. One
        // more for the two clocks' rates.
        constexpr int kHeldMs = 20;
        FHeld = now;
        FHeldUntil = monotonic + std::min(kHeldMs, 998 - msec);
    }
    return now;
}

TPelboChannelView::TNow TPelboChannelView::ReadStamp(std::int64_t monotonic, int& msec) const {
    const QTime time = Clock();
    if (!time.isValid()) {
        msec = 0;
        return {0, monotonic};
    }
    const int ms = time.msecsSinceStartOfDay();
    msec = ms % 1000;
    return {ms / 1000, monotonic - msec};
}

int TPelboChannelView::ImageIndex(int row) const {
    return row >= 0 && row < FRows.Count() ? FRows.At(FRows.SlotOf(row)).Image : -1;
}

int TPelboChannelView::Stamp(int row) const {
    return row >= 0 && row < FRows.Count() ? FRows.At(FRows.SlotOf(row)).Stamp : -1;
}
