#include "Cp1252.h"

#include <QTest>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <iconv.h>
#endif

// The five bytes the code page leaves undefined.
static bool Undefined(int byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A byte of the way back as a number, -1 for none.
static int Byte(std::optional<unsigned char> byte) {
    return byte ? int(*byte) : -1;
}

// The system's own converter from the code page: the C library's iconv, or
// Windows' code page 1252. Empty where there is none.
class TSystemConverter {
public:
#ifdef Q_OS_WIN
    bool Exists() const {
        return ::IsValidCodePage(1252);
    }
    // The code point of one byte; empty where the system fails.
    std::optional<char32_t> Decode(unsigned char byte) const {
        const char in = static_cast<char>(byte);
        wchar_t out = 0;
        if (::MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1)
            return std::nullopt;
        return char32_t(out);
    }
#else
    TSystemConverter() : FConverter(iconv_open("UTF-32LE", "CP1252")) {}
    ~TSystemConverter() {
        if (Exists())
            iconv_close(FConverter);
    }
    TSystemConverter(const TSystemConverter&) = delete;
    TSystemConverter& operator=(const TSystemConverter&) = delete;
    bool Exists() const {
        return FConverter != iconv_t(-1);
    }
    std::optional<char32_t> Decode(unsigned char byte) const {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        if (iconv(FConverter, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1))
            return std::nullopt;
        return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
               char32_t(out[3]) << 24;
    }

private:
    iconv_t FConverter;
#endif
};

class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    // Every defined byte decodes as the system's own converter has it.
    void decodesAsTheSystemConverter() {
        const TSystemConverter converter;
        if (!converter.Exists())
            QSKIP("this system has no CP1252 converter");
        for (int byte = 0; byte < 256; ++byte) {
            if (Undefined(byte))
                continue;
            const auto expected = converter.Decode(static_cast<unsigned char>(byte));
            QVERIFY2(expected, qPrintable(QString::number(byte, 16)));
            QCOMPARE(char32_t(Cp1252::ToUnit(static_cast<unsigned char>(byte))), *expected);
        }
    }

    // Undefined bytes become the C1 control of their own value, so that
    // every byte survives the way there and back.
    void undefinedBytesKeepTheirValue_data() {
        QTest::addColumn<int>("byte");
        for (const int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            QTest::addRow("0x%X", byte) << byte;
    }
    void undefinedBytesKeepTheirValue() {
        QFETCH(int, byte);
        QVERIFY(Undefined(byte));
        QCOMPARE(int(Cp1252::ToUnit(static_cast<unsigned char>(byte))), byte);
        QCOMPARE(Byte(Cp1252::FromUnit(char32_t(byte))), byte);
    }

    // The way back is the exact inverse: each byte's unit gives the byte,
    // and no other code point has a byte.
    void encodesExactlyTheDecodedUnits() {
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t unit = Cp1252::ToUnit(static_cast<unsigned char>(byte));
            QCOMPARE(Byte(Cp1252::FromUnit(unit)), byte);
        }
        int encodable = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (const auto byte = Cp1252::FromUnit(c)) {
                ++encodable;
                if (Cp1252::ToUnit(*byte) != c)
                    QFAIL(qPrintable(QStringLiteral("U+%1").arg(quint32(c), 4, 16, QChar('0'))));
            }
        }
        QCOMPARE(encodable, 256);
        QCOMPARE(Byte(Cp1252::FromUnit(0x110000)), -1);
    }
};

QTEST_APPLESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
