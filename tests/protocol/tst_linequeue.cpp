#include "TLineQueue.h"

#include <QTest>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TData> Stamp(int msecs) {
    auto data = std::make_unique<TData>();
    data->ArrivalTime = TData::FromMSecsOfDay(msecs);
    return data;
}

// A line of the given length that tells its number.
std::string Line(int number, std::size_t length) {
    std::string text = std::to_string(number) + ':';
    text.resize(std::max(length, text.size()), char('a' + number % 26));
    return text;
}

} // namespace

class TestLineQueue : public QObject {
    Q_OBJECT
private slots:
    // Lines come out as they went in, byte for byte and with their TData,
    // through the index, the iteration and the taking alike: across block
    // ends, longer than a block, and empty.
    void keepsLinesInOrder_data() {
        QTest::addColumn<std::vector<std::size_t>>("lengths");
        using L = std::vector<std::size_t>;
        constexpr std::size_t kBlock = TLineQueue::kBlockSize;
        QTest::newRow("short lines over several blocks") << L(12000, 75);
        QTest::newRow("empty lines") << L{0, 10, 0, 0, 5, 0};
        QTest::newRow("a line longer than a block between short ones") << L{75, kBlock + 7, 75, 75};
        QTest::newRow("a line of exactly a block") << L{kBlock, 1, kBlock};
        QTest::newRow("a line that fits only the rest of a block") << L{kBlock - 100, 100, 101, 0};
        QTest::newRow("only an empty line") << L{0};
    }
    void keepsLinesInOrder() {
        QFETCH(std::vector<std::size_t>, lengths);
        TLineQueue store;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            lines.push_back(lengths[i] == 0 ? std::string() : Line(int(i), lengths[i]));
            store.emplace_back(lines.back(), Stamp(int(i)));
        }
        QCOMPARE(store.size(), lines.size());
        QVERIFY(!store.empty());
        std::size_t index = 0;
        for (const auto& [text, data] : store) {
            QVERIFY(text == lines[index]);
            QVERIFY(store[index].Text == lines[index]);
            QCOMPARE(data->MSecsOfDay(), int(index));
            ++index;
        }
        QCOMPARE(index, lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TLineQueue::TTaken taken = store.TakeFront();
            QVERIFY(taken.Text == lines[i]);
            QVERIFY(taken.Data);
            QCOMPARE(taken.Data->MSecsOfDay(), int(i));
            QCOMPARE(store.size(), lines.size() - i - 1);
        }
        QVERIFY(store.empty());
        QCOMPARE(store.HeldBytes(), std::size_t(0));
    }

    // Lines stream through without new blocks: once drained, the block
    // being written starts again at its beginning, and the blocks a round
    // needed wait as spares for the next round.
    void reusesBlocks() {
        TLineQueue store;
        const std::size_t perBlock = TLineQueue::kBlockSize / 75;
        const std::size_t perRound = 3 * perBlock + 10;
        // Where the first round's blocks begin: a line not right after the
        // one before it starts a block.
        std::vector<const char*> blocks;
        const auto inFirstBlocks = [&blocks](const char* at) {
            for (const char* block : blocks)
                if (at >= block && at < block + TLineQueue::kBlockSize)
                    return true;
            return false;
        };
        for (int round = 0; round < 5; ++round) {
            for (std::size_t i = 0; i < perRound; ++i)
                store.emplace_back(Line(int(i), 75), Stamp(0));
            QCOMPARE(store.BlockCount(), std::size_t(4));
            for (std::size_t i = 0; i < perRound; ++i) {
                const char* at = store[i].Text.data();
                if (round == 0) {
                    if (i == 0 || at != store[i - 1].Text.data() + 75)
                        blocks.push_back(at);
                } else {
                    QVERIFY(inFirstBlocks(at));
                }
            }
            QCOMPARE(blocks.size(), std::size_t(4));
            for (std::size_t i = 0; i < perRound; ++i)
                QVERIFY(store.TakeFront().Text == Line(int(i), 75));
            QCOMPARE(store.BlockCount(), std::size_t(1));
            QCOMPARE(store.SpareBlockCount(), std::size_t(3));
        }
    }

    // A taken line stays readable while later lines are taken and new
    // ones fill blocks, and while the store is cleared; its block is not
    // reused until it goes.
    void takenLineStaysValid_data() {
        QTest::addColumn<bool>("cleared");
        QTest::newRow("lines taken and added") << false;
        QTest::newRow("store cleared meanwhile") << true;
    }
    void takenLineStaysValid() {
        QFETCH(bool, cleared);
        TLineQueue store;
        const std::size_t perBlock = TLineQueue::kBlockSize / 75;
        for (std::size_t i = 0; i < perBlock / 2; ++i)
            store.emplace_back(Line(int(i), 75), Stamp(0));
        {
            const TLineQueue::TTaken held = store.TakeFront();
            const std::string expected = Line(0, 75);
            // A nested round: everything else taken, then more lines than
            // the blocks around hold.
            while (!store.empty())
                store.TakeFront();
            if (cleared)
                store.clear();
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < 3 * perBlock; ++i)
                    store.emplace_back(Line(1000 + int(i), 75), Stamp(0));
                QVERIFY(held.Text == expected);
                if (round < 2)
                    store.clear();
            }
            if (cleared)
                store.clear();
            QVERIFY(held.Text == expected);
            QVERIFY(store.BlockCount() >= 1);
        }
        // Its block went to the spares or back to the system.
        store.clear();
        QCOMPARE(store.BlockCount(), std::size_t(0));
    }

    // The count of what the store holds: nothing when empty, whole blocks
    // with the ring and the TData while lines wait.
    void countsHeldBytes() {
        TLineQueue store;
        QCOMPARE(store.HeldBytes(), std::size_t(0));
        store.emplace_back("1005 TALK a 0010 \"x\"", Stamp(0));
        const std::size_t one = store.HeldBytes();
        QVERIFY(one >= TLineQueue::kBlockSize + sizeof(TData));
        QVERIFY(one < TLineQueue::kBlockSize + 64 * 1024);
        // A second block held counts in full.
        store.emplace_back(std::string(TLineQueue::kBlockSize - 10, 'y'), Stamp(0));
        QCOMPARE(store.BlockCount(), std::size_t(2));
        QVERIFY(store.HeldBytes() >= 2 * TLineQueue::kBlockSize);
        // A block whose lines are taken no longer counts.
        store.TakeFront();
        QVERIFY(store.HeldBytes() >= TLineQueue::kBlockSize);
        QVERIFY(store.HeldBytes() < 2 * TLineQueue::kBlockSize);
        // A longer line counts its own block.
        store.emplace_back(std::string(3 * TLineQueue::kBlockSize, 'z'), Stamp(0));
        QVERIFY(store.HeldBytes() >= 4 * TLineQueue::kBlockSize);
        store.clear();
        QCOMPARE(store.HeldBytes(), std::size_t(0));
        QVERIFY(store.empty());
    }

    // After a large queue the store gives back what it kept for the next
    // lines; FreeAll leaves nothing behind, and the store works on.
    void givesMemoryBack() {
        TLineQueue store;
        const std::size_t lines = 20 * TLineQueue::kBlockSize / 75;
        for (std::size_t i = 0; i < lines; ++i)
            store.emplace_back(Line(int(i), 75), Stamp(0));
        QVERIFY(store.BlockCount() >= 20);
        while (!store.empty())
            store.TakeFront();
        QCOMPARE(store.BlockCount(), std::size_t(1));
        const std::size_t spares = store.SpareBlockCount();
        QVERIFY(spares <= 8);
        store.ShrinkToFit();
        QVERIFY(store.SpareBlockCount() <= 2);
        store.emplace_back("kept", Stamp(7));
        store.ShrinkToFit();
        QCOMPARE(store.size(), std::size_t(1));
        QVERIFY(store[0].Text == "kept");

        store.FreeAll();
        QVERIFY(store.empty());
        QCOMPARE(store.BlockCount(), std::size_t(0));
        QCOMPARE(store.SpareBlockCount(), std::size_t(0));
        store.emplace_back("again", Stamp(8));
        QVERIFY(store.TakeFront().Text == "again");
    }
};

QTEST_GUILESS_MAIN(TestLineQueue)
#include "tst_linequeue.moc"
