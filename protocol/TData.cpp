#include "TData.h"

#include <new>

namespace {

// Spare blocks of freed TData, per thread, so that no lock is needed.
struct TSpareBlocks {
    struct TNode {
        TNode* Next;
    };
    static_assert(sizeof(TNode) <= sizeof(TData));
    static constexpr std::size_t kMax = 16384;

    TNode* Head = nullptr;
    std::size_t Count = 0;

    ~TSpareBlocks() {
        while (Head) {
            TNode* node = Head;
            Head = node->Next;
            ::operator delete(node);
        }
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
    if (size == sizeof(TData) && gSpare.Head) {
        TSpareBlocks::TNode* node = gSpare.Head;
        gSpare.Head = node->Next;
        --gSpare.Count;
        return node;
    }
    return ::operator new(size);
}

void TData::operator delete(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (kReuseBlocks && size == sizeof(TData) && gSpare.Count < TSpareBlocks::kMax) {
        gSpare.Head = new (block) TSpareBlocks::TNode{gSpare.Head};
        ++gSpare.Count;
        return;
    }
    ::operator delete(block);
}
