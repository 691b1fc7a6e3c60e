#include "TMemberRows.h"

#include <bit>

namespace {

const std::vector<TMemberRows::TSlot> kNone;

// The lowest set bit of i: the span of places that tree entry i counts.
std::size_t Span(std::size_t i) {
    return i & (~i + 1);
}

} // namespace

void TMemberRows::Clear() {
    // Assigned, not cleared, so that a big channel's memory goes back.
    FSlots = {};
    FTree = {};
    FIndex = {};
    FLive = 0;
}

void TMemberRows::Append(TRow row, std::string_view bytes) {
    row.Bytes.assign(bytes);
    auto found = FIndex.find(TName::Viewed(bytes));
    if (found == FIndex.end())
        found = FIndex.insert(TName::Kept(bytes), {});
    found->push_back(FSlots.size());
    AddSlot(std::move(row));
}

// The row in the next slot, counted in the tree.
void TMemberRows::AddSlot(TRow row) {
    const TSlot slot = FSlots.size();
    FSlots.push_back({std::move(row), true});
    // Entry i counts the places (i - Span(i), i]; all before this one are known.
    const std::size_t i = slot + 1;
    FTree.push_back(1 + CountBefore(slot) - CountBefore(i - Span(i)));
    ++FLive;
}

const std::vector<TMemberRows::TSlot>& TMemberRows::Find(std::string_view bytes) const {
    const auto found = FIndex.constFind(TName::Viewed(bytes));
    return found == FIndex.constEnd() ? kNone : *found;
}

std::vector<int> TMemberRows::Remove(std::string_view bytes) {
    const auto found = FIndex.find(TName::Viewed(bytes));
    if (found == FIndex.end())
        return {};
    const std::vector<TSlot> places = std::move(*found);
    FIndex.erase(found);
    return TakeAway(places);
}

// Marks the rows of the slots removed; their row numbers as they were
// before, in falling order.
std::vector<int> TMemberRows::TakeAway(const std::vector<TSlot>& places) {
    std::vector<int> rows;
    for (auto slot = places.rbegin(); slot != places.rend(); ++slot) {
        rows.push_back(RowOf(*slot));
        FSlots[*slot].Live = false;
        // A long name goes now, not at the sweep.
        FSlots[*slot].Row.Name = QString();
        std::string().swap(FSlots[*slot].Row.Bytes);
        for (std::size_t i = *slot + 1; i <= FTree.size(); i += Span(i))
            --FTree[i - 1];
        --FLive;
    }
    if (FSlots.size() > 64 && static_cast<std::size_t>(FLive) < FSlots.size() / 2)
        Sweep();
    return rows;
}

TMemberRows::TSlot TMemberRows::SlotOf(int row) const {
    // Walk down the tree to the slot with exactly `row` live places before it.
    std::size_t pos = 0;
    int rest = row;
    for (std::size_t step = std::bit_floor(FTree.size()); step > 0; step >>= 1) {
        if (pos + step <= FTree.size() && FTree[pos + step - 1] <= rest) {
            pos += step;
            rest -= FTree[pos - 1];
        }
    }
    return pos; // the 0-based slot after the `pos` counted ones
}

int TMemberRows::RowOf(TSlot slot) const {
    return CountBefore(slot);
}

int TMemberRows::CountBefore(std::size_t end) const {
    int count = 0;
    for (std::size_t i = end; i > 0; i -= Span(i))
        count += FTree[i - 1];
    return count;
}

void TMemberRows::Sweep() {
    // The live rows move down in their order; the index keeps its entries,
    // which hold only live slots, and gets their new places. A channel with
    // members coming and going sweeps often: rebuilding the index each time
    // would cost an allocation per member.
    std::vector<TSlot> moved(FSlots.size());
    TSlot kept = 0;
    for (TSlot slot = 0; slot < FSlots.size(); ++slot) {
        if (!FSlots[slot].Live)
            continue;
        moved[slot] = kept;
        if (kept != slot)
            FSlots[kept] = std::move(FSlots[slot]);
        ++kept;
    }
    FSlots.resize(kept);
    const auto renumber = [&moved](auto& index) {
        for (std::vector<TSlot>& places : index)
            for (TSlot& place : places)
                place = moved[place];
    };
    renumber(FIndex);
    FTree.resize(FSlots.size());
    // A big channel that emptied gives most of its memory back.
    if (FSlots.capacity() > 4 * FSlots.size() + 1024) {
        FSlots.shrink_to_fit();
        FTree.shrink_to_fit();
    }
    if (std::size_t(FIndex.capacity()) > 8 * std::size_t(FIndex.size()) + 1024)
        FIndex.squeeze();
    // Every slot is live now: entry i counts Span(i) of them.
    for (TSlot slot = 0; slot < FSlots.size(); ++slot)
        FTree[slot] = static_cast<int>(Span(slot + 1));
}
