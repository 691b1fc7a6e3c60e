#include "TMemberRows.h"

#include <bit>

namespace {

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

void TMemberRows::Append(TRow row) {
    const TSlot slot = FSlots.size();
    FIndex[row.Name].push_back(slot);
    FSlots.push_back({std::move(row), true});
    // Entry i counts the places (i - Span(i), i]; all before this one are known.
    const std::size_t i = slot + 1;
    FTree.push_back(1 + CountBefore(slot) - CountBefore(i - Span(i)));
    ++FLive;
}

const std::vector<TMemberRows::TSlot>& TMemberRows::Find(const QString& name) const {
    static const std::vector<TSlot> kNone;
    const auto found = FIndex.constFind(name);
    return found == FIndex.constEnd() ? kNone : *found;
}

std::vector<int> TMemberRows::Remove(const QString& name) {
    std::vector<int> rows;
    const auto found = FIndex.find(name);
    if (found == FIndex.end())
        return rows;
    const std::vector<TSlot> places = std::move(*found);
    FIndex.erase(found);
    for (auto slot = places.rbegin(); slot != places.rend(); ++slot) {
        rows.push_back(RowOf(*slot));
        FSlots[*slot].Live = false;
        FSlots[*slot].Row.Name = QString(); // a long name goes now, not at the sweep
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
    std::vector<TEntry> kept;
    kept.reserve(static_cast<std::size_t>(FLive));
    for (TEntry& entry : FSlots)
        if (entry.Live)
            kept.push_back(std::move(entry));
    FSlots = std::move(kept);
    FIndex.clear();
    FTree.assign(FSlots.size(), 0);
    for (TSlot slot = 0; slot < FSlots.size(); ++slot) {
        FIndex[FSlots[slot].Row.Name].push_back(slot);
        // Every slot is live now: entry i counts Span(i) of them.
        FTree[slot] = static_cast<int>(Span(slot + 1));
    }
}
