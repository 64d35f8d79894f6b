// The sizes a Document works with, as knobs for the core's tests: small
// blocks put every kind of line break across a block's edge, and a pause
// before each stretch the worker counts holds a document half counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv::detail {

struct DocumentTuning {
    // The unit of reading and of the line index: one count of breaks per
    // block, one block per cache entry.
    uint64_t blockSize = 64 << 10;
    // Blocks the worker reads at a time.
    uint64_t chunkBlocks = 16;
    // Blocks kept in the cache.
    std::size_t cacheBlocks = 64;
    // Bytes counted by open() itself, so that the first screen of lines is
    // there at once.
    uint64_t firstBytes = 256 << 10;
    // Unchanged runs of the file at least this long are copied by the system
    // in a save (shorter ones go through the writer's buffer).
    uint64_t copyAtLeast = 256 << 10;
    // Called on the worker before each chunk it reads.
    std::function<void()> beforeChunk;
};

// Read by Document::open(); the defaults unless a test changed them.
DocumentTuning& Tuning();

}  // namespace qv::detail
