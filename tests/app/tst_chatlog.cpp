#include "Main.h"

#include "ApplicationError.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

namespace {

// The colour runs of a block: where each run starts and its colour.
QList<std::pair<int, QColor>> ColorRuns(const QTextBlock& block) {
    QList<std::pair<int, QColor>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QColor color = it.fragment().charFormat().foreground().color();
        if (runs.isEmpty() || runs.back().second != color)
            runs.append({it.fragment().position() - block.position(), color});
    }
    return runs;
}

} // namespace

class TestChatLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void prefixAndColors_data();
    void prefixAndColors();

private:
    std::unique_ptr<TFormMain> Form;
    QStringList Errors;
};

void TestChatLog::init() {
    Form = std::make_unique<TFormMain>();
    Errors.clear();
    ApplicationError::SetHandler([this](const QString& text) { Errors << text; });
    Form->Clock = [] { return QTime(13, 4, 5); };
    Form->show();
}

void TestChatLog::cleanup() {
    Form.reset();
}

void TestChatLog::prefixAndColors_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QColor>("color");
    QTest::newRow("PELBO") << "PELBO" << QColor(128, 128, 0);
    QTest::newRow("WHISPER") << "WHISPER" << QColor(0, 128, 0);
    QTest::newRow("whisper stays black") << "whisper" << QColor(0, 0, 0);
    QTest::newRow("CHANNEL") << "CHANNEL" << QColor(128, 128, 128);
    QTest::newRow("ERROR") << "ERROR" << QColor(255, 0, 0);
    QTest::newRow("INFO") << "INFO" << QColor(0, 0, 128);
    QTest::newRow("TALK") << "TALK" << QColor(0, 0, 0);
}

void TestChatLog::prefixAndColors() {
    QFETCH(QString, category);
    QFETCH(QColor, color);
    Form->AddLine(QStringLiteral("hello"), category);
    const QTextBlock block = Form->RichEditChat->document()->firstBlock();
    QCOMPARE(block.text(), QStringLiteral("[13:04:05]  hello"));
    QCOMPARE(ColorRuns(block), (QList<std::pair<int, QColor>>{{0, QColor(0, 0, 0)}, {12, color}})
                                   .mid(0, color == QColor(0, 0, 0) ? 1 : 2));
    QCOMPARE(Form->LabelPause->text(), QStringLiteral("Es sind 1 Zeile(n) im Chatpuffer."));
}

QTEST_MAIN(TestChatLog)
#include "tst_chatlog.moc"
