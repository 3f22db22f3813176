#pragma once

#include <array>
#include <cstddef>
#include <mutex>

// Fixed-size blocks carved from larger chunks, for objects that come and go every few steps (a contact
// lives as long as its pair's boxes overlap). A freed block is reused, newest first, before a chunk is
// added, so a world whose pair count stops growing allocates nothing more. The chunks go back to the
// heap once every block is free again, so nothing outlives the last object. Thread-safe; sizes above
// maxBlockSize go to the heap directly.
class ktBlockPool {
public:
    static constexpr std::size_t blockAlignment = alignof(std::max_align_t);
    static constexpr std::size_t maxBlockSize = 1024;

    constexpr ktBlockPool() = default;
    ktBlockPool(const ktBlockPool&) = delete;
    ktBlockPool& operator=(const ktBlockPool&) = delete;

    void* allocate(std::size_t size);
    // size is the one given to allocate.
    void free(void* block, std::size_t size);

    // Blocks handed out and not yet freed.
    std::size_t liveCount() const;

private:
    static constexpr std::size_t chunkSize = 16 * 1024;
    static constexpr std::size_t classCount = maxBlockSize / blockAlignment;

    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
    };

    static std::size_t sizeClass(std::size_t size) { return (size + blockAlignment - 1) / blockAlignment - 1; }
    void addChunk(std::size_t cls);
    void releaseChunks();

    std::array<FreeBlock*, classCount> freeLists{};
    Chunk* chunks = nullptr;
    std::size_t live = 0;
    mutable std::mutex mutex;
};
