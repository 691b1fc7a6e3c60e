#include "TPelboChannelView.h"

#include "TImageList.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace {

// The image index of a row lives in its first column under this role; a row
// added before SetImages has none.
constexpr int ImageIndexRole = Qt::UserRole;
constexpr int StampColumn = 1;
const QString IdleSuffix = QStringLiteral("_timeout");

// The entry of a per-image table, or -1 for an index outside it.
int Lookup(const std::vector<int>& table, int index) {
    return index >= 0 && index < static_cast<int>(table.size())
               ? table[static_cast<std::size_t>(index)]
               : -1;
}

// Keeps the list covering its container as the container is resized.
class TFillContainer : public QObject {
public:
    TFillContainer(QWidget* list, QWidget* container) : QObject(list), List(list) {
        container->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            List->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* List;
};

} // namespace

TPelboChannelView::TPelboChannelView(QWidget* container)
    : ListView(new QTreeWidget(container)), IdleTimer(std::make_unique<QTimer>()),
      OwnedListView(ListView) {
    ListView->setGeometry(container->rect());
    new TFillContainer(ListView, container);

    ListView->setColumnCount(2);
    ListView->setHeaderLabels({QStringLiteral("Channel"), QString()});
    ListView->setSortingEnabled(false);
    ListView->header()->setSectionsClickable(false);
    ListView->header()->setSectionsMovable(false);
    ListView->header()->setStretchLastSection(false);
    ListView->setColumnWidth(0, std::max(0, container->width() - 4));
    // The stamps are kept in a column of their own but never shown.
    ListView->setColumnWidth(StampColumn, 0);
    ListView->setColumnHidden(StampColumn, true);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true); // keeps thousands of rows cheap to lay out
    ListView->setIconSize(QSize(16, 16));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setDragEnabled(false);

    // The selected member stays visible while the user types in the input line.
    QPalette palette = ListView->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView->setPalette(palette);
    ListView->show();

    QObject::connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, ListView,
                     [this] { DoSelectItem(); });

    IdleTimer->setInterval(1000);
    QObject::connect(IdleTimer.get(), &QTimer::timeout, IdleTimer.get(), [this] { DoIdleTimer(); });
}

TPelboChannelView::~TPelboChannelView() {
    // Deleting the list deselects its rows; nobody is listening any more.
    OnUserChange = nullptr;
    IdleTimer->stop();
    if (OwnedListView) {
        QObject::disconnect(OwnedListView->selectionModel(), nullptr, OwnedListView, nullptr);
        delete OwnedListView.data();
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

    Icons.clear();
    for (const QPixmap& image : images.Images)
        Icons.emplace_back(image);

    const int count = static_cast<int>(names.size());
    IdleVariant.assign(static_cast<std::size_t>(count), -1);
    PlainVariant.assign(static_cast<std::size_t>(count), -1);
    TagImage.clear();
    for (int i = 0; i < count; ++i) {
        const QString& name = names[i];
        if (name.endsWith(IdleSuffix)) {
            PlainVariant[static_cast<std::size_t>(i)] =
                static_cast<int>(names.indexOf(name.chopped(IdleSuffix.size())));
        } else {
            IdleVariant[static_cast<std::size_t>(i)] =
                static_cast<int>(names.indexOf(name + IdleSuffix));
            TagImage.insert(name, i);
        }
    }

    ImageNames = &names;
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
    ListView->clear();
    Rows.clear();
    ListView->headerItem()->setText(0, channel);
}

void TPelboChannelView::AddUser(const QString& name, const QString& clientTag) {
    SyncRows();
    TRow state{name};
    auto* row = new QTreeWidgetItem;
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    row->setText(0, name);
    if (HasImages) {
        // Only plain icon names are client tags: a new member is never idle.
        state.Image = TagImage.value(clientTag, 0);
        state.Stamp = CurrentStamp();
        row->setData(0, ImageIndexRole, state.Image);
        if (state.Image < static_cast<int>(Icons.size()))
            row->setIcon(0, Icons[static_cast<std::size_t>(state.Image)]);
        row->setText(StampColumn, QString::number(state.Stamp));
    }
    ListView->addTopLevelItem(row);
    Rows.push_back(std::move(state));
}

void TPelboChannelView::RemoveUser(const QString& name) {
    SyncRows();
    std::size_t row = 0;
    while (row < Rows.size()) {
        if (Rows[row].Name == name) {
            delete ListView->takeTopLevelItem(static_cast<int>(row));
            Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(row));
        } else {
            ++row;
        }
    }
}

void TPelboChannelView::TouchUser(const QString& name) {
    SyncRows();
    int stamp = -1;
    for (std::size_t row = 0; row < Rows.size(); ++row) {
        if (Rows[row].Name != name)
            continue;
        if (HasImages) {
            const int plain = Lookup(PlainVariant, Rows[row].Image);
            if (plain >= 0)
                SetImageIndex(row, plain);
        }
        if (stamp < 0)
            stamp = CurrentStamp();
        Rows[row].Stamp = stamp;
        ListView->topLevelItem(static_cast<int>(row))->setText(StampColumn, QString::number(stamp));
    }
}

QString TPelboChannelView::GetSelectedUser() const {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    return selected.size() == 1 ? selected.front()->text(0) : QString();
}

void TPelboChannelView::DoIdleTimer() {
    if (!IdleEnabled || !HasImages)
        return;
    SyncRows();
    const int now = CurrentStamp();
    bool changed = false;
    {
        // A whole channel joined at once turns idle in one tick: change the
        // icons quietly and repaint once, instead of once per row.
        const QSignalBlocker quiet(ListView->model());
        for (std::size_t row = 0; row < Rows.size(); ++row) {
            // Rows without an icon or a stamp, idle rows, and icons without
            // an idle variant stay as they are. Not corrected across
            // midnight: an earlier day's stamp gives a negative time.
            const int idle = Lookup(IdleVariant, Rows[row].Image);
            if (idle >= 0 && Rows[row].Stamp >= 0 && now - Rows[row].Stamp > IdleTime) {
                SetImageIndex(row, idle);
                changed = true;
            }
        }
    }
    if (changed)
        ListView->viewport()->update();
}

void TPelboChannelView::DoSelectItem() {
    if (OnUserChange)
        OnUserChange();
}

int TPelboChannelView::CurrentStamp() const {
    const QTime time = Clock();
    return time.isValid() ? time.hour() * 3600 + time.minute() * 60 + time.second() : 0;
}

int TPelboChannelView::ImageIndex(int row) const {
    const QTreeWidgetItem* item = ListView->topLevelItem(row);
    const QVariant index = item ? item->data(0, ImageIndexRole) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

void TPelboChannelView::SetImageIndex(std::size_t row, int index) {
    Rows[row].Image = index;
    QTreeWidgetItem* item = ListView->topLevelItem(static_cast<int>(row));
    item->setData(0, ImageIndexRole, index);
    item->setIcon(0, index < static_cast<int>(Icons.size()) ? Icons[static_cast<std::size_t>(index)]
                                                            : QIcon());
}

void TPelboChannelView::SyncRows() {
    const int count = ListView->topLevelItemCount();
    if (Rows.size() == static_cast<std::size_t>(count))
        return;
    // Rows were changed on the control directly: take them as they stand.
    Rows.clear();
    for (int row = 0; row < count; ++row) {
        const QTreeWidgetItem* item = ListView->topLevelItem(row);
        bool ok = false;
        const int stamp = item->text(StampColumn).toInt(&ok);
        Rows.push_back({item->text(0), ImageIndex(row), ok ? stamp : -1});
    }
}
