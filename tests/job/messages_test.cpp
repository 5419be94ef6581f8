// The old phrase matcher, now that its table is empty: it leaves every line
// as it is, so nothing a tool prints can be changed by it while it waits to
// be deleted.
#include <gtest/gtest.h>

#include <string>

#include "job/messages.h"

namespace {

TEST(Messages, EveryLineStaysAsItIs) {
    EXPECT_TRUE(MessageCatalogue().empty());
    for (const char* line : {
             "lmfocus: a.png: a message nobody has put in the catalogue yet\n",
             "{\"input\": \"a.png\", \"status\": \"failed\", \"reason\": \"cannot open: No such file\"}\n",
             "lmfocus: out.png: it is a folder\n",
             "settings saved to C:\\s\\LM_FOCUS.ini\n",
             "",
             "\n\n",
         }) {
        EXPECT_EQ(Localized(line), line);
        EXPECT_EQ(LegacyJapanese(line), line);
    }
}

}  // namespace
