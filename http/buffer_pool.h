#pragma once

#include <cstddef>
#include <memory>

namespace http {

/// A 32 KiB buffer lent from the current thread's pool for as long as the
/// object lives; a connection never leaves its thread, so neither does its
/// buffer.
class PooledBuffer {
public:
    static constexpr std::size_t kSize = 32 * 1024;

    PooledBuffer();
    ~PooledBuffer();
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    char* data() { return storage_.get(); }
    std::size_t size() const { return kSize; }

private:
    std::unique_ptr<char[]> storage_;
};

} // namespace http
