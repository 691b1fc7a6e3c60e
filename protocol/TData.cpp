#include "TData.h"

#include <new>

namespace {

// The blocks of TData, per thread, so that no lock is needed: a TData is
// freed on the thread that made it (the GUI thread). Blocks come in slabs
// of kSlabBlocks, so that the first read pieces of a flood, which make a
// TData for each of thousands of lines at once, cost one allocation per
// slab and not one per line. Freed blocks wait in a list for reuse. Slabs
// are large: each stays until every TData is freed, and small ones between
// the lines of a long paused queue would keep the memory those lines free
// on the resume from joining into blocks the log can use.
struct TSpareBlocks {
    struct TNode {
        TNode* Next;
    };
    static_assert(sizeof(TNode) <= sizeof(TData));
    static constexpr std::size_t kSlabBlocks = 8192;
    // Slabs for this many blocks stay once every TData is freed; more (a
    // paused queue of a long flood) go back to the system then.
    static constexpr std::size_t kKeepBlocks = 16384;

    TNode* Head = nullptr;
    // The first block of each slab links the slabs.
    TNode* Slabs = nullptr;
    std::size_t SlabBlocks = 0;
    // Blocks handed out and not freed yet.
    std::size_t Live = 0;

    void* Take() {
        if (!Head)
            AddSlab();
        TNode* node = Head;
        Head = node->Next;
        ++Live;
        return node;
    }

    void Give(void* block) {
        Head = new (block) TNode{Head};
        if (Live > 0)
            --Live;
        if (Live == 0 && SlabBlocks > kKeepBlocks)
            ReleaseSlabs();
    }

    void AddSlab() {
        auto* slab = static_cast<TData*>(::operator new(kSlabBlocks * sizeof(TData)));
        Slabs = new (slab) TNode{Slabs};
        for (std::size_t i = kSlabBlocks - 1; i > 0; --i)
            Head = new (slab + i) TNode{Head};
        SlabBlocks += kSlabBlocks - 1;
    }

    // Only while no block is handed out: every block is in the list then.
    void ReleaseSlabs() {
        Head = nullptr;
        SlabBlocks = 0;
        while (Slabs) {
            TNode* slab = Slabs;
            Slabs = slab->Next;
            ::operator delete(slab);
        }
    }

    ~TSpareBlocks() {
        // A TData still held (by an object that outlives the thread's
        // storage) keeps the slabs: they are left to the end of the process.
        if (Live == 0)
            ReleaseSlabs();
    }
};

thread_local TSpareBlocks gSpare;

// Under AddressSanitizer every block goes back to the allocator, so that a
// TData freed twice or used after its free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif

} // namespace

void* TData::operator new(std::size_t size) {
    if (kReuseBlocks && size == sizeof(TData))
        return gSpare.Take();
    return ::operator new(size);
}

void TData::operator delete(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (kReuseBlocks && size == sizeof(TData)) {
        gSpare.Give(block);
        return;
    }
    ::operator delete(block);
}
