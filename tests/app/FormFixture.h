#pragma once

// The main window as the tests need it: shown on the offscreen platform,
// with a fixed clock and a standard error box that records its texts, and
// a way to log it in at the loopback gateway.

#include "ApplicationError.h"
#include "Main.h"
#include "TChatLogView.h"
#include "TGatewayFixture.h"
#include "TPelboBnetClient.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

struct TFormFixture {
    std::unique_ptr<TFormMain> Form;
    QStringList Errors;
    QStringList Messages;
    // Milliseconds of the day for lines the program writes and lines that arrive.
    int ClockMSecs = 13 * 3600000 + 4 * 60000 + 5000;

    // The stamps follow the locale's long time format: the tests use one.
    explicit TFormFixture(const QLocale& locale = QLocale(QLocale::German, QLocale::Germany)) {
        QLocale::setDefault(locale);
        Form = std::make_unique<TFormMain>();
        // After the window, which installs the real box.
        ApplicationError::SetHandler([this](const QString& text) { Errors << text; });
        Form->ShowMessage = [this](const QString& text, const QString&) { Messages << text; };
        Form->Clock = [this] { return QTime::fromMSecsSinceStartOfDay(ClockMSecs); };
        Form->Client->Clock = Form->Clock;
        Form->show();
        QApplication::setActiveWindow(Form.get());
    }

    ~TFormFixture() {
        Form.reset();
        ApplicationError::SetHandler(nullptr);
    }

    // Connects through the connect button and completes the login: the
    // gateway's 2010 line completes it at once.
    bool LogIn(TGatewayFixture& gateway) {
        if (!gateway.Listen())
            return false;
        Form->EditAccount->setText(QStringLiteral("abc"));
        Form->EditPasswort->setText(QStringLiteral("xyz"));
        Form->EditServer->setText(TGatewayFixture::Host());
        Form->ServerPort = gateway.Port();
        Form->ButtonConnectClick();
        if (!gateway.WaitForClient() || !gateway.WaitForReceived(12))
            return false;
        gateway.SendSegment("2010 NAME abc\r\n");
        gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n");
        return QTest::qWaitFor([&] { return Form->Client->Active() && !Form->Client->HasData; });
    }

    // The log's lines as the widget holds them (none for an empty widget).
    QStringList LogLines() const {
        QStringList lines;
        for (qsizetype i = 0; i < Form->RichEditChat->LineCount(); ++i)
            lines << Form->RichEditChat->LineText(i);
        return lines;
    }
};
