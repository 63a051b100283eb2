/*
 * Tests how expectationFor combines an Expect field value, the request version and the declared
 * body length into None, Continue or Failed, one table row per combination.
 */
#include "http/core/expectation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using http::Expectation;
using http::HttpVersion;

TEST(Expectation, DecidesWhatExpectAsksFor)
{
    constexpr HttpVersion k10{1, 0};
    constexpr HttpVersion k11{1, 1};
    // Read together, the rows give this order. A value naming nothing known fails even on 1.0 with
    // no body. A known 100-continue, in any case or among other list items, gives Continue only on
    // version 1.1 or later, and only when the length is nonzero or -1.
    const struct {
        std::string_view expect;
        HttpVersion version;
        std::int64_t declaredLength;
        Expectation want;
    } cases[] = {
        {"", k11, 5, Expectation::None},
        {"100-continue", k11, 5, Expectation::Continue},
        {"100-continue", k11, -1, Expectation::Continue}, // a chunked body
        {"100-Continue", k11, 5, Expectation::Continue},
        {"foo, 100-continue", k11, 5, Expectation::Continue},
        {"100-continue", HttpVersion{1, 7}, 5, Expectation::Continue},
        {"100-continue", HttpVersion{2, 0}, 5, Expectation::Continue},
        {"100-continue", k11, 0, Expectation::None},  // no body to wait for
        {"100-continue", k10, 5, Expectation::None},  // no interim replies before 1.1
        {"100-continue", HttpVersion{0, 9}, 5, Expectation::None},
        {"100-continued", k11, 5, Expectation::Failed},
        {"200-ok", k11, 5, Expectation::Failed},
        {"200-ok", k10, 0, Expectation::Failed},
        {" ", k11, 0, Expectation::Failed},
    };
    for (const auto& c : cases) {
        // The trace spells out input, version and length, since a failed EXPECT_EQ prints only the
        // two results.
        SCOPED_TRACE(testing::PrintToString(std::string(c.expect)) + " on " + std::to_string(c.version.major) + "."
                     + std::to_string(c.version.minor) + " length " + std::to_string(c.declaredLength));
        EXPECT_EQ(http::expectationFor(c.expect, c.version, c.declaredLength), c.want);
    }
}

} // namespace
