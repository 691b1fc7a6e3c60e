#pragma once

#include <cstddef>
#include <new>

// An allocator that keeps a few freed blocks of one size for reuse, per
// thread. A queue that lines pass through all the time (a deque allocates
// and frees a block every few entries) then costs no allocation in its
// steady state; a queue that grew large still gives most of its blocks back.
template <class T> struct TRecyclingAllocator {
    using value_type = T;

    TRecyclingAllocator() = default;
    template <class U> TRecyclingAllocator(const TRecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        TPool& pool = Pool();
        if (count == pool.BlockCount && pool.Head) {
            TNode* node = pool.Head;
            pool.Head = node->Next;
            --pool.Spare;
            return reinterpret_cast<T*>(node);
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        TPool& pool = Pool();
        if (pool.BlockCount == 0 && count * sizeof(T) >= sizeof(TNode) &&
            count * sizeof(T) <= kMaxBlockBytes)
            pool.BlockCount = count;
        if (kReuseBlocks && count == pool.BlockCount && pool.Spare < kMaxSpare) {
            pool.Head = new (block) TNode{pool.Head};
            ++pool.Spare;
            return;
        }
        ::operator delete(block);
    }

    friend bool operator==(const TRecyclingAllocator&, const TRecyclingAllocator&) { return true; }

private:
    struct TNode {
        TNode* Next;
    };
    // Enough for the blocks of the lines of one read piece (some 20,000).
    static constexpr std::size_t kMaxSpare = 2048;
    // Under AddressSanitizer every block goes back, so that misuse is caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kReuseBlocks = false;
#else
    static constexpr bool kReuseBlocks = true;
#endif
    static constexpr std::size_t kMaxBlockBytes = 4096;
    struct TPool {
        TNode* Head = nullptr;
        std::size_t Spare = 0;
        std::size_t BlockCount = 0;
        ~TPool() {
            while (Head) {
                TNode* node = Head;
                Head = node->Next;
                ::operator delete(node);
            }
        }
    };
    static TPool& Pool() {
        thread_local TPool pool;
        return pool;
    }
};
