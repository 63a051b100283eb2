#pragma once

// Where a reply ends in the bytes received so far, for clients that read
// replies as they come and for tests that take chunked bodies apart.

#include <cstddef>
#include <functional>
#include <string_view>

namespace testing_support {

struct Framing {
    enum class Status {
        Complete,
        NeedMore,
        /// No bytes to come could make it whole.
        Broken,
    };
    Status status = Status::NeedMore;
    /// Once complete: how many bytes from the front it takes. While more is
    /// needed: how many it will take, once a whole head gives its length;
    /// 0 until then.
    std::size_t length = 0;
};

/// The reply at the front of `received`, framed by its head: by
/// "Content-Length", chunked, or up to the end of the stream. `bodyless`:
/// the request was HEAD. `ended`: nothing more will come.
Framing frameReply(std::string_view received, bool bodyless, bool ended);

/// The chunked body at the front of `received`, held to the way the server
/// writes one: sizes in lower-case hexadecimal without leading zeros, no
/// extensions, no trailer. `onData` gets the data of each chunk in turn, the
/// cut one's as far as it came.
Framing frameChunked(std::string_view received, const std::function<void(std::string_view)>& onData = {});

} // namespace testing_support
