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
    Slots = {};
    Tree = {};
    Index = {};
    Live = 0;
}

void TMemberRows::Append(TRow row) {
    const TSlot slot = Slots.size();
    Index[row.Name].push_back(slot);
    Slots.push_back({std::move(row), true});
    // Entry i counts the places (i - Span(i), i]; all before this one are known.
    const std::size_t i = slot + 1;
    Tree.push_back(1 + CountBefore(slot) - CountBefore(i - Span(i)));
    ++Live;
}

const std::vector<TMemberRows::TSlot>& TMemberRows::Find(const QString& name) const {
    static const std::vector<TSlot> none;
    const auto found = Index.constFind(name);
    return found == Index.constEnd() ? none : *found;
}

std::vector<int> TMemberRows::Remove(const QString& name) {
    std::vector<int> rows;
    const auto found = Index.find(name);
    if (found == Index.end())
        return rows;
    const std::vector<TSlot> places = std::move(*found);
    Index.erase(found);
    for (auto slot = places.rbegin(); slot != places.rend(); ++slot) {
        rows.push_back(RowOf(*slot));
        Slots[*slot].Live = false;
        Slots[*slot].Row.Name = QString(); // a long name goes now, not at the sweep
        for (std::size_t i = *slot + 1; i <= Tree.size(); i += Span(i))
            --Tree[i - 1];
        --Live;
    }
    if (Slots.size() > 64 && static_cast<std::size_t>(Live) < Slots.size() / 2)
        Sweep();
    return rows;
}

TMemberRows::TSlot TMemberRows::SlotOf(int row) const {
    // Walk down the tree to the slot with exactly `row` live places before it.
    std::size_t pos = 0;
    int rest = row;
    for (std::size_t step = std::bit_floor(Tree.size()); step > 0; step >>= 1) {
        if (pos + step <= Tree.size() && Tree[pos + step - 1] <= rest) {
            pos += step;
            rest -= Tree[pos - 1];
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
        count += Tree[i - 1];
    return count;
}

void TMemberRows::Sweep() {
    std::vector<TEntry> kept;
    kept.reserve(static_cast<std::size_t>(Live));
    for (TEntry& entry : Slots)
        if (entry.Live)
            kept.push_back(std::move(entry));
    Slots = std::move(kept);
    Index.clear();
    Tree.assign(Slots.size(), 0);
    for (TSlot slot = 0; slot < Slots.size(); ++slot) {
        Index[Slots[slot].Row.Name].push_back(slot);
        // Every slot is live now: entry i counts Span(i) of them.
        Tree[slot] = static_cast<int>(Span(slot + 1));
    }
}
