// Saving the log where the file system gets in the way: a folder the user
// may not write to around a file the user may write, and a full disk.

#include "TFormHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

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

} // namespace

class TestChatSave : public QObject {
    Q_OBJECT
private slots:
    void folderNotWritable_data();
    void folderNotWritable();
    void fullDisk_data();
    void fullDisk();
};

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
    TFormHarness f;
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
    f.Form->CheckTime->setChecked(false);
    f.Form->AddInfoLine(QStringLiteral("neu"));
    f.Form->AskSaveFileName = [&] { return path; };
    {
        const TUserRights user;
        // A temporary folder inside one closed to other users (TMPDIR under
        // root's home) hides the test's files from the unprivileged user.
        if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), X_OK, AT_EACCESS) != 0)
            QSKIP("the temporary folder is out of reach of an unprivileged user");
        f.Form->ButtonChatSaveClick();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.Errors, error.isEmpty() ? QStringList() : QStringList{error});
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
    const QString lost = QStringLiteral("\n\nDie Datei ist jetzt womöglich unvollständig, und ihr "
                                        "alter Inhalt ließ sich nicht erhalten.");
    // clang-format off
    QTest::newRow("a short log over an old file") << true << false << 1 << false << true << true << "";
    QTest::newRow("a short log as a new file") << false << false << 1 << false << true << true << "";
    QTest::newRow("a long log over an old file") << true << false << 1000 << false << true << true << "";
    QTest::newRow("a long log written in place") << true << true << 1000 << false << true << true << "";
    QTest::newRow("in place, failing in the middle: put back from memory") << true << true << 250 << true << true << true << "";
    QTest::newRow("in place, failing in the middle: put back from a copy file") << true << true << 250 << true << true << false << "";
    QTest::newRow("in place, failing in the middle of a file the user may not read") << true << true << 250 << true << false << true << lost;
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

    TFormHarness f;
    f.Form->CheckTime->setChecked(false);
    for (int i = 0; i < lines; ++i)
        f.Form->AddInfoLine(QStringLiteral("eine Zeile von vierzig Zeichen Länge ...."));
    f.Form->AskSaveFileName = [&] { return path; };
    if (!copyInMemory)
        f.Form->SaveCopyInMemoryUpTo = 0;
    const QByteArray formerTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(copies));
    if (inPlace) {
        const TUserRights user;
        f.Form->ButtonChatSaveClick();
    } else {
        f.Form->ButtonChatSaveClick();
    }
    if (formerTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", formerTemp);
    QFile::setPermissions(disk, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.Errors, QStringList{QStringLiteral("Zu wenig Speicherplatz") + note});
    const QByteArray now = ReadAll(path);
    if (note.isEmpty())
        QCOMPARE(now, replace ? old : QByteArray("<missing>"));
    else
        QVERIFY(now != old);
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden),
             replace ? (QStringList{"chat.txt", "filler"}) : QStringList{"filler"});
    // A copy of the old text is not left behind.
    QCOMPARE(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
    QDir(disk).removeRecursively();
    QDir(copies).removeRecursively();
}

QTEST_MAIN(TestChatSave)
#include "tst_chatsave.moc"
