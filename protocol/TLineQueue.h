#pragma once

#include "TData.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// The received lines not yet dispatched, oldest first, each with its TData.
// Their bytes lie one after the other in large blocks, so that a round of
// dispatch reads memory in order instead of one scattered buffer per line;
// the entries are small records in one ring. A block whose lines are all
// dispatched is reused for the next ones, once no handler still reads a
// line of it.
//
// Why blocks are pinned: a handler reads its line as a view into a block
// (no copy per line), and a handler may run an event loop (a message box)
// in which more lines arrive. A line taken off (TTaken) pins its block, so
// that new lines never overwrite the bytes a handler still reads; the block
// is reused once the last such line is let go.
class TLineQueue {
    struct TBlock;

public:
    struct TEntry {
        std::string_view Text;
        std::unique_ptr<TData> Data;
    };

    // A line taken off the store: its text stays readable, and its block
    // unused for new lines, until this goes.
    class TTaken {
    public:
        TTaken() = default;
        TTaken(TTaken&& other) noexcept;
        TTaken& operator=(TTaken&&) = delete;
        ~TTaken();

        std::string_view Text;
        std::unique_ptr<TData> Data;

    private:
        friend class TLineQueue;
        TLineQueue* FStore = nullptr;
        TBlock* FBlock = nullptr;
    };

    class TIterator {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = TEntry;
        TIterator() = default;
        TIterator(const TLineQueue* store, std::size_t index) : FStore(store), FIndex(index) {}
        const TEntry& operator*() const { return (*FStore)[FIndex]; }
        const TEntry* operator->() const { return &(*FStore)[FIndex]; }
        TIterator& operator++() {
            ++FIndex;
            return *this;
        }
        TIterator operator++(int) {
            TIterator old = *this;
            ++FIndex;
            return old;
        }
        bool operator==(const TIterator& other) const { return FIndex == other.FIndex; }

    private:
        const TLineQueue* FStore = nullptr;
        std::size_t FIndex = 0;
    };

    // The bytes of ordinary lines go into blocks of this size; a longer line
    // gets a block of its own.
    static constexpr std::size_t kBlockSize = 256 * 1024;

    TLineQueue();
    ~TLineQueue();
    TLineQueue(const TLineQueue&) = delete;
    TLineQueue& operator=(const TLineQueue&) = delete;

    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    const TEntry& operator[](std::size_t index) const {
        return FRing[(FHead + index) & (FCapacity - 1)];
    }
    TIterator begin() const { return {this, 0}; }
    TIterator end() const { return {this, FCount}; }

    // Copies the line's bytes in. Throws std::bad_alloc, taking nothing.
    void emplace_back(std::string_view text, std::unique_ptr<TData> data);
    // The oldest line; call only while not empty.
    TTaken TakeFront();
    // Drops every line. Blocks that a taken line still reads stay until it
    // goes.
    void clear();
    // What the queued lines cost in memory: the blocks that hold them, the
    // ring and their TData. 0 when empty.
    std::size_t HeldBytes() const;
    // Empty: the ring goes back to its first size and spare blocks beyond a
    // couple are freed. Lines left in the store are kept.
    void ShrinkToFit();
    // Everything that can go goes: the lines, the ring, the spare blocks.
    void FreeAll();

    // Tests: the blocks in use (lines or a taken line in them) and spare.
    std::size_t BlockCount() const { return FBlocks.size(); }
    std::size_t SpareBlockCount() const { return FSpare.size(); }

private:
    void Grow();
    TBlock& BlockFor(std::size_t bytes);
    TBlock* FrontBlock();
    // A block with neither lines nor a reader goes to the spares, or is
    // freed; the one being written is only rewound.
    void Retire(TBlock* block);
    void Unpin(TBlock* block);
    // To the spares, or freed.
    void Recycle(std::unique_ptr<TBlock> block);

    std::unique_ptr<TEntry[]> FRing;
    std::size_t FCapacity = 0; // a power of two
    std::size_t FHead = 0;
    std::size_t FCount = 0;
    // Oldest first; the last one takes new lines.
    std::vector<std::unique_ptr<TBlock>> FBlocks;
    std::vector<std::unique_ptr<TBlock>> FSpare;
    // The sizes of the blocks that hold queued lines.
    std::size_t FLiveBlockBytes = 0;
};
