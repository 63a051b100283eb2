#pragma once

namespace http {

/// The protocol version a request names.
struct HttpVersion {
    int major = 1;
    int minor = 1;

    bool atLeast(int wantMajor, int wantMinor) const
    {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
};

} // namespace http
