#include "Main.h"

#include "ApplicationError.h"
#include "Options.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <exception>

namespace {

// The options panel's six controls for the settings, which work in bytes.
class TPanelControls final : public TOptionsControls {
public:
    explicit TPanelControls(TFormMain& form) : FForm(form) {}

    bool CheckTime() const override { return FForm.CheckTime->isChecked(); }
    void SetCheckTime(bool checked) override { FForm.CheckTime->setChecked(checked); }
    bool CheckJoinLeave() const override { return FForm.CheckJoinLeave->isChecked(); }
    void SetCheckJoinLeave(bool checked) override { FForm.CheckJoinLeave->setChecked(checked); }
    std::string EditAccount() const override {
        return TextCodec::ToBytes(FForm.EditAccount->text());
    }
    void SetEditAccount(const std::string& text) override {
        FForm.EditAccount->setText(TextCodec::FromBytes(text));
    }
    std::string EditPasswort() const override {
        return TextCodec::ToBytes(FForm.EditPasswort->text());
    }
    void SetEditPasswort(const std::string& text) override {
        FForm.EditPasswort->setText(TextCodec::FromBytes(text));
    }
    std::string EditServer() const override { return TextCodec::ToBytes(FForm.EditServer->text()); }
    void SetEditServer(const std::string& text) override {
        FForm.EditServer->setText(TextCodec::FromBytes(text));
    }
    std::string EditChannel() const override {
        return TextCodec::ToBytes(FForm.EditChannel->text());
    }
    void SetEditChannel(const std::string& text) override {
        FForm.EditChannel->setText(TextCodec::FromBytes(text));
    }

private:
    TFormMain& FForm;
};

// Store failures go to the standard error box and the program goes on;
// nothing may escape into the event loop.
template <class TAction> void ReportingFailures(TAction&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ApplicationError::Show(QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationError::Show(
            QStringLiteral("Unbekannter Fehler beim Zugriff auf die Einstellungen"));
    }
}

// The window's focused control, if any; also while another window is active.
QWidget* FocusedControl(const TFormMain& form) {
    QWidget* focus = form.focusWidget();
    return focus && form.isAncestorOf(focus) ? focus : nullptr;
}

// Hides the panel. True when that leaves the window without a focused
// control: the focus was inside the panel, or nowhere. (Qt would pass it on
// to the next control by itself; the window's rules decide instead.)
bool HidePanelLosingFocus(TPanel& panel, const TFormMain& form) {
    QWidget* focus = FocusedControl(form);
    const bool lost = !focus || panel.isAncestorOf(focus);
    panel.hide();
    return lost;
}

} // namespace

void TFormMain::LoadOptions() {
    ReportingFailures([this] {
        TPanelControls controls(*this);
        Settings::LoadOptions(*Settings::CreateUserSettingsStore(), controls,
                              TextCodec::ToBytes(kDefaultServer));
    });
}

void TFormMain::SaveOptions() {
    ReportingFailures([this] {
        const TPanelControls controls(*this);
        Settings::SaveOptions(*Settings::CreateUserSettingsStore(), controls);
    });
}

void TFormMain::ButtonOptionsLoadClick() {
    LoadOptions();
}

void TFormMain::ButtonOptionsSaveClick() {
    SaveOptions();
}

void TFormMain::ButtonOptionsClick() {
    if (PanelOptions->isHidden()) {
        PanelOptions->show();
        return;
    }
    if (HidePanelLosingFocus(*PanelOptions, *this))
        PanelControl->setFocus(Qt::OtherFocusReason);
}

void TFormMain::ButtonOptionsCloseClick() {
    if (!HidePanelLosingFocus(*PanelOptions, *this))
        return;
    // isVisible and isEnabled look at every panel around the memo as well.
    if (MemoInput->isVisible() && MemoInput->isEnabled()) {
        MemoInput->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focus = FocusedControl(*this)) {
        focus->clearFocus();
    }
}

// Enter (13) would act as the window's default action or reach the edit;
// neither is wanted in the connection fields.
void TFormMain::EditPasswortKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
    if (key == 13)
        key = 0;
}

void TFormMain::EditAccountKeyPress(QObject*, char& key) {
    if (key == '\r' || key == '\n')
        key = 0;
}
