#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace http {

/// The idle buffers of one thread, by size.
class BufferPools {
public:
    std::vector<std::unique_ptr<char[]>>& idle(std::size_t size);

private:
    struct Pool {
        std::size_t size;
        std::vector<std::unique_ptr<char[]>> buffers;
    };
    std::vector<Pool> pools_;
};

/// Lends `pools` to every PooledBuffer on the current thread while it lives.
/// A thread's pools are an object of that thread's own, never a
/// thread-local object with a destructor: some toolchains free the storage
/// of those before they run the destructor.
class UsePools {
public:
    explicit UsePools(BufferPools& pools);
    ~UsePools();
    UsePools(const UsePools&) = delete;
    UsePools& operator=(const UsePools&) = delete;

    /// The current thread's pools, or null where none are lent.
    static BufferPools* current();
};

/// A buffer of `Size` bytes lent from the current thread's pool while held,
/// or allocated for the occasion where the thread has none. A connection
/// never leaves its thread, so neither do its buffers, and an idle
/// connection that gives its buffers back costs only a few pointers.
template <std::size_t Size>
class PooledBuffer {
public:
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

    static std::unique_ptr<char[]> take()
    {
        BufferPools* pools = UsePools::current();
        if (pools == nullptr || pools->idle(Size).empty()) {
            return std::make_unique_for_overwrite<char[]>(Size);
        }
        auto& buffers = pools->idle(Size);
        std::unique_ptr<char[]> buffer = std::move(buffers.back());
        buffers.pop_back();
        return buffer;
    }

    static void give(std::unique_ptr<char[]> buffer)
    {
        BufferPools* pools = UsePools::current();
        if (pools != nullptr && pools->idle(Size).size() < kMaxIdle) {
            pools->idle(Size).push_back(std::move(buffer));
        }
    }

    std::unique_ptr<char[]> storage_;
};

/// An object built in a buffer lent by the current thread's pool: an
/// object as large as the state of a request then costs no trip to the
/// allocator's slow path each time one is made.
template <typename T>
class PooledObject {
public:
    template <typename... Args>
    explicit PooledObject(Args&&... args) : object_(new (storage_.data()) T(std::forward<Args>(args)...))
    {
    }
    PooledObject(const PooledObject&) = delete;
    PooledObject& operator=(const PooledObject&) = delete;
    ~PooledObject() { object_->~T(); }

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    // Pooled buffers come from operator new[], aligned for any ordinary type.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    PooledBuffer<sizeof(T)> storage_;
    T* object_;
};

} // namespace http
