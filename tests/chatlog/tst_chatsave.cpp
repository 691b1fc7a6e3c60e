// Saving a chat log as a file, without the window: what a file holds, the
// texts of the errors, and where the file system gets in the way (a folder
// the user may not write to around a file the user may write, a link into
// such a folder, and a full disk).

#include "TChatLog.h"
#include "TChatLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A log of the given messages, without stamps.
std::unique_ptr<TChatLog> LogOf(const QList<QByteArray>& messages) {
    auto log = std::make_unique<TChatLog>();
    for (const QByteArray& message : messages)
        log->Append(TChatLogStore::kNoStamp, std::string_view(message.constData(), message.size()),
                    TLineColor::Black);
    return log;
}

// The errors of a save: none, or its one text.
QStringList Errors(const std::optional<QString>& error) {
    return error ? QStringList{*error} : QStringList();
}

#ifdef Q_OS_UNIX
// Root passes every permission check; to meet the checks a user meets, the
// save runs with the file-system rights of an unprivileged user id.
constexpr uid_t kNobody = 65534;

class TUserRights {
public:
    TUserRights() {
        if (geteuid() == 0)
            Dropped_ = seteuid(kNobody) == 0;
    }
    ~TUserRights() {
        // The rest of the run would go on without root's rights.
        if (Dropped_ && seteuid(0) != 0)
            qFatal("cannot take back root's rights");
    }
    TUserRights(const TUserRights&) = delete;
    TUserRights& operator=(const TUserRights&) = delete;

private:
    bool Dropped_ = false;
};

// Makes path belong to the user the save runs as.
bool GiveToUser(const QString& path) {
    return geteuid() != 0 || chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

// Fills the file system of folder until nothing more fits.
bool Fill(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    return true;
}
#endif

} // namespace

class TestChatSave : public QObject {
    Q_OBJECT
private slots:
    void writesTheLines_data();
    void writesTheLines();
    void failureKeepsTheOldFile_data();
    void failureKeepsTheOldFile();
    void errorTexts_data();
    void errorTexts();
#ifdef Q_OS_UNIX
    void folderNotWritable_data();
    void folderNotWritable();
    void fullDisk_data();
    void fullDisk();
#endif
};

void TestChatSave::writesTheLines_data() {
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("saved");
    // clang-format off
    QTest::newRow("empty log") << QList<QByteArray>{} << QByteArray();
    QTest::newRow("three lines") << QList<QByteArray>{"eins", "", "drei"} << QByteArray("eins\r\n\r\ndrei\r\n");
    // clang-format on
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            every += char(b);
    // clang-format off
    QTest::newRow("every byte but CR and LF") << QList<QByteArray>{every} << every + "\r\n";
    QTest::newRow("CR and LF become blanks") << QList<QByteArray>{"a\r\nb", "c\nd"} << QByteArray("a  b\r\nc d\r\n");
    // clang-format on
    // The log wraps such a run at hidden break points; the save has none.
    const QByteArray run(100000, 'x');
    QTest::newRow("a long run without a blank") << QList<QByteArray>{run, "z"} << run + "\r\nz\r\n";
    // More than one piece of the writer's buffer, lines across its edges.
    QList<QByteArray> many;
    QByteArray manySaved;
    for (int i = 0; i < 5000; ++i) {
        many << QByteArray::number(i).repeated(7);
        manySaved += many.constLast() + "\r\n";
    }
    QTest::newRow("5000 lines") << many << manySaved;
}

// The log's bytes, each line ending in CR LF, over a longer old file, and
// nothing left beside it.
void TestChatSave::writesTheLines() {
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.txt"));
    QVERIFY(WriteAll(path, "an old and much longer file that the save replaces"));
    const auto log = LogOf(messages);
    QCOMPARE(Errors(TChatLogFile(path).Write(*log)), QStringList());
    QCOMPARE(ReadAll(path), saved);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chat.txt"});
    // A new file the same.
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    QCOMPARE(Errors(TChatLogFile(fresh).Write(*log)), QStringList());
    QCOMPARE(ReadAll(fresh), saved);
}

void TestChatSave::failureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("folder missing") << "missing/chat.txt" << false << "Ungültiger Dateiname";
    QTest::newRow("a file in the path") << "old.txt/chat.txt" << false << "Ungültiger Dateiname";
    // (A writable file in a read-only folder is written in place: folderNotWritable.)
    QTest::newRow("read-only file in a read-only folder") << "old.txt" << true << "Dateizugriff verweigert";
    QTest::newRow("a folder in place of the file") << "folder" << false << "Dateizugriff verweigert";
#ifdef Q_OS_WIN
    QTest::newRow("a character no file name may hold") << "a<b.txt" << false << "Ungültiger Dateiname";
#endif
    // clang-format on
}

void TestChatSave::failureKeepsTheOldFile() {
    QFETCH(QString, target);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, error);
#ifdef Q_OS_UNIX
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("file permissions do not bind root (folderNotWritable drops them)");
#endif
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    QVERIFY(WriteAll(old, "the good old file\r\n"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(old, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const auto log = LogOf({"neu"});
    const QStringList errors = Errors(TChatLogFile(dir.filePath(target)).Write(*log));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(errors, QStringList{error});
    QCOMPARE(ReadAll(old), QByteArray("the good old file\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"folder", "old.txt"}));
}

void TestChatSave::errorTexts_data() {
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("text");
#ifdef Q_OS_WIN
    // Windows' own numbers, which the texts are named after.
    // clang-format off
    QTest::newRow("file not found") << int(ERROR_FILE_NOT_FOUND) << "Datei nicht gefunden";
    QTest::newRow("path not found") << int(ERROR_PATH_NOT_FOUND) << "Ungültiger Dateiname";
    QTest::newRow("invalid name") << int(ERROR_INVALID_NAME) << "Ungültiger Dateiname";
    QTest::newRow("too many open files") << int(ERROR_TOO_MANY_OPEN_FILES) << "Zu viele geöffnete Dateien";
    QTest::newRow("access denied") << int(ERROR_ACCESS_DENIED) << "Dateizugriff verweigert";
    QTest::newRow("disk full") << int(ERROR_DISK_FULL) << "Zu wenig Speicherplatz";
    QTest::newRow("handle disk full") << int(ERROR_HANDLE_DISK_FULL) << "Zu wenig Speicherplatz";
    QTest::newRow("sharing violation") << int(ERROR_SHARING_VIOLATION) << "E/A-Fehler 32";
    // clang-format on
#else
    QTest::newRow("ENOENT") << ENOENT << "Ungültiger Dateiname";
    QTest::newRow("ENOTDIR") << ENOTDIR << "Ungültiger Dateiname";
    QTest::newRow("EMFILE") << EMFILE << "Zu viele geöffnete Dateien";
    QTest::newRow("ENFILE") << ENFILE << "Zu viele geöffnete Dateien";
    QTest::newRow("EACCES") << EACCES << "Dateizugriff verweigert";
    QTest::newRow("EPERM") << EPERM << "Dateizugriff verweigert";
    QTest::newRow("EROFS") << EROFS << "Dateizugriff verweigert";
    QTest::newRow("EISDIR") << EISDIR << "Dateizugriff verweigert";
    QTest::newRow("ENOSPC") << ENOSPC << "Zu wenig Speicherplatz";
#ifdef EDQUOT
    QTest::newRow("EDQUOT") << EDQUOT << "Zu wenig Speicherplatz";
#endif
    QTest::newRow("EIO") << EIO << QStringLiteral("E/A-Fehler %1").arg(EIO);
#endif
}

void TestChatSave::errorTexts() {
    QFETCH(int, errorNumber);
    QFETCH(QString, text);
    QCOMPARE(TChatLogFile::ErrorText(errorNumber), text);
}

#ifdef Q_OS_UNIX

void TestChatSave::folderNotWritable_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<QString>("error");
    QTest::newRow("writable file: written in place") << true << true << "";
    QTest::newRow("read-only file") << true << false << "Dateizugriff verweigert";
    QTest::newRow("new file") << false << false << "Dateizugriff verweigert";
}

void TestChatSave::folderNotWritable() {
    QFETCH(bool, fileExists);
    QFETCH(bool, fileWritable);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The user may pass through the test's folder but not write the inner one.
    const auto passable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), passable | QFile::WriteOwner));
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString path = QDir(folder).filePath(QStringLiteral("chat.txt"));
    const QByteArray old("an old log, longer than the new one\r\n");
    if (fileExists) {
        QVERIFY(WriteAll(path, old));
        QVERIFY(GiveToUser(path));
        QVERIFY(QFile::setPermissions(path, fileWritable ? QFile::ReadOwner | QFile::WriteOwner
                                                         : QFile::ReadOwner));
    }
    QVERIFY(QFile::setPermissions(folder, passable));
    const auto log = LogOf({"neu"});
    QStringList errors;
    {
        const TUserRights user;
        // A temporary folder inside one closed to other users (TMPDIR under
        // root's home) hides the test's files from the unprivileged user.
        if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), X_OK, AT_EACCESS) != 0)
            QSKIP("the temporary folder is out of reach of an unprivileged user");
        errors = Errors(TChatLogFile(path).Write(*log));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(ReadAll(path), !fileExists       ? QByteArray("<missing>")
                            : error.isEmpty() ? QByteArray("neu\r\n")
                                              : old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             fileExists ? QStringList{"chat.txt"} : QStringList());
}

void TestChatSave::fullDisk_data() {
    if (qEnvironmentVariableIsEmpty("PELBO_FULL_DISK_DIR"))
        QSKIP("needs a small file system in PELBO_FULL_DISK_DIR (scripts/test.d/25-full-disk.sh)");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("inPlace"); // in a folder the user may not write to
    QTest::addColumn<int>("lines");
    // The old file is 16 KiB long, a hole after its text: writing in place
    // needs new room past the first 4 KiB, and fails there.
    QTest::addColumn<bool>("hole");
    QTest::addColumn<bool>("readable");     // by the user, so that it can be copied
    QTest::addColumn<bool>("copyInMemory"); // else in a file of the temporary folder
    QTest::addColumn<QString>("note");      // after the error, for a file left incomplete
    // Saved through a link in a folder the user may write to, which leads to
    // the file in its own folder.
    QTest::addColumn<bool>("link");
    const QString lost = QStringLiteral("\n\nDie Datei ist jetzt womöglich unvollständig, und ihr "
                                        "alter Inhalt ließ sich nicht erhalten.");
    // clang-format off
    QTest::newRow("a short log over an old file") << true << false << 1 << false << true << true << "" << false;
    QTest::newRow("a short log as a new file") << false << false << 1 << false << true << true << "" << false;
    QTest::newRow("a long log over an old file") << true << false << 1000 << false << true << true << "" << false;
    QTest::newRow("a long log written in place") << true << true << 1000 << false << true << true << "" << false;
    QTest::newRow("in place, failing in the middle: put back from memory") << true << true << 250 << true << true << true << "" << false;
    QTest::newRow("in place, failing in the middle: put back from a copy file") << true << true << 250 << true << true << false << "" << false;
    QTest::newRow("in place, failing in the middle of a file the user may not read") << true << true << 250 << true << false << true << lost << false;
    QTest::newRow("a long log through a link, in place") << true << true << 1000 << false << true << true << "" << true;
    QTest::newRow("through a link, failing in the middle: put back") << true << true << 250 << true << true << true << "" << true;
    // clang-format on
}

// On a small file system that the full-disk test step mounts (as root) and
// names in PELBO_FULL_DISK_DIR.
void TestChatSave::fullDisk() {
    QFETCH(bool, replace);
    QFETCH(bool, inPlace);
    QFETCH(int, lines);
    QFETCH(bool, hole);
    QFETCH(bool, readable);
    QFETCH(bool, copyInMemory);
    QFETCH(QString, note);
    QFETCH(bool, link);
    const QString disk = qEnvironmentVariable("PELBO_FULL_DISK_DIR");
    QFile::setPermissions(disk, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(disk).removeRecursively();
    QVERIFY(QDir().mkpath(disk));
    // The copy file's folder: on the same small file system, with room for
    // the copy kept until the save starts.
    const QString copies = disk + QStringLiteral("-copies");
    QDir(copies).removeRecursively();
    QVERIFY(QDir().mkpath(copies));
    QVERIFY(QFile::setPermissions(copies, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther));
    const QString path = QDir(disk).filePath(QStringLiteral("chat.txt"));
    QByteArray old("the good old file\r\n");
    if (replace)
        QVERIFY(WriteAll(path, old));
    if (hole) {
        QVERIFY(QFile::resize(path, 16384));
        old.resize(16384, '\0');
    }
    const QString links = disk + QStringLiteral("-links");
    QDir(links).removeRecursively();
    QVERIFY(QDir().mkpath(links));
    QVERIFY(QFile::setPermissions(links, QFile::permissions(copies)));
    const QString saveAs = link ? QDir(links).filePath(QStringLiteral("chat-link.txt")) : path;
    if (link)
        QVERIFY(QFile::link(path, saveAs));
    const QString room = QDir(copies).filePath(QStringLiteral("room"));
    if (!copyInMemory)
        QVERIFY(WriteAll(room, QByteArray(16384, 'r')));
    QVERIFY(Fill(disk));
    QVERIFY(copyInMemory || QFile::remove(room));
    if (inPlace) {
        QVERIFY(GiveToUser(path));
        QVERIFY(QFile::setPermissions(path, readable ? QFile::ReadOwner | QFile::WriteOwner
                                                     : QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(disk, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
    }

    TChatLog log;
    for (int i = 0; i < lines; ++i)
        log.Append(TChatLogStore::kNoStamp, u"eine Zeile von vierzig Zeichen Länge ....",
                   TLineColor::Olive);
    TChatLogFile file(saveAs);
    if (!copyInMemory)
        file.CopyInMemoryUpTo = 0;
    QStringList errors;
    const QByteArray formerTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(copies));
    if (inPlace) {
        const TUserRights user;
        errors = Errors(file.Write(log));
    } else {
        errors = Errors(file.Write(log));
    }
    if (formerTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", formerTemp);
    QFile::setPermissions(disk, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(errors, QStringList{QStringLiteral("Zu wenig Speicherplatz") + note});
    const QByteArray now = ReadAll(path);
    if (note.isEmpty())
        QCOMPARE(now, replace ? old : QByteArray("<missing>"));
    else
        QVERIFY(now != old);
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden),
             replace ? (QStringList{"chat.txt", "filler"}) : QStringList{"filler"});
    // A copy of the old text is not left behind.
    QCOMPARE(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The link still leads to the file.
    QCOMPARE(QFileInfo(saveAs).symLinkTarget(), link ? path : QString());
    QDir(disk).removeRecursively();
    QDir(copies).removeRecursively();
    QDir(links).removeRecursively();
}

#endif

QTEST_GUILESS_MAIN(TestChatSave)
#include "tst_chatsave.moc"
