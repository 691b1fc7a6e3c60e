// The settings file where there is no registry: its format, its safety on
// disk, and what happens to files it cannot read or fully understand.

#include "Options.h"
#include "RegistryFile.h"
#include "TFileSettingsStore.h"
#include "TPlainControls.h"
#include "TSettingsError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

// Lets std::string be a column type in the data tables and be taken out again with QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// The key spelled out in full, as it stands in the file's section line.
const std::string kKey = "HKEY_CURRENT_USER\\Software\\BRIMLOW\\Pelbo";

std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

// A file that cannot be opened gives the same empty array as an empty file; where that matters,
// the tests compare with contents that are not empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only; the test is marked as failed but runs on in its
// caller.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The permission bits alone, without the file type. A failed stat gives 0, which matches none of
// the modes the tests expect.
unsigned Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The message of the settings failure that action throws, or "".
template <class TAction> QString FailureOf(TAction&& action) {
    // Only TSettingsError counts as a settings failure; another exception passes through and fails
    // the test.
    try {
        action();
    } catch (const TSettingsError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A registry export of the one key, with these value lines.
QByteArray KeyFile(const QByteArray& values) {
    // Joined as byte arrays, so values may contain zero bytes.
    return "Windows Registry Editor Version 5.00\r\n\r\n[" + QByteArray(kKey.c_str()) + "]\r\n" +
           values;
}

// "laden" from a damaged file: its failure, and whether the controls and
// the file kept what they held.
struct TDamagedLoad {
    QString Failure;
    bool ControlsKept = false;
    bool FileKept = false;
};

// Writes the file first, then loads through a new store. The controls start with values unlike the
// defaults, so a default slipping in shows as a change, as does a value taken from the file.
TDamagedLoad LoadFrom(const QString& path, const QByteArray& file) {
    WriteFile(path, file);
    TPlainControls controls(false, false, "typed", "", "my.example", "Op");
    const TPlainControls before = controls;
    TFileSettingsStore store(path.toStdString());
    TDamagedLoad load;
    load.Failure = FailureOf([&] { Settings::LoadOptions(store, controls, "europe.battle.net"); });
    load.ControlsKept = controls == before;
    // Compared byte for byte, so rewriting the file with the same values in another notation would
    // count as a change.
    load.FileKept = ReadFile(path) == file;
    return load;
}

// Null if the key or the value is missing. The result points into the document, so it is good only
// while the document lives and is left unchanged.
const TRegistryValue* Value(TRegistryDocument& document, const std::string& name) {
    TRegistryKey* key = document.Find(kKey);
    return key ? key->Find(name) : nullptr;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void formatsAsARegistryExport();
    void readsWhatRegeditWrites_data();
    void readsWhatRegeditWrites();
    void flagsWhatItCannotKeep_data();
    void flagsWhatItCannotKeep();
    void anyInputParsesToADocumentThatFormatsBackTheSame();

    void defaultPathFollowsTheConfigFolder_data();
    void defaultPathFollowsTheConfigFolder();
    void fileAndNewFoldersAreTheOwnersOnly();
    void aFailedWriteKeepsTheOldFile();
    void aDamagedFileIsKeptAsideBeforeItIsReplaced();
    void aZeroByteNeverTurnsIntoAnotherServer_data();
    void aZeroByteNeverTurnsIntoAnotherServer();
    void aFileThatCannotBeReadIsLeftAlone_data();
    void aFileThatCannotBeReadIsLeftAlone();

private:
    // Replaced by init before every test and data row; the old folder is deleted along with its
    // object.
    std::unique_ptr<QTemporaryDir> Dir;
    // The Pelbo folder does not exist at first: a test's writing, or the store's, has to create
    // it.
    QString FilePath() const { return Dir->filePath(QStringLiteral("Pelbo/settings.reg")); }
};

void TestSettingsFile::init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

void TestSettingsFile::formatsAsARegistryExport() {
    TRegistryDocument document;
    TRegistryKey& key = document.Add(kKey);
    // Each value needs a notation of its own: a dword, a quoted text with escapes, a text that
    // cannot be quoted, an expandable text, the unnamed default value, and a type given by its
    // bare number with no data.
    key.Values = {
        {"options.chat.timestamp", kRegDword, "\x01\0\0\0"s},
        {"quoted", kRegSz, "C:\\x \"y\" \xFC\0"s},
        {"zero inside", kRegSz, "a\0\xE4\0"s},
        {"expand", kRegExpandSz, "%A%\0"s},
        {"", kRegBinary, std::string(30, '\xAB')},
        {"eleven", 0xB, ""},
    };
    // A zero inside a text cannot stand between quotes, so the text is written in hex as UTF-16,
    // two bytes per character: a is 61,00, the zero 00,00, the byte E4 is e4,00 and the terminator
    // 00,00. The empty name is written as @. Its 30 bytes break after 24, with a backslash and two
    // blanks of indent. Type 0xB becomes hex(b).
    const std::string expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\BRIMLOW\\Pelbo]\r\n"
        "\"options.chat.timestamp\"=dword:00000001\r\n"
        "\"quoted\"=\"C:\\\\x \\\"y\\\" \xFC\"\r\n"
        "\"zero inside\"=hex(1):61,00,00,00,e4,00,00,00\r\n"
        "\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "@=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
        "  ab,ab,ab,ab,ab,ab\r\n"
        "\"eleven\"=hex(b):\r\n"
        "\r\n";
    QCOMPARE(RegistryFile::Format(document), expected);
    // Reading the text back has to give the same keys, which covers the way through UTF-16 and the
    // continued line in the other direction.
    const TRegistryDocument back = RegistryFile::Parse(expected);
    QVERIFY(!back.Damaged);
    QVERIFY(back.Keys == document.Keys);
}

void TestSettingsFile::readsWhatRegeditWrites_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<std::string>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<std::string>("data");

    // regedit's own export: UTF-16LE with a byte-order mark.
    const QString unicode = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\BRIMLOW\\Pelbo]\r\n"
                                           "\"options.bnet.account\"=\"J\u00fcrgen \u20ac\"\r\n");
    // The mark FF FE and then the low byte of each character first: U+20AC goes in as AC 20. The
    // parser has to turn it into the single byte 80 of the code page. The length 2 is given
    // because the mark is not text.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : unicode)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // clang-format off
    QTest::newRow("UTF-16LE") << utf16 << "options.bnet.account"s << uint(kRegSz) << "J\xFCrgen \x80\0"s;
    // The bytes C3 BC are one character in UTF-8, stored as the single byte FC. The lines end in a
    // bare line feed, which has to do as well.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[" + QByteArray(kKey.c_str()) + "]\n\"a\"=\"\xC3\xBC\"\n") << "a"s << uint(kRegSz) << "\xFC\0"s;
    // Under this header each byte is a character: 25,41,25,00 is %A% and its terminator. Under the
    // Version 5.00 header the same text takes eight bytes.
    QTest::newRow("REGEDIT4 strings in hex are 8-bit") << QByteArray("REGEDIT4\n\n[" + QByteArray(kKey.c_str()) + "]\n\"a\"=hex(2):25,41,25,00\n") << "a"s << uint(kRegExpandSz) << "%A%\0"s;
    // The file spells the name "A" and the test asks for "a", so looking up the name ignores case
    // too.
    QTest::newRow("continued hex, comments, blanks, any case") << QByteArray("; written by hand\r\nWindows Registry Editor Version 5.00\r\n\r\n  [" + QByteArray(kKey.c_str()) + "]  \r\n  \"A\" = HEX:01,02,\\\r\n   03 , 04\r\n") << "a"s << uint(kRegBinary) << "\x01\x02\x03\x04"s;
    // Two digits stand for the number 255, filled up to four bytes with the lowest first.
    QTest::newRow("short dword") << QByteArray("Windows Registry Editor Version 5.00\n[" + QByteArray(kKey.c_str()) + "]\n\"a\"=DWORD:ff\n") << "a"s << uint(kRegDword) << "\xFF\0\0\0"s;
    // clang-format on
}

void TestSettingsFile::readsWhatRegeditWrites() {
    QFETCH(QByteArray, file);
    QFETCH(std::string, name);
    QFETCH(uint, type);
    QFETCH(std::string, data);
    TRegistryDocument document = RegistryFile::Parse(Bytes(file));
    QVERIFY(!document.Damaged);
    const TRegistryValue* value = Value(document, name);
    QVERIFY(value);
    QCOMPARE(value->Type, type);
    QCOMPARE(value->Data, data);
}

void TestSettingsFile::flagsWhatItCannotKeep_data() {
    QTest::addColumn<QByteArray>("lines");
    // clang-format off
    QTest::newRow("no header") << QByteArray("[" + QByteArray(kKey.c_str()) + "]\n\"kept\"=\"1\"\n");
    // From here on the rows give just the lines to be put after a good header and a good value.
    QTest::newRow("a line not understood") << QByteArray("what is this\n");
    QTest::newRow("unterminated text") << QByteArray("\"x\"=\"abc\n");
    QTest::newRow("text after the text") << QByteArray("\"x\"=\"abc\" tail\n");
    QTest::newRow("bad hex") << QByteArray("\"x\"=hex:0g\n");
    QTest::newRow("long dword") << QByteArray("\"x\"=dword:123456789\n");
    // Three bytes cannot be split into UTF-16 units of two.
    QTest::newRow("odd UTF-16 string") << QByteArray("\"x\"=hex(1):41,00,42\n");
    // The bytes 00,30 are U+3000, which has no byte in the code page and so cannot be kept.
    QTest::newRow("outside the code page") << QByteArray("\"x\"=hex(1):00,30,00,00\n");
    // Names ignore case, so "x" and "X" are the same value, and just one of the two texts could be
    // kept.
    QTest::newRow("a value twice") << QByteArray("\"x\"=\"1\"\n\"X\"=\"2\"\n");
    // In a registry file this asks for a deletion. A document holds keys and values and has no
    // place for such an order, so it counts as damage, as does the deleted key below.
    QTest::newRow("delete a value") << QByteArray("\"x\"=-\n");
    QTest::newRow("delete a key") << QByteArray("[-HKEY_CURRENT_USER\\Software]\n");
    QTest::newRow("continuation at the end") << QByteArray("\"x\"=hex:01,\\");
    // The length is given because the array would otherwise end at the zero: 7 bytes of text, the
    // zero and the line break make 10.
    QTest::newRow("a zero byte") << QByteArray("\"x\"=\"2\"\0\r\n", 10);
    // clang-format on
}

void TestSettingsFile::flagsWhatItCannotKeep() {
    QFETCH(QByteArray, lines);
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n\r\n[" +
                              QByteArray(kKey.c_str()) + "]\r\n\"kept\"=\"1\"\r\n";
    // The "no header" row starts with a section line and is taken as it is. The row that deletes a
    // key starts with "[-", so it still gets the header.
    const QByteArray file =
        lines.startsWith('[') && !lines.startsWith("[-") ? lines : header + lines;
    TRegistryDocument document = RegistryFile::Parse(Bytes(file));
    QVERIFY(document.Damaged);
    // What could be read is still there.
    const TRegistryValue* kept = Value(document, "kept");
    QVERIFY(kept);
    QCOMPARE(kept->Data, "1\0"s);
}

void TestSettingsFile::anyInputParsesToADocumentThatFormatsBackTheSame() {
    // Mutations of a realistic file and plain noise: whatever the parser
    // keeps, writing it back and reading it again keeps exactly that.
    const std::string seed = "Windows Registry Editor Version 5.00\r\n\r\n[" + kKey +
                             "]\r\n\"a\"=dword:00000001\r\n\"b\"=\"x\\\\y\\\"\"\r\n"
                             "\"c\"=hex(1):41,00,00,00,\\\r\n  42,00\r\n@=hex(7):00,00\r\n";
    // A fixed start value gives the same inputs on each run, so a failing round can be repeated.
    std::uint32_t state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps around, as this kind of generator needs. Its lowest bits
        // repeat after few steps, so the shift drops them.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    // Characters that mean something in the format, hex digits, and the bytes of both byte-order
    // marks, so that edits often hit the parser's special cases.
    const char alphabet[] =
        "\"\\[]=@:,()-;\r\n hexdwordHEX0123456789abcdef\xFF\xFE\xEF\xBB\xBF\x80";
    for (int round = 0; round < 3000; ++round) {
        // Every fourth round starts from nothing and builds up noise; the others damage the
        // realistic file.
        std::string input = round % 4 == 0 ? std::string() : seed;
        const int edits = 1 + int(next() % 8);
        for (int e = 0; e < edits; ++e) {
            // May equal the length, which is right for inserting at the end; erasing and
            // overwriting therefore check it first.
            const std::size_t at = input.empty() ? 0 : next() % (input.size() + 1);
            // About a third of the characters are arbitrary bytes. The 1 taken off leaves out the
            // literal's terminating zero, which can still come up among the arbitrary ones.
            const char c =
                next() % 3 == 0 ? char(next()) : alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 3) {
            case 0:
                input.insert(at, 1, c);
                break;
            case 1:
                if (at < input.size())
                    input.erase(at, 1 + next() % 4);
                break;
            default:
                if (at < input.size())
                    input[at] = c;
                break;
            }
        }
        // This first result may well be damaged; its keys are what counts. What Format writes from
        // them has to read back as the same keys and without damage.
        const TRegistryDocument first = RegistryFile::Parse(input);
        const TRegistryDocument second = RegistryFile::Parse(RegistryFile::Format(first));
        if (!(second.Keys == first.Keys) || second.Damaged)
            QFAIL(qPrintable(
                QStringLiteral("round %1, input %2")
                    .arg(round)
                    .arg(QString::fromLatin1(QByteArray::fromStdString(input).toHex()))));
    }
}

void TestSettingsFile::defaultPathFollowsTheConfigFolder_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("path");
    // clang-format off
    QTest::newRow("config folder") << QByteArray("/cfg") << QByteArray("/home/u") << QStringLiteral("/cfg/Pelbo/settings.reg");
    // An array without data stands for an unset variable, which is not the same as one set to an
    // empty text.
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/u") << QStringLiteral("/home/u/.config/Pelbo/settings.reg");
    QTest::newRow("relative is ignored") << QByteArray("cfg") << QByteArray("/home/u") << QStringLiteral("/home/u/.config/Pelbo/settings.reg");
    // clang-format on
}

void TestSettingsFile::defaultPathFollowsTheConfigFolder() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, home);
    QFETCH(QString, path);
    // Gives a null array if the variable is not set, so that it can be unset again afterwards and
    // not left empty.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
    qputenv("HOME", home);
    const QString actual = QString::fromStdString(TFileSettingsStore::DefaultFilePath());
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("HOME", oldHome);
    // Compared after the environment is restored, because a failed QCOMPARE leaves the function at
    // once and later tests would run with the changed folders.
    QCOMPARE(actual, path);
}

void TestSettingsFile::fileAndNewFoldersAreTheOwnersOnly() {
    const QString path = Dir->filePath(QStringLiteral("config/Pelbo/settings.reg"));
    const mode_t oldMask = ::umask(0); // the modes must not depend on the umask
    TPlainControls controls;
    controls.Password = "geheim";
    TFileSettingsStore store(path.toStdString());
    // The umask belongs to the whole process, so it is put back right after this one save and
    // before the first check that could leave the function.
    Settings::SaveOptions(store, controls);
    ::umask(oldMask);
    QCOMPARE(Mode(path), 0600u);
    // The store had to create both folders, and both hold to 0700, not just the innermost.
    QCOMPARE(Mode(Dir->filePath(QStringLiteral("config/Pelbo"))), 0700u);
    QCOMPARE(Mode(Dir->filePath(QStringLiteral("config"))), 0700u);
    // The password must not stand in the file as typed; it is stored scrambled.
    QVERIFY(!ReadFile(path).contains("geheim"));
    // Nothing else was left in the folder.
    QCOMPARE(
        QDir(Dir->filePath(QStringLiteral("config/Pelbo"))).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("settings.reg")});
}

void TestSettingsFile::aFailedWriteKeepsTheOldFile() {
    TPlainControls controls;
    controls.Account = "first";
    TFileSettingsStore store(FilePath().toStdString());
    Settings::SaveOptions(store, controls);
    const QByteArray before = ReadFile(FilePath());
    QVERIFY(before.contains("first"));

    // A file size limit below the file's size makes every write of the
    // new file fail, as a full disk would.
    rlimit oldLimit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit limit = oldLimit;
    // Half the old file's size is too little for the new one, which holds the same values and an
    // account one letter longer.
    limit.rlim_cur = rlim_t(before.size() / 2);
    // Going over the limit raises SIGXFSZ, which would end the test program. Ignored, it lets the
    // write return an error that the store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    controls.Account = "second";
    const QString failure = FailureOf([&] { Settings::SaveOptions(store, controls); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    // Limit and handler are restored before the checks, which may leave the function and have to
    // be able to write their own output.
    std::signal(SIGXFSZ, oldHandler);

    // The two flags come before the account but are as already stored, and do not fail; the
    // account is the first value that changes.
    QCOMPARE(failure, QStringLiteral("Konnte Daten für 'options.bnet.account' nicht setzen"));
    QCOMPARE(ReadFile(FilePath()), before);
    // A new file written halfway must not stay beside the old one, hidden or not.
    QCOMPARE(QDir(Dir->filePath(QStringLiteral("Pelbo"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("settings.reg")});
}

void TestSettingsFile::aDamagedFileIsKeptAsideBeforeItIsReplaced() {
    // The server's text has no closing quote, so the file counts as damaged, while the account
    // before it is readable.
    const QByteArray damaged = KeyFile("\"options.bnet.account\"=\"Jumbo\"\r\n"
                                       "\"options.bnet.server\"=\"half a line\r\n");
    // "laden" neither takes what it could read nor fills in defaults.
    const TDamagedLoad load = LoadFrom(FilePath(), damaged);
    // The timestamp is the first value loading asks for, and the file lacks it. In a sound file
    // its default would be written; here it may have been lost with the damage, so fetching it
    // fails instead.
    QCOMPARE(load.Failure, QStringLiteral("Konnte Daten für 'options.chat.timestamp' nicht holen"));
    QVERIFY(load.ControlsKept);
    QVERIFY(load.FileKept);
    QVERIFY(!QFile::exists(FilePath() + ".damaged"));

    // "speichern" keeps it aside before it replaces it.
    TPlainControls controls(false, false, "typed", "", "my.example", "Op");
    const TPlainControls before = controls;
    TFileSettingsStore store(FilePath().toStdString());
    Settings::SaveOptions(store, controls);
    QCOMPARE(ReadFile(FilePath() + ".damaged"), damaged);
    QCOMPARE(Mode(FilePath() + ".damaged"), 0600u);
    // The new file is sound again, so the load below succeeds where the first one failed.
    QVERIFY(!RegistryFile::Parse(Bytes(ReadFile(FilePath()))).Damaged);
    Settings::LoadOptions(store, controls, "europe.battle.net");
    QVERIFY(controls == before);

    // A second damaged file does not replace the first copy.
    WriteFile(FilePath(), damaged + "junk\r\n");
    Settings::SaveOptions(store, controls);
    QCOMPARE(ReadFile(FilePath() + ".damaged"), damaged);
    // The name is taken, so the second copy gets a number added.
    QCOMPARE(ReadFile(FilePath() + ".damaged.1"), damaged + "junk\r\n");
}

void TestSettingsFile::aZeroByteNeverTurnsIntoAnotherServer_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("lacking");
    // The length is given, since an array made from the bare literal would be empty.
    const QByteArray zero("\0", 1);
    // clang-format off
    QTest::newRow("after the line break before") << "\"pw\"\r\n" + zero << QByteArray("\"my.example\"") << "options.bnet.server";
    // Here the zero still belongs to the password's line, so the password is the value that is
    // lost, although the server after it is intact.
    QTest::newRow("before the line break") << "\"pw\"" + zero + "\r\n" << QByteArray("\"my.example\"") << "options.bnet.password";
    QTest::newRow("inside the server") << QByteArray("\"pw\"\r\n") << "\"my" + zero + ".example\"" << "options.bnet.server";
    // clang-format on
}

// A zero byte where a file was cut or overwritten: the value it stands in
// is lost, and "laden" must not put a default (a public server) in its place.
void TestSettingsFile::aZeroByteNeverTurnsIntoAnotherServer() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, server);
    QFETCH(QString, lacking);
    // The password's row brings its own line break, because the zero byte stands before it in one
    // row and after it in another.
    const QByteArray file = KeyFile("\"options.chat.timestamp\"=dword:00000001\r\n"
                                    "\"options.chat.joinleave\"=dword:00000001\r\n"
                                    "\"options.bnet.account\"=\"Jumbo\"\r\n"
                                    "\"options.bnet.password\"=" +
                                    password + "\"options.bnet.server\"=" + server +
                                    "\r\n\"options.bnet.channel\"=\"Clan\"\r\n");
    const TDamagedLoad load = LoadFrom(FilePath(), file);
    // The failure has to name the value the zero byte stands in; the values before it are read
    // without one.
    QCOMPARE(load.Failure, QStringLiteral("Konnte Daten für '%1' nicht holen").arg(lacking));
    QVERIFY(load.ControlsKept);
    QVERIFY(load.FileKept);
}

void TestSettingsFile::aFileThatCannotBeReadIsLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << QStringLiteral("folder");
    // Opening a pipe for reading waits until someone writes to it, so a store that simply opened
    // the path would hang here.
    QTest::newRow("a pipe") << QStringLiteral("pipe");
    QTest::newRow("far too large") << QStringLiteral("large");
}

void TestSettingsFile::aFileThatCannotBeReadIsLeftAlone() {
    QFETCH(QString, kind);
    QDir().mkpath(Dir->filePath(QStringLiteral("Pelbo")));
    const QByteArray path = QFile::encodeName(FilePath());
    QByteArray large;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(FilePath()));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else {
        // A sound file in its form, with one comment of 2,097,152 characters, so its size is the
        // reason for refusing it.
        large = "Windows Registry Editor Version 5.00\r\n; " + QByteArray(2 << 20, 'x') + "\r\n";
        WriteFile(FilePath(), large);
    }
    TPlainControls controls;
    controls.Account = "unchanged";
    TFileSettingsStore store(FilePath().toStdString());
    // Loading fails at setting a value, not at fetching it: no value is found, and the default
    // cannot be written because the path must not be replaced.
    QCOMPARE(FailureOf([&] { Settings::LoadOptions(store, controls, "europe.battle.net"); }),
             QStringLiteral("Konnte Daten für 'options.chat.timestamp' nicht setzen"));
    QCOMPARE(FailureOf([&] { Settings::SaveOptions(store, controls); }),
             QStringLiteral("Konnte Daten für 'options.chat.timestamp' nicht setzen"));
    QCOMPARE(controls.Account, "unchanged"s);
    // The folder and the pipe have no contents to compare, and reading the pipe would block. It is
    // enough that no ordinary file has taken their place.
    if (kind == QLatin1String("large"))
        QCOMPARE(ReadFile(FilePath()), large);
    else
        QVERIFY(!QFileInfo(FilePath()).isFile());
}

// No widgets are used here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
