#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rows of the member list in the order they were added, with an index by
// name beside them. Finding a name, removing its rows and turning a row
// number into a row and back cost the same at 10 rows and at 100,000:
// removed rows are only marked, a tree of counts over the marks gives the row
// numbers, and the marked rows are swept out once they outnumber the others.
class TMemberRows {
public:
    struct TRow {
        QString Name;
        // The name as the server sent it, which Name shows: what goes back
        // to the server (a whisper's target) goes as it came.
        std::string Bytes;
        int Image = -1; // none for a row added without images
        int Stamp = -1; // likewise
        // The monotonic time (ms) at which the second of Stamp began: what
        // idleness is measured from, whatever the clock on the wall does.
        std::int64_t Since = 0;
    };

    // A row's place in the store; it stays the row's until the next sweep,
    // which only the calls below that take rows away can start.
    using TSlot = std::size_t;

    int Count() const { return FLive; }
    void Clear();
    // Names are given as their Windows-1252 bytes, as the server sent them,
    // which row.Name shows: the index takes the bytes as they are (the code
    // page maps bytes and characters one to one, so equal bytes are equal
    // names).
    void Append(TRow row, std::string_view bytes);
    // The slots of the rows with that name, in row order; none for a name
    // that is not in the list.
    const std::vector<TSlot>& Find(std::string_view bytes) const;
    // Takes every row of that name away and returns their row numbers as they
    // were before the call, in falling order.
    std::vector<int> Remove(std::string_view bytes);

    TRow& At(TSlot slot) { return FSlots[slot].Row; }
    const TRow& At(TSlot slot) const { return FSlots[slot].Row; }
    TSlot SlotOf(int row) const;
    int RowOf(TSlot slot) const;

    // The number of the first row from `row` on, going round to the first
    // row after the last, for which test(row) holds; -1 for none.
    template <typename F> int FindFrom(int row, F test) const {
        if (row < 0 || row >= FLive)
            return -1;
        const TSlot start = SlotOf(row);
        // Slots [from, to) whose first live row has the number `number`.
        const auto scan = [&](TSlot from, TSlot to, int number) {
            for (TSlot slot = from; slot < to; ++slot) {
                if (!FSlots[slot].Live)
                    continue;
                if (test(FSlots[slot].Row))
                    return number;
                ++number;
            }
            return -1;
        };
        const int found = scan(start, FSlots.size(), row);
        return found >= 0 ? found : scan(0, start, 0);
    }

    // Calls f(row) for every row, in row order.
    template <typename F> void ForEach(F f) {
        for (TEntry& entry : FSlots)
            if (entry.Live)
                f(entry.Row);
    }

private:
    struct TEntry {
        TRow Row;
        bool Live = true;
    };
    // A name's bytes in the index: its own copy (short names in place,
    // without an allocation), or, to look one up, a view of the caller's.
    class TName {
    public:
        static TName Kept(std::string_view bytes) {
            TName name;
            name.FKept = bytes;
            name.FIsKept = true;
            return name;
        }
        static TName Viewed(std::string_view bytes) {
            TName name;
            name.FViewed = bytes;
            return name;
        }
        std::string_view Bytes() const { return FIsKept ? std::string_view(FKept) : FViewed; }
        friend bool operator==(const TName& a, const TName& b) { return a.Bytes() == b.Bytes(); }
        friend std::size_t qHash(const TName& name, std::size_t seed) {
            const std::string_view bytes = name.Bytes();
            return qHashBits(bytes.data(), bytes.size(), seed);
        }

    private:
        std::string FKept;
        std::string_view FViewed;
        bool FIsKept = false;
    };

    void AddSlot(TRow row);
    std::vector<int> TakeAway(const std::vector<TSlot>& places);
    void Sweep();
    int CountBefore(std::size_t end) const; // live rows in slots [0, end)

    std::vector<TEntry> FSlots;
    std::vector<int> FTree; // Fenwick tree of the live marks, 1-based
    // The index by name, by its bytes: a name from the wire is found
    // without decoding it.
    QHash<TName, std::vector<TSlot>> FIndex;
    int FLive = 0;
};
