/*
 * Keeps queued lines in two parts: a ring of entries in arrival order, and a list of byte blocks
 * that the entries' views point into. Adding a line copies its bytes into the last block and
 * counts it there; taking one turns that count into a reader's pin, which goes when the returned
 * object is destroyed. A block with neither is rewound, kept as a spare or freed. Taken lines
 * point back to their queue, so they must be gone before it is.
 */
#include "TLineQueue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The ring's first size, and the size it goes back to.
constexpr std::size_t kFirstCapacity = 1024;
// Spare blocks kept while lines stream through: one read piece of the
// client's largest size (1.5 MiB) and its last, part-filled block. After a
// large queue only a couple stay.
constexpr std::size_t kMaxSpareBlocks = 8;
constexpr std::size_t kKeptSpareBlocks = 2;

} // namespace

struct TLineQueue::TBlock {
    std::unique_ptr<char[]> Bytes;
    std::size_t Capacity = 0;
    std::size_t Used = 0;
    // Queued lines in this block, and taken lines still read.
    std::size_t Lines = 0;
    std::size_t Readers = 0;
};

TLineQueue::TTaken::TTaken(TTaken&& other) noexcept
    : Text(other.Text), Data(std::move(other.Data)), FStore(std::exchange(other.FStore, nullptr)),
      FBlock(std::exchange(other.FBlock, nullptr)) {}

TLineQueue::TTaken::~TTaken() {
    if (FStore)
        FStore->Unpin(FBlock);
}

TLineQueue::TLineQueue() {
    // Recycle also runs from the noexcept destructor of a taken line; with this room reserved, its
    // push_back never allocates.
    FSpare.reserve(kMaxSpareBlocks);
}

TLineQueue::~TLineQueue() = default;

void TLineQueue::Grow() {
    const std::size_t capacity = FCapacity == 0 ? kFirstCapacity : FCapacity * 2;
    // Allocated before any entry moves, so a failure leaves the old ring whole. The copy starts at
    // the oldest entry, which lands in slot 0.
    auto ring = std::make_unique<TEntry[]>(capacity);
    for (std::size_t i = 0; i < FCount; ++i)
        ring[i] = std::move(FRing[(FHead + i) & (FCapacity - 1)]);
    FRing = std::move(ring);
    FCapacity = capacity;
    FHead = 0;
}

TLineQueue::TBlock& TLineQueue::BlockFor(std::size_t bytes) {
    if (!FBlocks.empty()) {
        TBlock& last = *FBlocks.back();
        if (last.Capacity - last.Used >= bytes)
            return last;
    }
    // Room for the pointer comes first: the push_back below then cannot throw and lose a block
    // already taken from the spares.
    FBlocks.reserve(FBlocks.size() + 1);
    std::unique_ptr<TBlock> block;
    if (bytes <= kBlockSize && !FSpare.empty()) {
        block = std::move(FSpare.back());
        FSpare.pop_back();
    } else {
        block = std::make_unique<TBlock>();
        block->Capacity = std::max(bytes, kBlockSize);
        block->Bytes = std::make_unique_for_overwrite<char[]>(block->Capacity);
    }
    // A last block left without lines and readers is no longer written.
    if (!FBlocks.empty() && FBlocks.back()->Lines == 0 && FBlocks.back()->Readers == 0) {
        // Happens when a line of, say, 300000 bytes does not fit the rewound block of 262144. Left
        // in the middle, that block would see no further Unpin and lie idle until clear.
        std::unique_ptr<TBlock> idle = std::move(FBlocks.back());
        FBlocks.pop_back();
        Recycle(std::move(idle));
    }
    FBlocks.push_back(std::move(block));
    return *FBlocks.back();
}

void TLineQueue::emplace_back(std::string_view text, std::unique_ptr<TData> data) {
    if (FCount == FCapacity)
        Grow();
    TBlock& block = BlockFor(text.size());
    char* at = block.Bytes.get() + block.Used;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    block.Used += text.size();
    if (block.Lines++ == 0)
        FLiveBlockBytes += block.Capacity;
    // With 1024 slots, the head at 1000 and 30 lines queued, the next slot is 1030 & 1023 = 6.
    TEntry& entry = FRing[(FHead + FCount) & (FCapacity - 1)];
    entry.Text = std::string_view(at, text.size());
    entry.Data = std::move(data);
    ++FCount;
}

TLineQueue::TBlock* TLineQueue::FrontBlock() {
    // Blocks before it hold only lines already taken, still being read.
    for (const std::unique_ptr<TBlock>& block : FBlocks)
        if (block->Lines > 0)
            return block.get();
    return nullptr;
}

TLineQueue::TTaken TLineQueue::TakeFront() {
    TTaken taken;
    TEntry& entry = FRing[FHead];
    taken.Text = entry.Text;
    taken.Data = std::move(entry.Data);
    entry.Text = {};
    FHead = (FHead + 1) & (FCapacity - 1);
    if (--FCount == 0)
        FHead = 0;
    // Looked up while the line still counts, since its block may hold no other. Lines may then
    // drop to 0, but the new reader keeps the block until the last Unpin.
    TBlock* block = FrontBlock();
    if (--block->Lines == 0)
        FLiveBlockBytes -= block->Capacity;
    ++block->Readers;
    taken.FStore = this;
    taken.FBlock = block;
    return taken;
}

void TLineQueue::Unpin(TBlock* block) {
    if (--block->Readers == 0 && block->Lines == 0)
        Retire(block);
}

void TLineQueue::Recycle(std::unique_ptr<TBlock> block) {
    // Spares are all of one size, so BlockFor can use any of them for a line up to kBlockSize
    // without checking.
    if (block->Capacity == kBlockSize && FSpare.size() < kMaxSpareBlocks) {
        block->Used = 0;
        FSpare.push_back(std::move(block));
    }
}

void TLineQueue::Retire(TBlock* block) {
    // The block being written starts again from its beginning.
    if (block == FBlocks.back().get() && block->Capacity == kBlockSize) {
        block->Used = 0;
        return;
    }
    const auto it = std::find_if(FBlocks.begin(), FBlocks.end(),
                                 [block](const auto& owned) { return owned.get() == block; });
    std::unique_ptr<TBlock> owned = std::move(*it);
    FBlocks.erase(it);
    Recycle(std::move(owned));
}

void TLineQueue::clear() {
    for (std::size_t i = 0; i < FCount; ++i) {
        TEntry& entry = FRing[(FHead + i) & (FCapacity - 1)];
        entry.Text = {};
        entry.Data.reset();
    }
    FHead = 0;
    FCount = 0;
    FLiveBlockBytes = 0;
    // Blocks still read by a taken line stay until it goes.
    std::size_t kept = 0;
    for (std::unique_ptr<TBlock>& block : FBlocks) {
        // With Lines at 0, the last Unpin retires a block kept here. Its Used stays, so new lines
        // go behind the bytes still being read.
        block->Lines = 0;
        if (block->Readers > 0)
            std::swap(FBlocks[kept++], block);
        else
            Recycle(std::move(block));
    }
    FBlocks.resize(kept);
}

std::size_t TLineQueue::HeldBytes() const {
    if (FCount == 0)
        return 0;
    return FLiveBlockBytes + FCapacity * sizeof(TEntry) + FCount * sizeof(TData);
}

void TLineQueue::ShrinkToFit() {
    if (FSpare.size() > kKeptSpareBlocks)
        FSpare.resize(kKeptSpareBlocks);
    if (FCount == 0 && FCapacity > kFirstCapacity) {
        FRing.reset();
        // Capacity 0 makes the next emplace_back call Grow, which allocates a ring of the first
        // size.
        FCapacity = 0;
        FHead = 0;
    }
}

void TLineQueue::FreeAll() {
    clear();
    FSpare.clear();
    FRing.reset();
    FCapacity = 0;
    FHead = 0;
}
