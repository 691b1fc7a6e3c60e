#include "TPelboChannelView.h"

#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

// Placeholder bodies: replaced by the real list.
TPelboChannelView::TPelboChannelView(QWidget* container)
    : ListView(new QTreeWidget(container)), IdleTimer(std::make_unique<QTimer>()) {}
TPelboChannelView::~TPelboChannelView() { delete ListView; }
void TPelboChannelView::SetColor(const QColor&) {}
void TPelboChannelView::SetFontColor(const QColor&) {}
void TPelboChannelView::SetImages(const TImageList&, const QStringList& names) {
    ImageNames = &names;
    HasImages = true;
}
void TPelboChannelView::SetIdleTime(int seconds) { IdleTime = seconds; }
void TPelboChannelView::NewChannel(const QString&) {}
void TPelboChannelView::AddUser(const QString&, const QString&) {}
void TPelboChannelView::RemoveUser(const QString&) {}
void TPelboChannelView::TouchUser(const QString&) {}
QString TPelboChannelView::GetSelectedUser() const { return {}; }
void TPelboChannelView::DoIdleTimer() {}
void TPelboChannelView::DoSelectItem() {}
int TPelboChannelView::CurrentStamp() const { return 0; }
