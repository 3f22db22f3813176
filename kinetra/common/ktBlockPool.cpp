/*
 * Serves small allocations from per-size free lists and passes zero or large sizes to the heap. A
 * request is rounded up to a multiple of blockAlignment, and an empty list is refilled by carving
 * a new chunk. One mutex guards the lists, the chunk chain and the live count; addChunk and
 * releaseChunks take no lock themselves and run with it held.
 */
#include "kinetra/common/ktBlockPool.h"

#include <sanitizer/asan_interface.h>

#include <new>

namespace {

// The chunk header keeps the first block aligned like any heap object.
constexpr std::size_t chunkHeader = ktBlockPool::blockAlignment;

}  // namespace

void* ktBlockPool::allocate(std::size_t size) {
    if (size == 0 || size > maxBlockSize) {
        return ::operator new(size);
    }
    // With 16-byte alignment, 20 bytes map to class 1, a 32-byte block.
    const std::size_t cls = sizeClass(size);
    const std::lock_guard<std::mutex> lock(mutex);
    if (freeLists[cls] == nullptr) {
        addChunk(cls);
    }
    FreeBlock* block = freeLists[cls];
    // A free block stays poisoned, so a use after free is still caught under the sanitizers.
    ASAN_UNPOISON_MEMORY_REGION(block, (cls + 1) * blockAlignment);
    freeLists[cls] = block->next;
    ++live;
    return block;
}

// The size picks the free list, so a different class from the allocation would file the block
// under the wrong length.
void ktBlockPool::free(void* p, std::size_t size) {
    if (p == nullptr) {
        return;
    }
    if (size == 0 || size > maxBlockSize) {
        ::operator delete(p);
        return;
    }
    const std::size_t cls = sizeClass(size);
    const std::lock_guard<std::mutex> lock(mutex);
    auto* block = static_cast<FreeBlock*>(p);
    // The link is stored inside the block, so it must be written before the block is poisoned.
    block->next = freeLists[cls];
    freeLists[cls] = block;
    ASAN_POISON_MEMORY_REGION(block, (cls + 1) * blockAlignment);
    if (--live == 0) {
        releaseChunks();
    }
}

std::size_t ktBlockPool::liveCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return live;
}

void ktBlockPool::addChunk(std::size_t cls) {
    const std::size_t blockSize = (cls + 1) * blockAlignment;
    auto* bytes = static_cast<std::byte*>(::operator new(chunkSize));
    auto* chunk = reinterpret_cast<Chunk*>(bytes);
    chunk->next = chunks;
    chunks = chunk;
    // Threaded in address order, so consecutive allocations sit side by side.
    const std::size_t count = (chunkSize - chunkHeader) / blockSize;
    FreeBlock* head = freeLists[cls];
    // Runs from the last block down, leaving the lowest address at the head.
    for (std::size_t i = count; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(bytes + chunkHeader + i * blockSize);
        block->next = head;
        head = block;
        ASAN_POISON_MEMORY_REGION(block, blockSize);
    }
    freeLists[cls] = head;
}

void ktBlockPool::releaseChunks() {
    while (chunks != nullptr) {
        Chunk* next = chunks->next;
        ASAN_UNPOISON_MEMORY_REGION(chunks, chunkSize);
        ::operator delete(chunks);
        chunks = next;
    }
    // The lists still point into the released chunks and must be emptied before the next
    // allocation.
    freeLists.fill(nullptr);
}
