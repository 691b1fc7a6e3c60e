/*
 * Pins down the wire rules of the chat protocol in both directions. Incoming lines are tested for
 * their numeric code, the data behind it and its split into fields, where the fast split is also
 * held against a plain reference. Outgoing text is tested for the login bytes, the line ending,
 * the server's cost of a line and the cutting of long input into pieces that keep within that
 * cost. The cases are mostly table rows, and byte strings are compared with their full length,
 * since NUL and high bytes have to survive.
 */
#include "BnetProtocol.h"
#include "FieldRuleReference.h"
#include "TFields.h"

#include <QTest>

using namespace std::string_literals;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {
// The size is passed along because a conversion from the pointer alone would end at the first NUL,
// and two strings that differ after it would compare equal.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The text without its blanks.
std::string Squeezed(std::string text) {
    // Only the blank goes; a tab or another control character still counts in the comparison.
    std::erase(text, ' ');
    return text;
}
} // namespace

class TestBnetProtocol : public QObject {
    Q_OBJECT
private slots:
    // The code is made of the first four digits found anywhere in the line, whatever stands
    // between them. Fewer digits give a shorter number and none give 0, so the result stays within
    // 0 to 9999 and cannot overflow.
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
        // The digits 1, 0, 0 and 2 are taken and the 9 is the fifth, so it no longer counts.
        QTest::newRow("digits scattered through the text") << "a1b0c0d2e9"s << 1002;
        QTest::newRow("more than four digits") << "123456789"s << 1234;
        QTest::newRow("largest") << "99999"s << 9999;
        QTest::newRow("exactly four digits") << "2010"s << 2010;
        QTest::newRow("three digits, a letter, a digit") << "100x5 TALK"s << 1005;
        // These two bytes are superscript digits in Latin-1; only ASCII 0 to 9 may count. The
        // literal is split because a hex escape runs on over every hex digit that follows and
        // would swallow the 1019.
        QTest::newRow("bytes above 0x7F are no digits") << "\xB2\xB3" "1019"s << 1019;
        // The split ends the octal escape after the NUL, which would otherwise take in the 1
        // behind it. The s suffix keeps the bytes after the NUL in the string.
        QTest::newRow("NUL inside") << "10\0" "18 INFO"s << 1018;
        // clang-format on
    }
    void messageCode() {
        QFETCH(std::string, line);
        QFETCH(int, code);
        QCOMPARE(Bnet::MessageCode(line), code);
    }

    // The code as servers write it, at the start of the line, which alone
    // tells the login: banners and prompts that hold digits carry none.
    void headCode_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("signUpName");
        // clang-format off
        QTest::newRow("talk") << "1005 TALK someone 0010 \"hi\""s << 1005 << ""s;
        QTest::newRow("the server's name") << "2010 NAME tester#2"s << 2010 << "tester#2"s;
        // The name has to be read after the leading blanks are skipped. Dropping the first five
        // characters of the raw line, as MessageData does, would leave "0 NAME abc" and no keyword
        // in first place.
        QTest::newRow("after leading blanks") << "  2010 NAME abc"s << 2010 << "abc"s;
        // MessageCode would find 2010 in this line, because it takes digits from anywhere.
        // HeadCode accepts nothing but blanks in front of the code.
        QTest::newRow("after prompts without a line end") << "Username: Password: 2010 NAME abc"s << 0 << ""s;
        QTest::newRow("an echoed account of digits") << "Username: 2010"s << 0 << ""s;
        QTest::newRow("a year in a banner") << "Willkommen! Dieser Server laeuft seit 2010 ohne Pause."s << 0 << ""s;
        QTest::newRow("a number in a banner") << "Besucher heute: 1005 Personen"s << 0 << ""s;
        QTest::newRow("after a tab") << "\t2010 NAME abc"s << 0 << ""s;
        QTest::newRow("four digits alone") << "2010"s << 2010 << ""s;
        QTest::newRow("2010 without NAME") << "2010 USER abc"s << 2010 << ""s;
        QTest::newRow("2010 NAME without a name") << "2010 NAME"s << 2010 << ""s;
        // The digits 1, 0, 1 and 8 would make 1018 in MessageCode, the code of an info line.
        QTest::newRow("an address in a banner") << "BOT or Telnet Connection from [10.1.8.5]"s << 0 << ""s;
        QTest::newRow("a version") << "PvPGN 1.99.7.2.1"s << 0 << ""s;
        QTest::newRow("digits inside a word") << "x2010 NAME abc"s << 0 << ""s;
        // The code is exactly four digits, so a fifth one makes the line carry none instead of
        // being cut off.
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
        // The cut goes by position and does not look at the characters. Here the blank stays in
        // front, and splitting such data gives an empty first field where the keyword should be.
        QTest::newRow("whatever the first five are") << "x1005 TALK y"s << " TALK y"s;
        QTest::newRow("five characters") << "1005 "s << ""s;
        // A line shorter than the code and its blank gives empty data; the cut must not start
        // behind the end.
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
        // Each blank outside quotes ends a field, so n of them give n + 1 fields. Empty data
        // therefore still has one field, an empty one.
        QTest::newRow("empty") << ""s << V{""};
        QTest::newRow("quoted middle") << "say \"a b\" c"s << V{"say", "a b", "c"};
        // A quote only switches whether blanks separate; it neither starts nor ends a field. The
        // blank between c and d is kept and the text on both sides joins up.
        QTest::newRow("quotes inside a field") << "ab\"c d\"e"s << V{"abc de"};
        QTest::newRow("empty quotes") << "\"\" x"s << V{"", "x"};
        QTest::newRow("unclosed quote runs to the end") << "x \"a b"s << V{"x", "a b"};
        QTest::newRow("only the blank separates") << "a\tb\r\nc"s << V{"a\tb\r\nc"};
        // The inner literal needs its own s suffix, or the expected field would end before the
        // NUL.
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
        // Quotes pair up across the blanks here: the first two blanks lie inside quotes and only
        // the third separates. The result is two fields, one of two blanks and one empty, not
        // four.
        QTest::newRow("quote-only fields") << "\" \"\" \"\"\" \"\"\"\""s;
        QTest::newRow("quotes only") << "\"\"\"\""s;
        QTest::newRow("one quote") << "\""s;
        QTest::newRow("unbalanced quote to the end") << "x \"a b  c"s;
        QTest::newRow("unbalanced quote after text") << "x a\"b c"s;
        QTest::newRow("quote as the last character") << "x y\""s;
        QTest::newRow("blank after a closing quote") << "\"a\" \"b\" "s;
        QTest::newRow("long quoted text") << "INFO \"" + longText + " " + longText + "\""s;
        // The assembled field is 1 + 5000 + 1 + 5000 + 1 = 10003 characters long and cannot be a
        // view of the data, as quotes lie between its parts.
        QTest::newRow("long assembled field") << "a\"" + longText + "\"b\"" + longText + "\"c"s;
        // The short field abc is assembled first, then one of 5003 characters. If the scratch
        // moves as it grows, the view of abc must still be right afterwards.
        QTest::newRow("short, then long assembled field") << "a\"b\"c x\"" + longText + "\"y\"z\" q\"r\"s"s;
        QTest::newRow("8-bit bytes and NUL") << "\xE4\"\xFC \x80\"\xFF \0\x01 \x9F\""s;
        // clang-format on
    }
    void splitMatchesReference() {
        QFETCH(std::string, data);
        Bnet::TFields fields;
        // Both fields of this line have quotes inside and must be assembled, so the scratch is
        // already in use when the row's data comes.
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
            // An empty field has no bytes to share, so where its pointer leads is not tested. That
            // concerns the fifth field, the pair of quotes.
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
        // Splitting empty data leaves one empty field, whereas clear() leaves none, so empty()
        // does not tell whether the last message had any data.
        fields.Split("");
        QCOMPARE(std::vector<std::string>(fields.begin(), fields.end()),
                 std::vector<std::string>{""});
        fields.clear();
        QVERIFY(fields.empty());
    }

    void loginPreamble_data() {
        QTest::addColumn<std::string>("account");
        QTest::addColumn<std::string>("password");
        // The expected arrays state their length because they may hold a NUL. Where the text
        // begins with a hex digit, as in abc, the literal is split so that the escape before it
        // ends in time.
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::newRow("three and three: 13 bytes") << "abc"s << "xyz"s << QByteArray("\x03\x04" "abc\r\nxyz\r\n", 12);
        QTest::newRow("bytes pass unchanged") << "\xE4 b"s << "p\0\xFF"s << QByteArray("\x03\x04\xE4 b\r\np\0\xFF\r\n", 12);
        QTest::newRow("empty") << ""s << ""s << QByteArray("\x03\x04\r\n\r\n", 6);
        // A line break that reached the fields adds no line to the login.
        QTest::newRow("CR LF in the account") << "tester\r\n"s << "xyz"s << QByteArray("\x03\x04tester\r\nxyz\r\n", 15);
        // Each CR and LF is removed on its own, not just pairs or those at the end. That leaves 2
        // + 2 + 2 + 2 + 2 = 10 bytes, and the account and the password each keep exactly one line
        // end.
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
        // Only CR and LF are taken out, because they alone end a line; the tab, the control byte
        // and the NUL go out as they are.
        QTest::newRow("other control characters stay") << "a\tb\x01\0c"s << QByteArray("a\tb\x01\0c\r\n", 8);
        // clang-format on
    }
    void outgoingLine() {
        QFETCH(std::string, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Bytes(Bnet::OutgoingLine(text)), bytes);
    }

    // What the server counts of a line: one unit per 40 characters begun,
    // and an emote's text once more.
    void lineUnits_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<int>("units");
        const std::string a40(40, 'a');
        // clang-format off
        QTest::newRow("empty") << ""s << 1;
        QTest::newRow("40 characters") << a40 << 1;
        QTest::newRow("41 characters") << a40 + "b" << 2;
        QTest::newRow("160 characters") << std::string(160, 'a') << 4;
        QTest::newRow("161 characters") << std::string(161, 'a') << 5;
        QTest::newRow("a command counts like chat") << "/whois " + a40 << 2;
        QTest::newRow("join") << Bnet::JoinCommand("Public Chat") << 1;
        QTest::newRow("whisper counts once") << "/w bob " + a40 << 2;
        // The whole line of 9 characters costs 1 unit and its text of 5 costs 1 more.
        QTest::newRow("emote: its text again") << "/me winkt"s << 2;
        QTest::newRow("emote in capitals") << "/ME winkt"s << 2;
        QTest::newRow("long emote") << "/emote " + a40 << 3;
        QTest::newRow("emote text as the server takes it: blanks run together") << "/me  " + std::string(20, 'a') + std::string(30, ' ') + std::string(19, 'b') << 3;
        QTest::newRow("emote without a text") << "/me"s << 1;
        // Blanks alone are no text, so the second count adds nothing, not even the one unit of an
        // empty line.
        QTest::newRow("emote of blanks") << "/me    "s << 1;
        QTest::newRow("no emote without its blank") << "/mein Text"s << 1;
        // clang-format on
    }
    void lineUnits() {
        QFETCH(std::string, line);
        QFETCH(int, units);
        QCOMPARE(Bnet::LineUnits(line), units);
    }

    void cutTypedLine_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::vector<std::string>>("pieces");
        using V = std::vector<std::string>;
        const auto a = [](std::size_t n) { return std::string(n, 'a'); };
        const auto b = [](std::size_t n) { return std::string(n, 'b'); };
        const std::string at160 = a(159) + " ";
        // clang-format off
        QTest::newRow("short chat goes whole") << "hallo"s << V{"hallo"};
        QTest::newRow("160 characters go whole") << a(160) << V{a(160)};
        // The second blank is character 152 and the whole line has 172, so the first piece ends
        // there. The blank stays with the piece before it, which lets chat pieces join back
        // without loss.
        QTest::newRow("cut after the last blank that fits") << a(100) + " " + a(50) + " " + b(20) << V{a(100) + " " + a(50) + " ", b(20)};
        QTest::newRow("a blank at 160 ends the first piece") << at160 + b(5) << V{at160, b(5)};
        QTest::newRow("a word longer than a piece is cut hard") << a(170) << V{a(160), a(10)};
        QTest::newRow("blanks stay where they are") << a(150) + "   " + b(20) << V{a(150) + "   ", b(20)};
        // The cut falls inside the run: 158 letters and 2 blanks fill the first piece, and the
        // other 2 blanks open the next.
        QTest::newRow("a run of blanks across the cut") << a(158) + "    " + b(3) << V{a(158) + "  ", "  " + b(3)};
        // A piece of chat text beginning with "/" would be a command.
        QTest::newRow("no piece begins with a slash") << a(150) + " /" + b(20) << V{a(150), " /" + b(20)};
        // A cut at 160 or at 159 would put a slash first, so it steps back to 158, where the next
        // piece begins with a letter.
        QTest::newRow("nor after a hard cut") << a(159) + "//" + b(5) << V{a(158), "a//" + b(5)};
        // Stepping back finds no letter to begin the second piece without emptying the first. So
        // the cut stays at 160, and the remaining 200 - 159 = 41 slashes get a blank that was not
        // in the input.
        QTest::newRow("a slash that must begin a piece gets a blank") << "a" + std::string(200, '/') << V{"a" + std::string(159, '/'), " " + std::string(41, '/')};
        QTest::newRow("whisper pieces keep the prefix") << "/w bob " + a(150) + " " + b(20) << V{"/w bob " + a(150) + " ", "/w bob " + b(20)};
        // The prefix takes 7 characters of every piece, which leaves 160 - 7 = 153 for text, and
        // 47 remain for the second.
        QTest::newRow("whisper pieces fit 160 with their prefix") << "/w bob " + a(200) << V{"/w bob " + a(153), "/w bob " + a(47)};
        QTest::newRow("whisper as typed: capitals, blanks") << "/W  Bob  " + a(200) << V{"/W  Bob  " + a(151), "/W  Bob  " + a(49)};
        QTest::newRow("the other whisper words") << "/msg bob " + a(160) << V{"/msg bob " + a(151), "/msg bob " + a(9)};
        // The text fills the first piece exactly, and what remains would be a whisper without
        // words.
        QTest::newRow("a whisper's piece of blanks alone is left out") << "/w bob " + a(153) + std::string(20, ' ') << V{"/w bob " + a(153)};
        // The long word is the receiver, not a text, so there is nothing to cut, although the line
        // is longer than a piece.
        QTest::newRow("a whisper with no text goes whole") << "/w " + a(170) << V{"/w " + a(170)};
        // The server counts an emote's text twice: 80 characters are its 4 units.
        QTest::newRow("emote pieces keep /me") << "/me " + a(100) << V{"/me " + a(76), "/me " + a(24)};
        QTest::newRow("emote pieces keep /emote") << "/emote " + a(100) << V{"/emote " + a(73), "/emote " + a(27)};
        QTest::newRow("a short emote goes whole") << "/me " + a(76) << V{"/me " + a(76)};
        // The line passes the length of a piece, but its parts would no longer mean the same
        // command.
        QTest::newRow("other commands go whole") << "/whois " + a(300) << V{"/whois " + a(300)};
        QTest::newRow("no emote without its blank") << "/mex " + a(300) << V{"/mex " + a(300)};
        // clang-format on
    }
    void cutTypedLine() {
        QFETCH(std::string, line);
        QFETCH(std::vector<std::string>, pieces);
        QCOMPARE(Bnet::CutTypedLine(line), pieces);
    }

    // Long lines of words as people type them: every piece fits the
    // allowance alone, keeps its prefix, and chat pieces join back to the
    // text.
    void cutPiecesFitAndJoinBack_data() {
        QTest::addColumn<std::string>("prefix");
        QTest::newRow("chat") << ""s;
        QTest::newRow("whisper") << "/w bob "s;
        QTest::newRow("emote") << "/me "s;
        QTest::newRow("emote, long form") << "/emote "s;
    }
    void cutPiecesFitAndJoinBack() {
        QFETCH(std::string, prefix);
        std::uint32_t seed = 20;
        // A small linear congruential generator whose unsigned overflow wraps by definition. It
        // returns bits 16 to 30, a value from 0 to 32767, as the low bits of such a generator
        // repeat quickly. The fixed seed brings the same texts on every run, so a failing round
        // can be repeated.
        const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        for (int round = 0; round < 50; ++round) {
            std::string text;
            while (text.size() < 479) {
                // Words are 1 to 12 times one lower-case letter. No slash may occur, since the
                // cutter can add a blank before one, and the joined chat text would then differ
                // from the input.
                text += std::string(1 + next() % 12, char('a' + next() % 26));
                text += next() % 10 == 0 ? "  " : " ";
            }
            // The loop may overshoot, so the text is cut to length and can end inside a word or on
            // a blank.
            text.resize(479);
            const std::vector<std::string> pieces = Bnet::CutTypedLine(prefix + text);
            // Two pieces of at most 160 characters hold 320, too few for 479, so fewer than three
            // would mean lost text.
            QVERIFY(pieces.size() >= 3);
            std::string joined;
            for (const std::string& piece : pieces) {
                QVERIFY(piece.size() <= Bnet::kMaxPieceChars);
                QVERIFY(Bnet::LineUnits(piece) < Bnet::kQuotaUnits);
                QVERIFY(piece.starts_with(prefix));
                // The check above makes sure that the prefix is there to strip; for chat it is
                // empty and the whole piece is added.
                joined += piece.substr(prefix.size());
            }
            // The server drops the blanks around a command's text: only chat
            // keeps every byte.
            if (prefix.empty())
                QCOMPARE(Bytes(joined), Bytes(text));
            else
                QCOMPARE(Bytes(Squeezed(joined)), Bytes(Squeezed(text)));
        }
    }
};

// The functions under test need no event loop, so main creates no application object. The moc
// include below must stay, because a class with Q_OBJECT is defined in this .cpp file.
QTEST_APPLESS_MAIN(TestBnetProtocol)
#include "tst_bnetprotocol.moc"
