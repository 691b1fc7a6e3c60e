/*
 * Checks how one protocol line is read into keyword, user name, client tag and text. The line
 * loses its code and is kept as data, the data is split into fields, and the accessors pick from
 * those fields; for talk and whisper lines the text is cut from the data itself. Qt Test runs a
 * test function once for every row its _data function adds, so a new case is a new row.
 */
#include "BnetLayouts.h"
#include "BnetProtocol.h"
#include "TFields.h"

#include <QTest>

using namespace std::string_literals;

// Qt Test stores table columns through the meta-type system. The rows need the s suffix as well: a
// plain literal would be streamed as a QString and fail the type check of a std::string column.
Q_DECLARE_METATYPE(std::string)

// Each message's fields by name, from raw lines as the server sends them,
// without a window or a connection.
class TestBnetLayouts : public QObject {
    Q_OBJECT

    // The fields of a raw line's data, and the data, which they view.
    struct TMessage {
        // The line is copied before the split because the fields point into Data, not into the
        // caller's string. Copying or moving a TMessage would leave the views on the old object's
        // bytes, so build it in place.
        explicit TMessage(const std::string& line) : Data(Bnet::MessageData(line)) {
            Fields.Split(Data);
        }
        std::string Data;
        Bnet::TFields Fields;
    };

private slots:
    // The member messages: joins, leaves, the members shown at a join.
    void memberFields_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::string>("keyword");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("clientTag");
        // clang-format off
        QTest::newRow("shown") << "1001 USER alice 0010 [W3XP]"s << "USER"s << "alice"s << "[W3XP]"s;
        QTest::newRow("join") << "1002 JOIN bob 0000 [SEXP]"s << "JOIN"s << "bob"s << "[SEXP]"s;
        QTest::newRow("join without a client tag") << "1002 JOIN bob 0000"s << "JOIN"s << "bob"s << ""s;
        QTest::newRow("join without a name") << "1002 JOIN"s << "JOIN"s << ""s << ""s;
        QTest::newRow("leave") << "1003 LEAVE carol 0010"s << "LEAVE"s << "carol"s << ""s;
        // The quotes keep the blank inside one field, so flags and tag stay in third and fourth
        // place; the name itself comes out without them.
        QTest::newRow("a quoted name") << "1002 JOIN \"a b\" 0010 [W3XP]"s << "JOIN"s << "a b"s << "[W3XP]"s;
        QTest::newRow("bytes above 0x7F kept") << "1002 JOIN J\xFCrgen 0010 [W3XP]"s << "JOIN"s << "J\xFCrgen"s << "[W3XP]"s;
        QTest::newRow("more fields than the layout") << "1001 USER alice 0010 [W3XP] extra"s << "USER"s << "alice"s << "[W3XP]"s;
        // clang-format on
    }
    void memberFields() {
        QFETCH(std::string, line);
        QFETCH(std::string, keyword);
        QFETCH(std::string, name);
        QFETCH(std::string, clientTag);
        const TMessage message(line);
        QCOMPARE(std::string(Bnet::Keyword(message.Fields)), keyword);
        QCOMPARE(std::string(Bnet::UserName(message.Fields)), name);
        QCOMPARE(std::string(Bnet::ClientTag(message.Fields)), clientTag);
    }

    // The text of a talk or whisper line is cut from the data by lengths:
    // inner quotes stay, and flags of another length shift the cut.
    void talkText_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("text");
        // clang-format off
        QTest::newRow("talk") << "1005 TALK alice 0010 \"hello world\""s << "alice"s << "hello world"s;
        // As a field this text would read: say hi now, because splitting drops the quotes. The cut
        // from the data removes just the outer pair.
        QTest::newRow("inner quotes stay") << "1005 TALK alice 0010 \"say \"hi\" now\""s << "alice"s << "say \"hi\" now"s;
        QTest::newRow("blanks kept") << "1005 TALK alice 0010 \"  two  blanks \""s << "alice"s << "  two  blanks "s;
        QTest::newRow("empty text") << "1005 TALK alice 0010 \"\""s << "alice"s << ""s;
        QTest::newRow("no text") << "1005 TALK alice"s << "alice"s << ""s;
        QTest::newRow("no name") << "1005 TALK"s << ""s << ""s;
        // The expected texts fit a cut that starts at keyword length + name length + 8: three
        // blanks, four flag characters and the opening quote. Here that is 4 + 5 + 8 = 17, while
        // the text begins at 15, so its first two letters are lost.
        QTest::newRow("flags of two characters shift the cut") << "1005 TALK alice 10 \"hello\""s << "alice"s << "llo"s;
        // The name counts 3 characters without its quotes, so the cut starts at 4 + 3 + 8 = 15,
        // the blank before the opening quote.
        QTest::newRow("the quotes of a quoted name shift the cut") << "1005 TALK \"a b\" 0010 \"hi\""s << "a b"s << " \"hi"s;
        QTest::newRow("whisper") << "1004 WHISPER bob 0010 \"psst\""s << "bob"s << "psst"s;
        QTest::newRow("own whisper") << "1010 WHISPER carol 0010 \"hi \xE4\""s << "carol"s << "hi \xE4"s;
        // clang-format on
    }
    void talkText() {
        QFETCH(std::string, line);
        QFETCH(std::string, name);
        QFETCH(std::string, text);
        const TMessage message(line);
        QCOMPARE(std::string(Bnet::UserName(message.Fields)), name);
        const std::string_view cut = Bnet::Keyword(message.Fields) == "TALK"
                                         ? Bnet::TalkText(message.Data, message.Fields)
                                         : Bnet::WhisperText(message.Data, message.Fields);
        QCOMPARE(std::string(cut), text);
    }

    // The messages with one text, quoted or not, after their keyword (or
    // after the name and flags of an emote).
    void quotedText_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::string>("keyword");
        QTest::addColumn<std::string>("text");
        // clang-format off
        QTest::newRow("info") << "1018 INFO \"Welcome to the server\""s << "INFO"s << "Welcome to the server"s;
        QTest::newRow("error") << "1019 ERROR \"That user is not logged on.\""s << "ERROR"s << "That user is not logged on."s;
        QTest::newRow("info without text") << "1018 INFO"s << "INFO"s << ""s;
        QTest::newRow("channel") << "1007 CHANNEL \"Public Chat 1\""s << "CHANNEL"s << "Public Chat 1"s;
        QTest::newRow("emote") << "1023 EMOTE alice 0010 \"waves\""s << "EMOTE"s << "waves"s;
        QTest::newRow("emote without text") << "1023 EMOTE alice 0010"s << "EMOTE"s << ""s;
        // clang-format on
    }
    void quotedText() {
        QFETCH(std::string, line);
        QFETCH(std::string, keyword);
        QFETCH(std::string, text);
        const TMessage message(line);
        QCOMPARE(std::string(Bnet::Keyword(message.Fields)), keyword);
        // The comparison above leaves the function on a mismatch, so the expected keyword can
        // choose the accessor here.
        const std::string_view read = keyword == "EMOTE"     ? Bnet::EmoteText(message.Fields)
                                      : keyword == "CHANNEL" ? Bnet::ChannelName(message.Fields)
                                                             : Bnet::QuotedText(message.Fields);
        QCOMPARE(std::string(read), text);
    }
};

QTEST_GUILESS_MAIN(TestBnetLayouts)
#include "tst_bnetlayouts.moc"
