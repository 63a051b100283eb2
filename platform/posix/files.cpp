#include "platform/platform.h"

#include <unistd.h>

#include <utility>

namespace platform {

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        File old(release());
        native_ = other.release();
    }
    return *this;
}

File::~File()
{
    if (isOpen()) {
        ::close(static_cast<int>(native_));
    }
}

File::Native File::release() { return std::exchange(native_, kInvalid); }

} // namespace platform
