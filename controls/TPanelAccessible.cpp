/*
 * Supplies the accessible role and name of panels. Install registers PanelFactory, which Qt calls
 * when it needs an interface for an object; role and text then read the panel's present caption,
 * so no copy here can go stale.
 */
#include "TPanelAccessible.h"

#include "TPanel.h"

namespace {

QAccessibleInterface* PanelFactory(const QString& key, QObject* object) {
    // Qt asks with the class name and then with those of its base classes, so subclasses of TPanel
    // can be served too.
    if (key != QLatin1String("TPanel"))
        return nullptr;
    if (auto panel = qobject_cast<TPanel*>(object))
        return new TPanelAccessible(panel);
    return nullptr;
}

} // namespace

TPanelAccessible::TPanelAccessible(TPanel* panel) : QAccessibleWidget(panel) {}

void TPanelAccessible::Install() {
    // The static's initialiser runs once, so each TPanel constructor can call Install without
    // adding another factory.
    static const bool installed = [] {
        QAccessible::installFactory(PanelFactory);
        return true;
    }();
    (void)installed;
}

TPanel* TPanelAccessible::Panel() const {
    return static_cast<TPanel*>(widget());
}

QString TPanelAccessible::CaptionText() const {
    return Panel()->SymbolFont() == TSymbolFont::None ? Panel()->Caption() : QString();
}

QAccessible::Role TPanelAccessible::role() const {
    if (CaptionText().isEmpty())
        return QAccessibleWidget::role();
    const bool hasControls = !Panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    return hasControls ? QAccessible::Grouping : QAccessible::StaticText;
}

QString TPanelAccessible::text(QAccessible::Text type) const {
    QString result = QAccessibleWidget::text(type);
    if (type == QAccessible::Name && result.isEmpty())
        result = CaptionText();
    return result;
}
