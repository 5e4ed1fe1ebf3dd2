// The media libraries' table: filled whole from the libraries the stack was built against, and
// refused whole, with one error line naming what is missing, when a library or a symbol is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia/media_library.h"

namespace {

std::vector<std::string> g_errors;

void captureLog(int level, const char *data, int len)
{
    if (level == 1)
        g_errors.emplace_back(data, std::size_t(len));
}

// The entries left empty.
std::vector<std::string> emptyEntries(const MediaLibrary &table)
{
    std::vector<std::string> empty;
#define VOXLIN_MEDIA_CHECK(name)                                                                             \
    if (!table.name)                                                                                         \
        empty.push_back(#name);
    VOXLIN_MEDIASTREAMER_FUNCTIONS(VOXLIN_MEDIA_CHECK)
    VOXLIN_ORTP_FUNCTIONS(VOXLIN_MEDIA_CHECK)
    VOXLIN_ORTP_OBJECTS(VOXLIN_MEDIA_CHECK)
    VOXLIN_BCTOOLBOX_FUNCTIONS(VOXLIN_MEDIA_CHECK)
#undef VOXLIN_MEDIA_CHECK
    return empty;
}

} // namespace

TEST(MediaLibrary, TableFilledWholeOrNotAtAll)
{
    const MediaLibraryNames built = media_library_names();
    struct Case
    {
        const char *what;
        MediaLibraryNames names;
        bool loads;
        // In the one error line of a refusal.
        std::string named;
    };
    const Case cases[] = {
        { "the built libraries", built, true, {} },
        { "a missing library", { built.mediastreamer, "libvoxlin-no-such-library.so.1", built.bctoolbox },
            false, "libvoxlin-no-such-library.so.1" },
        // A library that is there (glibc's) and lacks oRTP's functions, the first of which is named. Not
        // bctoolbox: this program links the media libraries, and a look-up in one loaded at start finds
        // the others' symbols too.
        { "a missing symbol", { built.mediastreamer, "libanl.so.1", built.bctoolbox }, false, "allocb" },
    };
    pj_log_set_log_func(captureLog);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_errors.clear();
        MediaLibrary table;
        EXPECT_EQ(media_library_open(c.names, &table), c.loads);
        if (c.loads) {
            EXPECT_EQ(emptyEntries(table), std::vector<std::string>());
            EXPECT_TRUE(g_errors.empty());
        } else {
            // Nothing half filled for a caller to use.
            EXPECT_EQ(emptyEntries(table).size(), emptyEntries(MediaLibrary {}).size());
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors.front().find(c.named), std::string::npos) << g_errors.front();
        }
    }
    pj_log_set_log_func(nullptr);
}
