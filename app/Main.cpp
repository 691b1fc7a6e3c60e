#include "Main.h"

#include "TImageList.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QApplication>
#include <QCloseEvent>

TFormMain* FormMain = nullptr;

TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
    FormMain = this;
    CreateControls();
    FormCreate();
}

TFormMain::~TFormMain() {
    if (FormMain == this)
        FormMain = nullptr;
}

// Placeholder bodies: replaced by the real window.
void TFormMain::FormCreate() {
    Tokens = std::make_unique<std::vector<std::string>>();
    Client = std::make_unique<TPelboBnetClient>(this);
    ChannelView = std::make_unique<TPelboChannelView>(PanelChannelView);
}
void TFormMain::Status(const QString&, const QColor&) {}
void TFormMain::DebugAddLine(const QString&) {}
void TFormMain::Quit() { QApplication::quit(); }
void TFormMain::FormCloseQuery(bool& canClose) { canClose = true; }
void TFormMain::FormClose() {}
void TFormMain::ButtonExitClick() { Quit(); }
void TFormMain::ButtonMinimizeClick() { showMinimized(); }
bool TFormMain::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void TFormMain::closeEvent(QCloseEvent* event) { event->accept(); }
