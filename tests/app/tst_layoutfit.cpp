// The window's controls as they show, at start, in a session and paused:
// every caption fits its box in the font in force, and the controls that
// follow the window's edges lie within the window without covering one
// another. On screens of real sizes and scalings, each a run of its own
// (TScreenRun.h); the captions also with one face as the only one the
// system has (a fontconfig file of the test's own), and in this process
// with the machine's fonts, as the program meets them under wine too.

#include "TCaptionFit.h"
#include "TControlLayout.h"
#include "TFormHarness.h"
#include "TScreenRun.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <functional>

namespace {

constexpr char kChildVariable[] = "PELBO_LAYOUTFIT_CHILD";
constexpr char kCheckVariable[] = "PELBO_LAYOUTFIT_CHECK";
constexpr char kFaceVariable[] = "PELBO_LAYOUTFIT_FACE";

QString RectText(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Name(const QWidget* control) {
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

// Every visible caption that draws past its box: wider or higher than the
// box in the control's font; and, with a face given, every caption in
// another face. A window smaller than the grip's lower limit (a screen
// smaller than that) squeezes the pause bar's counter below what any font
// fills; there a caption at the smallest step is the best there is.
QStringList CaptionFaults(const TFormMain& form, const QString& face) {
    QStringList faults;
    const bool belowLowerLimit = form.width() < 400 || form.height() < 300;
    int captions = 0;
    for (const QWidget* control : form.findChildren<QWidget*>()) {
        if (!control->isVisible() || control->isWindow())
            continue;
        const QString caption = TCaptionFit::Caption(control);
        const QRect box = TCaptionFit::CaptionBox(control);
        if (caption.isEmpty())
            continue;
        ++captions;
        const QFontMetrics metrics(control->font());
        const QSize needs(metrics.horizontalAdvance(caption), metrics.height());
        const bool smallest = control->font().pixelSize() == TCaptionFit::kSmallestPixels;
        if ((needs.width() > box.width() || needs.height() > box.height()) &&
            !(smallest && belowLowerLimit))
            faults << QStringLiteral("%1 \"%2\" needs %3 x %4 px in %5 px, has %6 x %7")
                          .arg(Name(control), caption)
                          .arg(needs.width())
                          .arg(needs.height())
                          .arg(control->font().pixelSize())
                          .arg(box.width())
                          .arg(box.height());
        if (!face.isEmpty() && QFontInfo(control->font()).family() != face)
            faults << QStringLiteral("%1 shows in %2")
                          .arg(Name(control), QFontInfo(control->font()).family());
    }
    if (captions == 0)
        faults << QStringLiteral("no caption shows");
    // A column of captions does not mix sizes.
    using TColumn = std::vector<const QWidget*>;
    const TColumn columns[] = {
        {form.StaticText1, form.StaticText2, form.StaticText3, form.StaticText4},
        {form.CheckTime, form.CheckJoinLeave},
        {form.ButtonChatClear, form.ButtonChatSave},
        {form.ButtonOptionsLoad, form.ButtonOptionsSave}};
    for (const auto& column : columns)
        for (const QWidget* control : column)
            if (control->font().pixelSize() != column.front()->font().pixelSize())
                faults << QStringLiteral("%1 in %2 px beside %3 in %4 px")
                              .arg(Name(control))
                              .arg(control->font().pixelSize())
                              .arg(Name(column.front()))
                              .arg(column.front()->font().pixelSize());
    return faults;
}

// A control's rectangle in the window, and the part of it that its parents
// let show.
QRect InWindow(const QWidget* control, const QWidget* window) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QRect ShowingPart(const QWidget* control, const QWidget* window) {
    QRect part = InWindow(control, window);
    for (const QWidget* parent = control->parentWidget(); parent && parent != window;
         parent = parent->parentWidget())
        part &= InWindow(parent, window);
    return part & window->rect();
}

// The visible controls the layout places by anchors rather than docks.
std::vector<const QWidget*> AnchoredControls(const TFormMain& form) {
    std::vector<const QWidget*> controls;
    for (const QWidget* control : form.findChildren<QWidget*>()) {
        const QWidget* parent = control->parentWidget();
        if (!control->isVisible() || control->isWindow() || GetAlign(control) != TAlign::None ||
            !(qobject_cast<const TPanel*>(parent) || qobject_cast<const QGroupBox*>(parent)))
            continue;
        controls.push_back(control);
    }
    return controls;
}

// Every control that follows the right or bottom edge but lies outside its
// parent or the window, and every two anchored controls whose showing parts
// overlap, but for the input memo, which is meant to cover the combo box
// but for its drop-down button.
QStringList ReachFaults(const TFormMain& form) {
    QStringList faults;
    const std::vector<const QWidget*> controls = AnchoredControls(form);
    for (const QWidget* control : controls) {
        const TControlLayout* layout = TControlLayout::Find(control);
        if (!layout || !(layout->Anchors & (akRight | akBottom)))
            continue;
        const QRect r = InWindow(control, &form);
        if (!form.rect().contains(r) ||
            !control->parentWidget()->rect().contains(control->geometry()))
            faults << QStringLiteral("%1 %2 lies outside %3 %4 or the window %5")
                          .arg(Name(control), RectText(r), Name(control->parentWidget()),
                               RectText(control->parentWidget()->rect()), RectText(form.rect()));
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if ((a == form.MemoInput && b == form.ComboInput) ||
                (a == form.ComboInput && b == form.MemoInput))
                continue;
            const QRect overlap = ShowingPart(a, &form) & ShowingPart(b, &form);
            if (!overlap.isEmpty())
                faults << QStringLiteral("%1 and %2 overlap at %3")
                              .arg(Name(a), Name(b), RectText(overlap));
        }
    }
    return faults;
}

using TCheck = std::function<QStringList(const TFormMain&)>;

// The window at start, logged in at the harness's gateway, and paused:
// each fault with the phase it showed in.
QStringList FaultsInEachPhase(const TCheck& check) {
    TFormHarness harness(kSessionSetUp);
    QStringList faults;
    const auto note = [&](const char* phase) {
        QCoreApplication::processEvents();
        for (const QString& fault : check(*harness.Form))
            faults << QLatin1String(phase) + QLatin1String(": ") + fault;
    };
    note("start");
    if (!harness.LogIn())
        return faults << QStringLiteral("no login");
    note("in a session");
    TFormHarness::Click(harness.Form->ButtonChatPause);
    if (!harness.Form->Paused)
        return faults << QStringLiteral("no pause");
    note("paused");
    return faults;
}

TCheck CheckOf(const QByteArray& name, const QString& face) {
    if (name == "reach")
        return &ReachFaults;
    return [face](const TFormMain& form) { return CaptionFaults(form, face); };
}

// In a copy on a screen of its own: the faults, one a line.
int ReportFaults(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QString face = qEnvironmentVariable(kFaceVariable);
    for (const QString& fault : FaultsInEachPhase(CheckOf(qgetenv(kCheckVariable), face)))
        std::printf("%s\n", qPrintable(fault));
    return 0;
}

// A fontconfig set-up with one face as the only one: its regular and bold
// files from the Debian package that has them, and a cache of its own.
struct TOneFace {
    const char* Family;
    const char* Folder;
    const char* Regular;
    const char* Bold;
};
constexpr TOneFace kFaces[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/", "LiberationSans-Regular.ttf",
     "LiberationSans-Bold.ttf"},
};

bool WriteFontConfig(const TOneFace& face, const QTemporaryDir& dir, QString& failure) {
    const QString fonts = dir.filePath(QStringLiteral("fonts"));
    if (!QDir().mkpath(fonts)) {
        failure = QStringLiteral("no font folder");
        return false;
    }
    for (const char* file : {face.Regular, face.Bold}) {
        const QString from = QLatin1String(face.Folder) + QLatin1String(file);
        if (!QFile::copy(from, fonts + QLatin1Char('/') + QLatin1String(file))) {
            failure = from + QStringLiteral(" is missing (the test command installs it)");
            return false;
        }
    }
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("no fontconfig file");
        return false;
    }
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>%1</dir>\n"
                                "  <cachedir>%2</cachedir>\n</fontconfig>\n")
                     .arg(fonts, dir.filePath(QStringLiteral("cache")))
                     .toUtf8());
    return true;
}

QString FaultsOnScreen(QSize screen, const QString& scale, const QProcessEnvironment& extra) {
    QString failure;
    const std::optional<QByteArray> report =
        RunOnScreen(screen, scale, kChildVariable, extra, failure);
    return report ? QString::fromUtf8(*report).trimmed() : failure;
}

} // namespace

class TestLayoutFit : public QObject {
    Q_OBJECT
private slots:
    void captionsFitInTheMachinesFonts();
    void captionsFitInOneFace_data();
    void captionsFitInOneFace();
    void anchoredControlsLieInTheWindow_data();
    void anchoredControlsLieInTheWindow();
};

void TestLayoutFit::captionsFitInTheMachinesFonts() {
    const QStringList faults = FaultsInEachPhase(CheckOf("captions", QString()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayoutFit::captionsFitInOneFace_data() {
    QTest::addColumn<int>("face");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    for (int face = 0; face < int(std::size(kFaces)); ++face)
        for (const TTestScreen& screen : TestScreens())
            // clang-format off
            QTest::newRow(qPrintable(QLatin1String(kFaces[face].Family) + QLatin1String(", ") + screen.Name)) << face << screen.Size << screen.Scale;
    // clang-format on
}

void TestLayoutFit::captionsFitInOneFace() {
#ifdef Q_OS_WIN
    QSKIP("fontconfig picks the faces only where the program runs on it");
#endif
    QFETCH(int, face);
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QTemporaryDir dir;
    QString failure;
    QVERIFY2(dir.isValid() && WriteFontConfig(kFaces[face], dir, failure), qPrintable(failure));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("FONTCONFIG_FILE"), dir.filePath(QStringLiteral("fonts.conf")));
    extra.insert(QString::fromLatin1(kCheckVariable), QStringLiteral("captions"));
    extra.insert(QString::fromLatin1(kFaceVariable), QLatin1String(kFaces[face].Family));
    const QString faults = FaultsOnScreen(screen, scale, extra);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestLayoutFit::anchoredControlsLieInTheWindow_data() {
    AddTestScreens();
}

void TestLayoutFit::anchoredControlsLieInTheWindow() {
#ifdef Q_OS_WIN
    QSKIP("the screens are those of the offscreen platform");
#endif
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(kCheckVariable), QStringLiteral("reach"));
    const QString faults = FaultsOnScreen(screen, scale, extra);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return ReportFaults(argc, argv);
    QApplication application(argc, argv);
    TestLayoutFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layoutfit.moc"
