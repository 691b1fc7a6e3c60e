// The store contract, run against the settings file here and against the
// Windows registry under wine: the same cases, the same expectations.

#include "ContractHarness.h"
#include "Options.h"
#include "TPlainControls.h"
#include "TStorePlace.h"

#include <string>

using namespace std::string_literals;

namespace {

// Handed to LoadOptions as the default server, which is used when none is stored.
const std::string kServer = "europe.battle.net";

// The 255 byte values from 1 to 255. Zero is left out because a plain ReadString ends at the first
// zero.
std::string AllBytesFrom1() {
    std::string bytes;
    for (int c = 1; c < 256; ++c)
        bytes.push_back(char(c));
    return bytes;
}

// Four bytes, lowest first, as the registry keeps a dword: Dword(7) is 07 00 00 00.
std::string Dword(std::uint32_t n) {
    return {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
}

// The texts are turned into std::string, so literals can be passed. The first argument is
// evaluated six times, so pass a variable, not a call. The loop that runs once makes the macro a
// single statement.
#define CHECK_CONTROLS(actual, time, joinLeave, account, password, server, channel)                \
    do {                                                                                           \
        CHECK_EQ((actual).Time, time);                                                             \
        CHECK_EQ((actual).JoinLeave, joinLeave);                                                   \
        CHECK_EQ((actual).Account, std::string(account));                                          \
        CHECK_EQ((actual).Password, std::string(password));                                        \
        CHECK_EQ((actual).Server, std::string(server));                                            \
        CHECK_EQ((actual).Channel, std::string(channel));                                          \
    } while (false)

// The character that scrambles to a zero byte at each position.
std::string CharsScramblingToZero(std::size_t length) {
    // Works because scrambling is its own inverse: if zero scrambles to some character at a
    // position, that character scrambles back to zero there. The result holds for the same
    // positions only.
    return Settings::ScramblePassword(std::string(length, '\0'));
}

} // namespace

CONTRACT_CASE(scrambleIsItsOwnInverseAndKeepsTheLength) {
    // The empty text, every byte value but zero, and a text of 1000 characters, in case the
    // scrambling depends on the position.
    for (const std::string& text :
         {""s, "a"s, "geheim"s, AllBytesFrom1(), std::string(1000, 'x')}) {
        const std::string scrambled = Settings::ScramblePassword(text);
        CHECK_EQ(scrambled.size(), text.size());
        CHECK_EQ(Settings::ScramblePassword(scrambled), text);
        // Scrambling the same text again gives the same bytes, so nothing random or left over from
        // an earlier call goes into it.
        CHECK_EQ(Settings::ScramblePassword(text), scrambled);
    }
}

// It follows that a password of plain ASCII has no zero byte in its scrambled form; zeros can come
// only from characters of 0x80 and up.
CONTRACT_CASE(scrambleTurnsEveryAsciiCharacterIntoAHighByte) {
    for (int c = 0; c < 0x80; ++c) {
        // One character repeated 300 times tests it at 300 positions, not just at the first.
        const std::string scrambled = Settings::ScramblePassword(std::string(300, char(c)));
        // Read as unsigned, because char may be signed, and then a byte such as 0x80 would compare
        // as -128.
        for (unsigned char byte : scrambled)
            CHECK(byte >= 0x80);
    }
}

CONTRACT_CASE(storeKeepsTypesAndBytes) {
    // Written through one store and read through another, so the values have to come from the
    // place and not from the first store's memory.
    TStorePlace place;
    {
        auto store = place.Store();
        store->OpenKey(Settings::kKeyPath);
        CHECK(!store->ValueExists("flag.on"));
        store->WriteBool("flag.on", true);
        store->WriteBool("flag.off", false);
        store->WriteString("text.empty", "");
        store->WriteString("text.plain", "Public Chat");
        store->WriteString("text.bytes", AllBytesFrom1());
        store->WriteString("text.quotes", "C:\\\"quoted\\\"\\");
        CHECK(store->ValueExists("flag.on"));
        store->CloseKey();
    }
    auto store = place.Store();
    store->OpenKey(Settings::kKeyPath);
    CHECK(store->ValueExists("FLAG.ON")); // names ignore case, as in the registry
    CHECK_EQ(store->ReadBool("flag.on"), true);
    CHECK_EQ(store->ReadBool("flag.off"), false);
    CHECK_EQ(store->ReadString("text.empty"), ""s);
    CHECK_EQ(store->ReadString("text.plain"), "Public Chat"s);
    CHECK_EQ(store->ReadString("text.bytes"), AllBytesFrom1());
    CHECK_EQ(store->ReadString("text.quotes"), "C:\\\"quoted\\\"\\"s);
    store->CloseKey();

    const auto flag = place.Peek("flag.on");
    CHECK(flag.has_value());
    CHECK_EQ(flag->Type, std::uint32_t(kRegDword));
    CHECK_EQ(flag->Data, Dword(1));
    const auto empty = place.Peek("text.empty");
    CHECK(empty.has_value());
    CHECK_EQ(empty->Type, std::uint32_t(kRegSz));
    CHECK_EQ(empty->Data, "\0"s); // size 1
    // The terminating zero is stored with the text: 11 characters take 12 bytes.
    CHECK_EQ(place.Peek("text.plain")->Data, "Public Chat\0"s);
}

CONTRACT_CASE(stringsEndAtTheFirstZeroUnlessReadByStoredSize) {
    TStorePlace place;
    auto store = place.Store();
    store->OpenKey(Settings::kKeyPath);
    // The s suffix keeps the zero, so this text has three characters and is stored in four bytes.
    // A plain literal would end after "a".
    store->WriteString("inner", "a\0b"s);
    store->WriteString("trailing", "ab\0"s);
    store->CloseKey();

    store->OpenKey(Settings::kKeyPath);
    CHECK_EQ(store->ReadString("inner"), "a"s);
    CHECK_EQ(store->ReadString("inner", TStringEnd::StoredSize), "a\0b"s);
    // The text ends in a zero of its own and is stored as "ab" and two zeros. Reading by stored
    // size takes off just the one terminator, so three characters come back.
    CHECK_EQ(store->ReadString("trailing", TStringEnd::StoredSize), "ab\0"s);
    store->CloseKey();
    CHECK_EQ(place.Peek("inner")->Data, "a\0b\0"s); // size = length + 1
    CHECK_EQ(place.Peek("inner")->Type, std::uint32_t(kRegSz));
}

CONTRACT_CASE(readingTakesWhatOtherWritersLeave) {
    TStorePlace place;
    // Plant stores the bytes as given and adds no terminator. The s literals with \0 therefore
    // bring their own, while "abc" is stored in three bytes and "" in none.
    place.Plant("expand", kRegExpandSz, "%TEMP%\\pelbo\0"s);
    place.Plant("size0", kRegSz, "");
    place.Plant("unterminated", kRegSz, "abc");
    place.Plant("seven", kRegDword, Dword(7));
    place.Plant("zero", kRegDword, Dword(0));
    auto store = place.Store();
    store->OpenKey(Settings::kKeyPath);
    CHECK_EQ(store->ReadString("expand"), "%TEMP%\\pelbo"s); // not expanded
    CHECK_EQ(store->ReadString("size0"), ""s);
    // With no bytes stored there is no terminator to take off; the length must not drop below
    // zero.
    CHECK_EQ(store->ReadString("size0", TStringEnd::StoredSize), ""s);
    CHECK_EQ(store->ReadString("unterminated"), "abc"s);
    // Any dword other than 0 reads as true, not just the 1 that WriteBool stores.
    CHECK_EQ(store->ReadBool("seven"), true);
    CHECK_EQ(store->ReadBool("zero"), false);
    store->CloseKey();
}

CONTRACT_CASE(readingTheWrongTypeFails) {
    struct TRow {
        const char* Name;
        // Unused for the "missing" rows, which are not planted.
        std::uint32_t Type;
        std::string Data;
        bool AsBool;
        const char* Message;
    };
    // For a bool the size decides the message. Values that fit the four bytes of a dword, such as
    // "1" with its zero (2 bytes) or the binary (4), are reported as the wrong type. Longer ones,
    // such as "12345" with its zero (6) or the dword of 8 bytes, cannot be fetched at all, even if
    // the type is right. For a string the wrong type is reported whatever the size.
    const TRow rows[] = {
        {"short.string", kRegSz, "1\0"s, true, "Ungültiger Datentyp für 'short.string'"},
        {"four.binary", kRegBinary, Dword(1), true, "Ungültiger Datentyp für 'four.binary'"},
        {"long.string", kRegSz, "12345\0"s, true, "Konnte Daten für 'long.string' nicht holen"},
        {"long.dword", kRegDword, Dword(1) + Dword(0), true,
         "Konnte Daten für 'long.dword' nicht holen"},
        {"missing.bool", kRegNone, "", true, "Konnte Daten für 'missing.bool' nicht holen"},
        {"dword", kRegDword, Dword(1), false, "Ungültiger Datentyp für 'dword'"},
        {"binary", kRegBinary, "abc\0"s, false, "Ungültiger Datentyp für 'binary'"},
        {"multi", kRegMultiSz, "a\0b\0\0"s, false, "Ungültiger Datentyp für 'multi'"},
        {"missing.string", kRegNone, "", false, "Konnte Daten für 'missing.string' nicht holen"},
    };
    TStorePlace place;
    for (const TRow& row : rows) {
        // rfind from position 0 matches only at the start, so rows whose name begins with
        // "missing" are left out of the store.
        if (std::string(row.Name).rfind("missing", 0) != 0)
            place.Plant(row.Name, row.Type, row.Data);
    }
    auto store = place.Store();
    store->OpenKey(Settings::kKeyPath);
    // One open store serves all the rows, which also shows that a failed read leaves it usable for
    // the next.
    for (const TRow& row : rows) {
        if (row.AsBool)
            CHECK_SETTINGS_ERROR(store->ReadBool(row.Name), row.Message);
        else
            CHECK_SETTINGS_ERROR(store->ReadString(row.Name), row.Message);
    }
    store->CloseKey();
}

CONTRACT_CASE(aKeyThatCannotBeCreatedHasNoValuesAndTakesNoWrites) {
    TStorePlace place;
    auto store = place.UncreatableStore();
    // OpenKey itself reports nothing here; the failure shows when a value is written or read.
    store->OpenKey(Settings::kKeyPath);
    CHECK(!store->ValueExists("options.chat.timestamp"));
    CHECK_SETTINGS_ERROR(store->WriteBool("flag", true), "Konnte Daten für 'flag' nicht setzen");
    CHECK_SETTINGS_ERROR(store->WriteString("text", "x"), "Konnte Daten für 'text' nicht setzen");
    CHECK_SETTINGS_ERROR(store->ReadString("text"), "Konnte Daten für 'text' nicht holen");
    store->CloseKey();
}

CONTRACT_CASE(loadOnAnEmptyStoreWritesAndShowsTheDefaults) {
    TStorePlace place;
    // Each control starts different from its default, so one that loading left out would be
    // noticed.
    TPlainControls controls(false, false, "alt", "alt", "alt", "alt");
    // The store made here lives until the end of this statement, so Peek below looks after it is
    // gone.
    Settings::LoadOptions(*place.Store(), controls, kServer);
    CHECK_CONTROLS(controls, true, true, "", "", kServer, "Public Chat");
    CHECK_EQ(place.Peek(Settings::kTimestamp)->Data, Dword(1));
    CHECK_EQ(place.Peek(Settings::kJoinLeave)->Type, std::uint32_t(kRegDword));
    CHECK_EQ(place.Peek(Settings::kAccount)->Data, "\0"s);
    // The empty password scrambles to an empty text, so just the terminator is stored.
    CHECK_EQ(place.Peek(Settings::kPassword)->Data, "\0"s);
    CHECK_EQ(place.Peek(Settings::kServer)->Data, kServer + '\0');
    CHECK_EQ(place.Peek(Settings::kChannel)->Data, "Public Chat\0"s);
}

CONTRACT_CASE(loadWritesOnlyTheMissingValues) {
    TStorePlace place;
    // A timestamp of 0 differs from the default of true, so it would show if loading wrote
    // defaults over values that exist.
    place.Plant(Settings::kTimestamp, kRegDword, Dword(0));
    place.Plant(Settings::kAccount, kRegExpandSz, "%USER%\0"s);
    place.Plant(Settings::kServer, kRegSz, "uswest.example\0"s);
    TPlainControls controls;
    Settings::LoadOptions(*place.Store(), controls, kServer);
    CHECK_CONTROLS(controls, false, true, "%USER%", "", "uswest.example", "Public Chat");
    // The values that existed are left as they were, type included.
    CHECK_EQ(place.Peek(Settings::kTimestamp)->Data, Dword(0));
    CHECK_EQ(place.Peek(Settings::kAccount)->Type, std::uint32_t(kRegExpandSz));
    // Not planted, so loading has written the default of true.
    CHECK_EQ(place.Peek(Settings::kJoinLeave)->Data, Dword(1));
}

CONTRACT_CASE(saveThenLoadGivesBackTheControls) {
    // The second row shows that stored empty texts are kept: an empty server loads as empty and
    // not as the default. The third has bytes outside ASCII, quotes, a backslash, a control
    // character and blanks at both ends, which must not be trimmed.
    const TPlainControls rows[] = {
        {true, false, "Jumbo", "geheim123", "asia.example", "Clan Xyz"},
        {false, false, "", "", "", ""},
        {true, true, "J\xFCrgen \"der\" \\", "\x80\xFF\xE4\x81 pass", " blank server ",
         "Op \xA7\x01"},
    };
    for (const TPlainControls& saved : rows) {
        TStorePlace place;
        Settings::SaveOptions(*place.Store(), saved);
        const auto stored = place.Peek(Settings::kPassword);
        // Scrambling keeps the length, so the stored form is just the terminator longer than the
        // password.
        CHECK_EQ(stored->Data.size(), saved.Password.size() + 1);
        for (std::size_t i = 0; i < saved.Password.size(); ++i)
            CHECK(stored->Data[i] != saved.Password[i]);

        Settings::SaveOptions(*place.Store(), saved); // the same bytes again
        CHECK_EQ(place.Peek(Settings::kPassword)->Data, stored->Data);

        // Everything starts different from the saved values, the flags inverted, so equality can
        // come only from loading.
        TPlainControls loaded(!saved.Time, !saved.JoinLeave, "x", "x", "x", "x");
        Settings::LoadOptions(*place.Store(), loaded, kServer);
        CHECK_CONTROLS(loaded, saved.Time, saved.JoinLeave, saved.Account, saved.Password,
                       saved.Server, saved.Channel);
    }
}

CONTRACT_CASE(aPasswordWhoseScrambledFormHoldsZeroBytesSurvives) {
    // One character for each of the positions 0 to 5; the ones for 2 and 5 are used at just those
    // positions below, since the character needed depends on the position.
    const std::string zero = CharsScramblingToZero(6);
    // One zero inside and one at the very end of the scrambled form.
    const std::string password = "ab"s + zero[2] + "cd" + zero[5];
    // Makes sure the password does what the test needs: "ab" comes first, so the first zero is at
    // index 2.
    CHECK(Settings::ScramblePassword(password).find('\0') == 2);

    TStorePlace place;
    TPlainControls saved(true, true, "acc", password, kServer, "Public Chat");
    Settings::SaveOptions(*place.Store(), saved);
    // Six characters and the terminator make 7 bytes; a write that stopped at the first zero would
    // leave 3.
    CHECK_EQ(place.Peek(Settings::kPassword)->Data.size(), password.size() + 1);
    CHECK_EQ(place.Peek(Settings::kPassword)->Type, std::uint32_t(kRegSz));

    TPlainControls loaded;
    Settings::LoadOptions(*place.Store(), loaded, kServer);
    // Loading has to read the password by its stored size. Up to the first zero it would get back
    // two characters, "ab".
    CHECK_EQ(loaded.Password, password);
    CHECK_EQ(loaded.Channel, "Public Chat"s);
}

CONTRACT_CASE(aBooleanStoredAsAShortStringStopsTheLoad) {
    TStorePlace place;
    // Two bytes, few enough for a bool read, so the load fails on the type. The value exists, so
    // no default replaces it.
    place.Plant(Settings::kJoinLeave, kRegSz, "1\0"s);
    TPlainControls controls(false, false, "old", "old", "old", "old");
    CHECK_SETTINGS_ERROR(Settings::LoadOptions(*place.Store(), controls, kServer),
                         "Ungültiger Datentyp für 'options.chat.joinleave'");
    // Filled before the failing value: CheckTime; after it: nothing.
    CHECK_CONTROLS(controls, true, false, "old", "old", "old", "old");
    // The defaults were written before the reading began.
    CHECK_EQ(place.Peek(Settings::kChannel)->Data, "Public Chat\0"s);
}

CONTRACT_CASE(aKeyThatCannotBeCreatedFailsTheFirstWrite) {
    TStorePlace place;
    TPlainControls controls(false, false, "old", "old", "old", "old");
    // The timestamp seems to be missing, so loading tries to write its default, and that first
    // write fails. The message is therefore about setting, not fetching, and no control has been
    // filled yet.
    CHECK_SETTINGS_ERROR(Settings::LoadOptions(*place.UncreatableStore(), controls, kServer),
                         "Konnte Daten für 'options.chat.timestamp' nicht setzen");
    CHECK_CONTROLS(controls, false, false, "old", "old", "old", "old");
    CHECK_SETTINGS_ERROR(Settings::SaveOptions(*place.UncreatableStore(), controls),
                         "Konnte Daten für 'options.chat.timestamp' nicht setzen");
}

int main() {
    return Contract::RunAll();
}
