/*
 * Checks the HTML directory listing: entries are sorted by the bytes of their bare names, and each
 * becomes one anchor line whose target is percent-encoded and whose text is HTML-escaped.
 * Directories gain a trailing slash in both the target and the text.
 */
#include "files/core/listing_page.h"

#include <gtest/gtest.h>

namespace {

using platform::DirectoryEntry;

// Builds a page the way one is served: sort first, then one line per entry inside a pre block.
std::string page(std::vector<DirectoryEntry> entries)
{
    files::sortEntries(entries);
    std::string text = "<pre>\n";
    for (const auto& entry : entries) {
        text += files::listingLine(entry);
    }
    return text + "</pre>\n";
}

TEST(Listing, SortsByBareNameBytesAndEscapesTargetsAndTexts)
{
    const std::string text = page({
        {"docs-old.txt", false},
        {"caf\xC3\xA9.txt", false},
        {"docs", true},
        {"a & <1>.txt", false},
        {"Zeta.txt", false},
    });
    // Z (0x5A) comes before a (0x61), and non-ASCII lead bytes come after all ASCII. The directory
    // compares as bare docs, a prefix of docs-old.txt, so it comes first. Compared as docs/ it
    // would come after, because slash (0x2F) is greater than hyphen (0x2D).
    EXPECT_EQ(text, "<pre>\n"
                    "<a href=\"Zeta.txt\">Zeta.txt</a>\n"
                    "<a href=\"a%20&%20%3C1%3E.txt\">a &amp; &lt;1&gt;.txt</a>\n"
                    "<a href=\"caf%C3%A9.txt\">caf\xC3\xA9.txt</a>\n"
                    "<a href=\"docs/\">docs/</a>\n"
                    "<a href=\"docs-old.txt\">docs-old.txt</a>\n"
                    "</pre>\n");
    EXPECT_EQ(text.size(), 205u);
}

TEST(Listing, OfAnEmptyDirectoryIsAnEmptyBlock) { EXPECT_EQ(page({}), "<pre>\n</pre>\n"); }

TEST(Listing, LinesKeepQueriesFragmentsAndSchemesOutOfTheLink)
{
    struct Case {
        DirectoryEntry entry;
        std::string_view line;
    };
    // A colon gets a ./ prefix so the text before it is not read as a URL scheme. Question mark,
    // hash, quotes, tab and percent are percent-encoded in the target, and quotes become numeric
    // entities in the text.
    const Case cases[] = {
        {{"what?#.txt", false}, "<a href=\"what%3F%23.txt\">what?#.txt</a>\n"},
        {{"it's \"q\"", false}, "<a href=\"it%27s%20%22q%22\">it&#39;s &#34;q&#34;</a>\n"},
        {{"a:b", false}, "<a href=\"./a:b\">a:b</a>\n"},
        {{"tab\there", false}, "<a href=\"tab%09here\">tab\there</a>\n"},
        {{"100%", false}, "<a href=\"100%25\">100%</a>\n"},
        {{"styles.css", true}, "<a href=\"styles.css/\">styles.css/</a>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::listingLine(c.entry), c.line) << c.entry.name;
    }
}

TEST(Listing, PutsUpperCaseBeforeLowerCaseAndAsciiBeforeEverythingElse)
{
    std::vector<DirectoryEntry> entries{{"\xC3\xA9", false}, {"apple.txt", false}, {"B.txt", false}, {"Zeta.txt", false},
                                        {"a.txt", false}};
    files::sortEntries(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "Zeta.txt", "a.txt", "apple.txt", "\xC3\xA9"}));
}

} // namespace
