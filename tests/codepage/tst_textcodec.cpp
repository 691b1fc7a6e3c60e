/*
 * Checks the conversion between QString and the code page's bytes in both directions, and the
 * variant that composes the text first and reports replacements. Each data method fills a table of
 * texts with their exact bytes, and the test method it belongs to runs once per row. The round
 * trip covers the whole byte range, while the tables pin down single mappings and what becomes of
 * characters that have no byte.
 */
#include "TextCodec.h"

#include <QTest>

using namespace std::string_literals;

// QFETCH and addColumn carry values through Qt's meta-type system, so std::string is declared to
// it at namespace scope, before the first column uses it.
Q_DECLARE_METATYPE(std::string)

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    // Every byte value comes back unchanged, the five undefined ones too.
    void allBytesRoundTrip() {
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const QString text = TextCodec::FromBytes(all);
        QCOMPARE(text.size(), qsizetype(256));
        QCOMPARE(TextCodec::ToBytes(text), all);
    }

    void fromBytes_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("ascii") << "abc"s << QStringLiteral("abc");
        QTest::newRow("euro") << "\x80"s << QString(QChar(0x20AC));
        QTest::newRow("quotes and dashes") << "\x84\x93\x94\x96\x97"s << (QString(QChar(0x201E)) + QChar(0x201C) + QChar(0x201D) + QChar(0x2013) + QChar(0x2014));
        QTest::newRow("undefined bytes keep their value") << "\x81\x8D\x8F\x90\x9D"s << (QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D));
        QTest::newRow("umlauts") << "\xE4\xF6\xFC\xDF"s << QStringLiteral("äöüß");
        QTest::newRow("last of 0x9F") << "\x9F"s << QString(QChar(0x0178));
        // The s suffix takes the literal's full length, three bytes; a string built from a plain
        // pointer would end at the NUL.
        QTest::newRow("NUL kept") << "a\0b"s << QString(QStringLiteral("a") + QChar(0) + 'b');
        // clang-format on
    }
    void fromBytes() {
        QFETCH(std::string, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::FromBytes(bytes), text);
    }

    void toBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("bytes");
        // clang-format off
        QTest::newRow("german") << QStringLiteral("Grüße €") << "Gr\xFC\xDF" "e \x80"s;
        QTest::newRow("outside the code page") << QStringLiteral("a\u4E2Db") << "a?b"s;
        // Byte 0x80 is the euro sign, so U+0080 has no byte of its own, unlike U+0081, which
        // belongs to an undefined byte.
        QTest::newRow("C1 control not in the code page") << QString(QChar(0x80)) << "?"s;
        // The emoji is a surrogate pair in the QString: four UTF-16 units go in, three bytes come
        // out.
        QTest::newRow("beyond the basic plane is one character") << QString::fromUcs4(U"x\U0001F600y") << "x?y"s;
        QTest::newRow("empty") << QString() << ""s;
        // clang-format on
    }
    void toBytes() {
        QFETCH(QString, text);
        QFETCH(std::string, bytes);
        QCOMPARE(TextCodec::ToBytes(text), bytes);
    }

    // Typed text is composed before it is converted: a letter typed with a
    // combining accent is the letter the code page has. What the code page
    // still lacks becomes '?', and the caller learns of it.
    void composedToBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("replaced");
        // clang-format off
        QTest::newRow("e and a combining acute") << QStringLiteral("cafe\u0301") << "caf\xE9"s << false;
        QTest::newRow("umlauts typed with a combining diaeresis") << QStringLiteral("a\u0308o\u0308U\u0308") << "\xE4\xF6\xDC"s << false;
        QTest::newRow("the angstrom sign is A with a ring") << QStringLiteral("\u212B") << "\xC5"s << false;
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the gap, the e would become part of the escape for 0xDF.
        QTest::newRow("composed text stays") << QStringLiteral("Grüße €") << "Gr\xFC\xDF" "e \x80"s << false;
        QTest::newRow("a question mark typed is no replacement") << QStringLiteral("wie?") << "wie?"s << false;
        QTest::newRow("an accent the code page has on no such letter") << QStringLiteral("q\u0301") << "q?"s << true;
        QTest::newRow("a combining accent alone") << QStringLiteral("\u0301") << "?"s << true;
        QTest::newRow("emoji") << QString::fromUcs4(U"x\U0001F600y") << "x?y"s << true;
        QTest::newRow("CJK") << QStringLiteral("\u65E5\u672C") << "??"s << true;
        QTest::newRow("empty") << QString() << ""s << false;
        // clang-format on
    }
    void composedToBytes() {
        QFETCH(QString, text);
        QFETCH(std::string, bytes);
        QFETCH(bool, replaced);
        // Starting from the opposite of the expected value makes the last comparison fail unless
        // the call sets the flag itself, to false as well as to true.
        bool told = !replaced;
        QCOMPARE(TextCodec::ComposedToBytes(text, told), bytes);
        QCOMPARE(told, replaced);
    }
};

QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
