// What the program sets up around its window: the platform, Qt's own texts
// in German and the icon.

#include "LayoutFont.h"
#include "NamedColors.h"
#include "StartUp.h"
#include "TFormHarness.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <limits>
#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// Takes over the menu: createStandardContextMenu() hands its caller a new one, and the texts are
// copied out before the delete below. Separators are skipped, so the result lines up with a plain
// list of expected texts.
QStringList ActionTexts(QMenu* menu) {
    QStringList texts;
    // Qt appends the shortcut to the text after a tab; the section before the first tab drops it,
    // so "&Kopieren\tCtrl+C" becomes "&Kopieren" whatever keys the platform uses.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    delete menu;
    return texts;
}

// Searches children at every depth. Buttons hidden inside the parent are left out, since a dialog
// may own buttons that it does not offer.
QStringList ButtonTexts(const QWidget* parent) {
    QStringList texts;
    for (const QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->isVisibleTo(parent))
            texts << button->text();
    return texts;
}

// Compares the icon at one size, pixel for pixel, with the PNG in the resources. Both sides go to
// the same format first, so that only the picture counts and not how it was stored.
bool SameImage(const QIcon& icon, int size) {
    const QImage expected = QImage(QStringLiteral(":/emblem/pelbo-%1.png").arg(size))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown = icon.pixmap(QSize(size, size))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Two null images compare equal, so without the null check a missing resource and an empty
    // icon would pass together.
    return !expected.isNull() && shown == expected;
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void platform_data();
    void platform();
    void icons();
    void windowBuiltInLayoutFont();
    void historyFieldComesWhenTheBoxShows();
    void saveDialogInGerman();
    void saveDialogFolders();
    void saveDialogStartsInDocuments();
    void contextMenusInGerman();
#ifdef Q_OS_WIN
    void marksItselfRunning();
#endif
};

void TestStartUp::platform_data() {
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("platform");
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The one row that expects a platform list: nothing is chosen and a display is set. Qt tries
    // such a list in order, here xcb and then wayland.
    QTest::newRow("nothing chosen, X11 there") << QByteArray() << QByteArray(":0") << "xcb;wayland";
#else
    // Where X11 does not exist, a DISPLAY (wine sets one) changes nothing.
    QTest::newRow("nothing chosen, a display set") << QByteArray() << QByteArray(":0") << "";
#endif
    QTest::newRow("nothing chosen, only Wayland") << QByteArray() << QByteArray() << "";
    // The display is set as in the first row, so the choice alone makes the result empty.
    QTest::newRow("Wayland chosen") << QByteArray("wayland") << QByteArray(":0") << "";
    QTest::newRow("offscreen chosen") << QByteArray("offscreen") << QByteArray() << "";
    QTest::newRow("xcb chosen") << QByteArray("xcb") << QByteArray(":1") << "";
}

void TestStartUp::platform() {
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, display);
    QFETCH(QString, platform);
    QCOMPARE(StartUp::PlatformFor(chosen, display), platform);
}

// The start shows the emblem's small images only, from their raw pixels;
// the large one joins the program's icon once the first frame is on screen.
void TestStartUp::icons() {
    StartUp::SetUpApplication(*qApp);
    TFormHarness f;
    const QList<QSize> small = {QSize(16, 16), QSize(32, 32), QSize(48, 48)};
    QCOMPARE(QApplication::windowIcon().availableSizes(), small);
    QCOMPARE(f.Form->windowIcon().availableSizes(), small);
    // Read from raw pixels, the small images are the PNGs' to the pixel.
    for (const int size : {16, 32, 48})
        QVERIFY2(SameImage(QApplication::windowIcon(), size), qPrintable(QString::number(size)));
    StartUp::AfterFirstFrame(f.Form.get());
    f.Form->show();
    QTRY_COMPARE(QApplication::windowIcon().availableSizes().size(), 4);
    for (const QIcon& icon : {f.Form->windowIcon(), QApplication::windowIcon()}) {
        QCOMPARE(icon.availableSizes(), small + QList<QSize>{QSize(256, 256)});
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(SameImage(icon, size), qPrintable(QString::number(size)));
    }
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("= Pelbo ="));
}

// The window built with the layout's font as the application's shows every
// control in the font it shows otherwise; the application then has its
// own font again, for the dialogs and tooltips.
void TestStartUp::windowBuiltInLayoutFont() {
    const QFont systemFont = QApplication::font();
    TFormHarness plain;
    std::unique_ptr<TFormHarness> built;
    QFont during;
    StartUp::InLayoutFont([&] {
        during = QApplication::font();
        built = std::make_unique<TFormHarness>();
    });
    QCOMPARE(during, LayoutFont(11));
    QCOMPARE(QApplication::font(), systemFont);
    const QList<QWidget*> expected = plain.Form->findChildren<QWidget*>();
    const QList<QWidget*> shown = built->Form->findChildren<QWidget*>();
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i]->objectName(), expected[i]->objectName());
        QVERIFY2(shown[i]->font() == expected[i]->font(),
                 qPrintable(expected[i]->objectName() + ": " + shown[i]->font().toString() + " / " +
                            expected[i]->font().toString()));
    }
}

// The history box, hidden until the login, makes its text field as it
// first shows; the field is then as it was when the box made it at once.
void TestStartUp::historyFieldComesWhenTheBoxShows() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.ComboInput->lineEdit());
    form.PanelChatInput->show();
    QLineEdit* field = form.ComboInput->lineEdit();
    QVERIFY(field);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->maxLength(), std::numeric_limits<int>::max());
    QCOMPARE(field->font().pixelSize(), 11);
    QVERIFY(field->font().bold());
    QCOMPARE(field->palette().color(QPalette::Base), NamedColors::kGrey);
    QCOMPARE(field->palette().color(QPalette::Text), NamedColors::kWhite);
    // What is typed into it goes to the input line.
    QTest::keyClicks(field, QStringLiteral("abc"));
    QCOMPARE(form.MemoInput->toPlainText(), QStringLiteral("abc"));
    // Hidden and shown again, it keeps the one field.
    form.PanelChatInput->hide();
    form.PanelChatInput->show();
    QCOMPARE(form.ComboInput->lineEdit(), field);
}

// The dialog of "Speichern", opened by the button, and its question before
// it replaces a file.
void TestStartUp::saveDialogInGerman() {
    // Loaded before the form exists, because widgets may fetch their texts as they are created.
    QVERIFY2(StartUp::LoadGermanQtTexts(*qApp), "Qt's German texts (qt6-translations-l10n)");
    TFormHarness f;
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("alt.txt"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString title;
    QStringList labels, buttons, question, answers;
    // Queued before ButtonChatSaveClick(), which stays in the dialog's event loop until the dialog
    // closes. The findings go into the locals above and are compared after that.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = f.Form->DialogSaveChat;
        QVERIFY(dialog && dialog->isVisible());
        title = dialog->windowTitle();
        // A label that is not found is left out, and the shorter list then fails the comparison
        // below.
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto label = dialog->findChild<QLabel*>(QLatin1String(name)))
                labels << label->text();
        buttons = ButtonTexts(dialog);
        // Queued before the click on Save for the same reason: the question blocks that click
        // until this answers "No".
        QTimer::singleShot(0, [&] {
            auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            question << box->text();
            answers = ButtonTexts(box);
            box->button(QMessageBox::No)->click();
        });
        dialog->selectFile(existing);
        // Asks, and stays open after "Nein".
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        // Ends the dialog, and with it the blocked call, without saving.
        dialog->reject();
    });
    f.Form->ButtonChatSaveClick();
    QCOMPARE(title, QStringLiteral("Speichern unter"));
    QCOMPARE(labels, (QStringList{"Suchen in:", "Datei&name:", "Dateien des Typs:"}));
    QVERIFY2(buttons.contains(QStringLiteral("S&peichern")), qPrintable(buttons.join('|')));
    QVERIFY2(buttons.contains(QStringLiteral("Abbrechen")), qPrintable(buttons.join('|')));
    QCOMPARE(question, QStringList{QStringLiteral("Die Datei alt.txt existiert bereits.\n"
                                                  "Soll sie überschrieben werden?")});
    QCOMPARE(answers, (QStringList{"&Ja", "&Nein"}));
    QCOMPARE(f.Errors, QStringList());
}

namespace {

// What the save dialog showed when it opened: its folder, caption and
// filters; then it saves answer (a file name) or, with none, is cancelled.
struct TDialogSeen {
    QString Folder;
    QString Title;
    QStringList Filters;
    QString Selected;
};

TDialogSeen RunSaveDialog(TFormMain& form, const QString& answer) {
    TDialogSeen seen;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = form.DialogSaveChat;
        QVERIFY(dialog && dialog->isVisible());
        seen.Folder = dialog->directory().absolutePath();
        seen.Title = dialog->windowTitle();
        seen.Filters = dialog->nameFilters();
        seen.Selected = dialog->selectedNameFilter();
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(answer);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    form.ButtonChatSaveClick();
    return seen;
}

} // namespace

// The dialog opens where it is given the first time, then where the last
// file went; a cancelled dialog changes nothing. Its caption and filters.
void TestStartUp::saveDialogFolders() {
    QVERIFY2(StartUp::LoadGermanQtTexts(*qApp), "Qt's German texts (qt6-translations-l10n)");
    TFormHarness f;
    QTemporaryDir first, other;
    QVERIFY(first.isValid() && other.isValid());
    f.Form->FirstSaveFolder = first.path();
    const QString folderOf = QFileInfo(other.path()).canonicalFilePath();

    TDialogSeen seen = RunSaveDialog(*f.Form, other.filePath(QStringLiteral("log.txt")));
    QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(),
             QFileInfo(first.path()).canonicalFilePath());
    QCOMPARE(seen.Title, QStringLiteral("Speichern unter"));
#ifdef Q_OS_WIN
    const QString allFiles = QStringLiteral("Alle Dateien (*.*)");
#else
    const QString allFiles = QStringLiteral("Alle Dateien (*)");
#endif
    QCOMPARE(seen.Filters, (QStringList{QStringLiteral("Textdateien (*.txt)"), allFiles}));
    QCOMPARE(seen.Selected, QStringLiteral("Textdateien (*.txt)"));
    QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("log.txt"))));

    // Cancelled in the folder of the last save: it stays the one.
    seen = RunSaveDialog(*f.Form, QString());
    QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(), folderOf);
    seen = RunSaveDialog(*f.Form, QString());
    QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(), folderOf);
    QCOMPARE(f.Errors, QStringList());
}

// Without a folder of its own, the user's documents folder; here one of the
// test's, where the system lets it be named, so that the user's own is left
// alone (the dialog is only opened and cancelled).
void TestStartUp::saveDialogStartsInDocuments() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString documents = config.filePath(QStringLiteral("Dokumente"));
    QVERIFY(QDir().mkpath(documents));
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    dirs.close();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&] {
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
#else
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir())
        QSKIP("this system has no documents folder");
#endif
    TFormHarness f;
    // The working folder, where the dialog would open by itself.
    QTemporaryDir working;
    QVERIFY(working.isValid());
    const QString oldWorking = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    const TDialogSeen seen = RunSaveDialog(*f.Form, QString());
    QVERIFY(QDir::setCurrent(oldWorking));
    QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(), QFileInfo(documents).canonicalFilePath());
}

#ifdef Q_OS_WIN
// The name that the installer and the uninstaller look for, in this session
// and in the global namespace, held from the call on.
void TestStartUp::marksItselfRunning() {
    const std::wstring global = std::wstring(L"Global\\") + StartUp::kRunningMarker;
    for (const std::wstring& name : {std::wstring(StartUp::kRunningMarker), global})
        QVERIFY(!::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    QVERIFY(StartUp::MarkRunning());
    for (const std::wstring& name : {std::wstring(StartUp::kRunningMarker), global}) {
        const HANDLE handle = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        QVERIFY2(handle, qPrintable(QString::fromStdWString(name)));
        ::CloseHandle(handle);
    }
    QCOMPARE(QString::fromWCharArray(StartUp::kRunningMarker), QStringLiteral("org.example.Pelbo"));
}
#endif

// The right-click menus of the four edits, the input line and the history box.
void TestStartUp::contextMenusInGerman() {
    QVERIFY2(StartUp::LoadGermanQtTexts(*qApp), "Qt's German texts (qt6-translations-l10n)");
    TFormHarness f;
    TFormMain& form = *f.Form;
    // The history box has its text field once it shows, as at the login.
    form.show();
    form.PanelChatInput->show();
    QVERIFY(form.ComboInput->lineEdit());
    const QStringList german{"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",  "&Kopieren",
                             "Einf&ügen",   "Löschen",           "Alles auswählen"};
    for (QLineEdit* edit : {form.EditAccount, form.EditPasswort, form.EditServer, form.EditChannel,
                            form.ComboInput->lineEdit()})
        QCOMPARE(ActionTexts(edit->createStandardContextMenu()), german);
    // A plain text edit offers the same, in its own order.
    const QStringList memo = ActionTexts(form.MemoInput->createStandardContextMenu());
    for (const QString& text : german)
        QVERIFY2(memo.contains(text), qPrintable(text));
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
