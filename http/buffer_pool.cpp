#include "http/buffer_pool.h"

#include <vector>

namespace http {

namespace {

/// Buffers kept for reuse per thread; more than this many idle ones would
/// only hold memory after a burst.
constexpr std::size_t kMaxIdle = 8;

std::vector<std::unique_ptr<char[]>>& idleBuffers()
{
    thread_local std::vector<std::unique_ptr<char[]>> idle;
    return idle;
}

} // namespace

PooledBuffer::PooledBuffer()
{
    auto& idle = idleBuffers();
    if (idle.empty()) {
        storage_ = std::make_unique_for_overwrite<char[]>(kSize);
    } else {
        storage_ = std::move(idle.back());
        idle.pop_back();
    }
}

PooledBuffer::~PooledBuffer()
{
    auto& idle = idleBuffers();
    if (idle.size() < kMaxIdle) {
        idle.push_back(std::move(storage_));
    }
}

} // namespace http
