#include "BnetProtocol.h"
#include "FieldRuleReference.h"
#include "TFields.h"

#include <QTest>

using namespace std::string_literals;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}
} // namespace

class TestBnetProtocol : public QObject {
    Q_OBJECT
private slots:
    void messageCode_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<int>("code");
        // clang-format off
        QTest::newRow("talk: digits of the flags come later") << "1005 TALK someone 0010 \"hi\""s << 1005;
        QTest::newRow("leading zero drops out") << "0123 X"s << 123;
        QTest::newRow("two digits only") << "12 xy"s << 12;
        QTest::newRow("no digits") << "TALK x"s << 0;
        QTest::newRow("empty line") << ""s << 0;
        QTest::newRow("digits anywhere") << "x1005 TALK y"s << 1005;
        QTest::newRow("digits scattered through the text") << "a1b0c0d2e9"s << 1002;
        QTest::newRow("more than four digits") << "123456789"s << 1234;
        QTest::newRow("largest") << "99999"s << 9999;
        QTest::newRow("exactly four digits") << "2010"s << 2010;
        QTest::newRow("three digits, a letter, a digit") << "100x5 TALK"s << 1005;
        QTest::newRow("bytes above 0x7F are no digits") << "\xB2\xB3" "1019"s << 1019;
        QTest::newRow("NUL inside") << "10\0" "18 INFO"s << 1018;
        // clang-format on
    }
    void messageCode() {
        QFETCH(std::string, line);
        QFETCH(int, code);
        QCOMPARE(Bnet::MessageCode(line), code);
    }

    // The code as servers write it, which alone tells the login: banners
    // and prompts that hold digits carry none.
    void headCode_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("signUpName");
        // clang-format off
        QTest::newRow("talk") << "1005 TALK someone 0010 \"hi\""s << 1005 << ""s;
        QTest::newRow("the server's name") << "2010 NAME tester#2"s << 2010 << "tester#2"s;
        QTest::newRow("after prompts without a line end") << "Username: Password: 2010 NAME abc"s << 2010 << "abc"s;
        QTest::newRow("four digits alone") << "2010"s << 2010 << ""s;
        QTest::newRow("2010 without NAME") << "2010 USER abc"s << 2010 << ""s;
        QTest::newRow("2010 NAME without a name") << "2010 NAME"s << 2010 << ""s;
        QTest::newRow("an address in a banner") << "BOT or Telnet Connection from [10.1.8.5]"s << 0 << ""s;
        QTest::newRow("a version") << "PvPGN 1.99.7.2.1"s << 0 << ""s;
        QTest::newRow("digits inside a word") << "x2010 NAME abc"s << 0 << ""s;
        QTest::newRow("five digits") << "20101 NAME abc"s << 0 << ""s;
        QTest::newRow("three digits") << "201 NAME abc"s << 0 << ""s;
        QTest::newRow("no digits") << "Login failed."s << 0 << ""s;
        QTest::newRow("empty") << ""s << 0 << ""s;
        QTest::newRow("a code not in the table") << "1008 X"s << 1008 << ""s;
        QTest::newRow("digits of a text come later") << "1018 INFO \"2010\""s << 1018 << ""s;
        // clang-format on
    }
    void headCode() {
        QFETCH(std::string, line);
        QFETCH(int, code);
        QFETCH(std::string, signUpName);
        QCOMPARE(Bnet::HeadCode(line), code);
        QCOMPARE(Bytes(Bnet::SignUpName(line)), Bytes(signUpName));
    }

    void messageData_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::string>("data");
        // clang-format off
        QTest::newRow("talk") << "1005 TALK someone 0010 \"hello world\""s << "TALK someone 0010 \"hello world\""s;
        QTest::newRow("whatever the first five are") << "x1005 TALK y"s << " TALK y"s;
        QTest::newRow("five characters") << "1005 "s << ""s;
        QTest::newRow("shorter") << "10"s << ""s;
        QTest::newRow("empty") << ""s << ""s;
        QTest::newRow("six characters") << "1018 X"s << "X"s;
        QTest::newRow("bytes kept") << "1005 \0\xFF\r"s << "\0\xFF\r"s;
        // clang-format on
    }
    void messageData() {
        QFETCH(std::string, line);
        QFETCH(std::string, data);
        QCOMPARE(Bytes(std::string(Bnet::MessageData(line))), Bytes(data));
    }

    void splitFields_data() {
        QTest::addColumn<std::string>("data");
        QTest::addColumn<std::vector<std::string>>("fields");
        using V = std::vector<std::string>;
        // clang-format off
        QTest::newRow("talk") << "TALK someone 0010 \"hello world\""s << V{"TALK", "someone", "0010", "hello world"};
        QTest::newRow("info") << "INFO \"Welcome\""s << V{"INFO", "Welcome"};
        QTest::newRow("two blanks") << "a  b"s << V{"a", "", "b"};
        QTest::newRow("leading blank") << " TALK y"s << V{"", "TALK", "y"};
        QTest::newRow("trailing blank") << "a "s << V{"a", ""};
        QTest::newRow("empty") << ""s << V{""};
        QTest::newRow("quoted middle") << "say \"a b\" c"s << V{"say", "a b", "c"};
        QTest::newRow("quotes inside a field") << "ab\"c d\"e"s << V{"abc de"};
        QTest::newRow("empty quotes") << "\"\" x"s << V{"", "x"};
        QTest::newRow("unclosed quote runs to the end") << "x \"a b"s << V{"x", "a b"};
        QTest::newRow("only the blank separates") << "a\tb\r\nc"s << V{"a\tb\r\nc"};
        QTest::newRow("high bytes and NUL") << "\xE4\0 \xFF"s << V{"\xE4\0"s, "\xFF"};
        // clang-format on
    }
    void splitFields() {
        QFETCH(std::string, data);
        QFETCH(std::vector<std::string>, fields);
        QCOMPARE(Bnet::SplitFields(data), fields);
    }

    // The copy-free split against the rule written out plainly, on the rows
    // where a fast path could go wrong. Each row is split by a TFields that
    // already holds an assembled field, so the long rows grow its scratch.
    void splitMatchesReference_data() {
        QTest::addColumn<std::string>("data");
        const std::string longText(5000, 'w');
        // clang-format off
        QTest::newRow("empty") << ""s;
        QTest::newRow("blanks only") << "   "s;
        QTest::newRow("doubled blanks") << "a  b   c"s;
        QTest::newRow("quoted at start and end") << "\"a b\""s;
        QTest::newRow("quote opens a field, text follows") << "\"a b\"c d"s;
        QTest::newRow("text, then a quoted tail") << "TALK someone 0010 \"hello world\""s;
        QTest::newRow("quote inside a field") << "ab\"c d\"e"s;
        QTest::newRow("several quotes inside a field") << "a\"b\"c\"d\"e\"f\"g"s;
        QTest::newRow("two assembled fields") << "a\"b\"c x d\"e f\"g"s;
        QTest::newRow("empty quotes inside") << "a\"\"b"s;
        QTest::newRow("quote-only fields") << "\" \"\" \"\"\" \"\"\"\""s;
        QTest::newRow("quotes only") << "\"\"\"\""s;
        QTest::newRow("one quote") << "\""s;
        QTest::newRow("unbalanced quote to the end") << "x \"a b  c"s;
        QTest::newRow("unbalanced quote after text") << "x a\"b c"s;
        QTest::newRow("quote as the last character") << "x y\""s;
        QTest::newRow("blank after a closing quote") << "\"a\" \"b\" "s;
        QTest::newRow("long quoted text") << "INFO \"" + longText + " " + longText + "\""s;
        QTest::newRow("long assembled field") << "a\"" + longText + "\"b\"" + longText + "\"c"s;
        QTest::newRow("short, then long assembled field") << "a\"b\"c x\"" + longText + "\"y\"z\" q\"r\"s"s;
        QTest::newRow("8-bit bytes and NUL") << "\xE4\"\xFC \x80\"\xFF \0\x01 \x9F\""s;
        // clang-format on
    }
    void splitMatchesReference() {
        QFETCH(std::string, data);
        Bnet::TFields fields;
        fields.Split("p\"q\"r s\"t\"u");
        fields.Split(data);
        const std::vector<std::string> expected = ReferenceFields(data);
        QCOMPARE(std::vector<std::string>(fields.begin(), fields.end()), expected);
        QCOMPARE(Bnet::SplitFields(data), expected);
    }

    // Fields without a quote inside are the data's own bytes, not copies;
    // the talk and info lines, the flood's bulk, are such lines.
    void fieldsWithoutInnerQuotesViewTheData() {
        const std::string data = "TALK someone 0010 \"hello world\" \"\" \"x";
        Bnet::TFields fields;
        fields.Split(data);
        QCOMPARE(fields.size(), std::size_t(6));
        for (const std::string_view field : fields) {
            if (!field.empty())
                QVERIFY(field.data() >= data.data() &&
                        field.data() + field.size() <= data.data() + data.size());
        }
    }

    // A reused TFields must not leak fields of an earlier, longer message.
    void fieldsReusedAcrossMessages() {
        Bnet::TFields fields;
        QVERIFY(fields.empty());
        fields.Split("one t\"w\"o three four");
        QCOMPARE(fields.size(), std::size_t(4));
        QCOMPARE(fields[1], std::string_view("two"));
        fields.Split("x \"y");
        QCOMPARE(std::vector<std::string>(fields.begin(), fields.end()),
                 (std::vector<std::string>{"x", "y"}));
        fields.Split("");
        QCOMPARE(std::vector<std::string>(fields.begin(), fields.end()),
                 std::vector<std::string>{""});
        fields.clear();
        QVERIFY(fields.empty());
    }

    void loginPreamble_data() {
        QTest::addColumn<std::string>("account");
        QTest::addColumn<std::string>("password");
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::newRow("three and three: 13 bytes") << "abc"s << "xyz"s << QByteArray("\x03\x04" "abc\r\nxyz\r\n", 12);
        QTest::newRow("bytes pass unchanged") << "\xE4 b"s << "p\0\xFF"s << QByteArray("\x03\x04\xE4 b\r\np\0\xFF\r\n", 12);
        QTest::newRow("empty") << ""s << ""s << QByteArray("\x03\x04\r\n\r\n", 6);
        // A line break that reached the fields adds no line to the login.
        QTest::newRow("CR LF in the account") << "tester\r\n"s << "xyz"s << QByteArray("\x03\x04tester\r\nxyz\r\n", 15);
        QTest::newRow("CR and LF anywhere") << "\ra\nb\r"s << "\n\r\nx\ry\n"s << QByteArray("\x03\x04" "ab\r\nxy\r\n", 10);
        QTest::newRow("only line breaks") << "\r\n"s << "\n"s << QByteArray("\x03\x04\r\n\r\n", 6);
        // clang-format on
    }
    void loginPreamble() {
        QFETCH(std::string, account);
        QFETCH(std::string, password);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Bytes(Bnet::LoginPreamble(account, password)), bytes);
    }

    void outgoingLine_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::newRow("chat line") << "hi"s << QByteArray("hi\r\n", 4);
        QTest::newRow("join") << Bnet::JoinCommand("Public Chat") << QByteArray("/join Public Chat\r\n", 19);
        QTest::newRow("join of no channel keeps its blank") << Bnet::JoinCommand("") << QByteArray("/join \r\n", 8);
        QTest::newRow("empty line") << ""s << QByteArray("\r\n", 2);
        QTest::newRow("high bytes") << "\x80\xFF"s << QByteArray("\x80\xFF\r\n", 4);
        // One line sent is one line on the wire: a channel pasted with a
        // line break and a command after it joins, and whispers to no one.
        QTest::newRow("join with a line break and a command") << Bnet::JoinCommand("Public Chat\r\n/w victim hi") << QByteArray("/join Public Chat/w victim hi\r\n", 31);
        QTest::newRow("lone CR and LF") << "a\rb\nc"s << QByteArray("abc\r\n", 5);
        QTest::newRow("line breaks only") << "\r\n\r\n"s << QByteArray("\r\n", 2);
        QTest::newRow("other control characters stay") << "a\tb\x01\0c"s << QByteArray("a\tb\x01\0c\r\n", 8);
        // clang-format on
    }
    void outgoingLine() {
        QFETCH(std::string, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Bytes(Bnet::OutgoingLine(text)), bytes);
    }
};

QTEST_APPLESS_MAIN(TestBnetProtocol)
#include "tst_bnetprotocol.moc"
