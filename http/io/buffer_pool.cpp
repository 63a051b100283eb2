#include "http/io/buffer_pool.h"

#include <algorithm>

namespace http {

namespace {

thread_local BufferPools* currentPools = nullptr;

} // namespace

std::vector<std::unique_ptr<char[]>>& BufferPools::idle(std::size_t size)
{
    // Two or three sizes are pooled, so a short scan serves.
    auto it = std::find_if(pools_.begin(), pools_.end(), [size](const Pool& pool) { return pool.size == size; });
    if (it == pools_.end()) {
        it = pools_.insert(pools_.end(), Pool{size, {}});
    }
    return it->buffers;
}

UsePools::UsePools(BufferPools& pools) { currentPools = &pools; }

UsePools::~UsePools() { currentPools = nullptr; }

BufferPools* UsePools::current() { return currentPools; }

} // namespace http
