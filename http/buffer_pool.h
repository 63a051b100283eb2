#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace http {

/// A buffer of `Size` bytes lent from the current thread's pool while held.
/// A connection never leaves its thread, so neither do its buffers, and an
/// idle connection that gives its buffers back costs only a few pointers.
template <std::size_t Size>
class PooledBuffer {
public:
    static constexpr std::size_t kSize = Size;

    PooledBuffer() = default;
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;
    ~PooledBuffer() { release(); }

    /// The buffer, taken from the pool on first use.
    char* data()
    {
        if (!storage_) {
            storage_ = take();
        }
        return storage_.get();
    }
    static constexpr std::size_t size() { return Size; }
    bool held() const { return storage_ != nullptr; }

    /// Hands the buffer back to the pool.
    void release()
    {
        if (storage_) {
            give(std::move(storage_));
        }
    }

private:
    /// Idle buffers kept per thread; beyond that a burst's buffers are freed.
    static constexpr std::size_t kMaxIdle = (256 * 1024) / Size;

    static std::vector<std::unique_ptr<char[]>>& idle()
    {
        thread_local std::vector<std::unique_ptr<char[]>> buffers;
        return buffers;
    }

    static std::unique_ptr<char[]> take()
    {
        auto& buffers = idle();
        if (buffers.empty()) {
            return std::make_unique_for_overwrite<char[]>(Size);
        }
        std::unique_ptr<char[]> buffer = std::move(buffers.back());
        buffers.pop_back();
        return buffer;
    }

    static void give(std::unique_ptr<char[]> buffer)
    {
        auto& buffers = idle();
        if (buffers.size() < kMaxIdle) {
            buffers.push_back(std::move(buffer));
        }
    }

    std::unique_ptr<char[]> storage_;
};

} // namespace http
