// An idle editor's tick allocates nothing, on every page.
#include "EditorTestSupport.h"

#include "RtGuard.h"

using namespace edtest;

using EditorIdle = EditorFixture;

TEST_F (EditorIdle, ATickAllocatesNothingOnAnyPage)
{
    for (int page = 0; page < 4; ++page)
    {
        editor->selectTab (page);
        tick (*editor, clock, 200); // settled: meters at rest, fades done
        rt::resetRecordedEvents();
        rt::Counts counts;
        {
            rt::ScopedCount count;
            tick (*editor, clock, 20);
            counts = count.counts();
        }
        EXPECT_EQ (counts.allocations, 0u) << "page " << page;
        if (counts.allocations != 0)
            rt::dumpRecordedEvents();
    }
}
