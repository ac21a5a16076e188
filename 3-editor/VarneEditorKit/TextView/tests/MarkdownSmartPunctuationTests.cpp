#include "VarneEditorKit/TextView/MarkdownSmartPunctuation.h"

#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MarkdownSmartPunctuation;

TEST(MarkdownSmartPunctuation, StoredSwitch)
{
    UserDefaults defaults(QStringLiteral("interaction-smart-punctuation"));
    defaults.remove(tolmDefaultsKey);
    EXPECT_TRUE(enabled(tolmDefaultsKey, defaults));
    defaults.setValue(tolmDefaultsKey, false);
    EXPECT_FALSE(enabled(tolmDefaultsKey, defaults));
    defaults.setValue(tolmDefaultsKey, QStringLiteral("no")); // not a Boolean
    EXPECT_TRUE(enabled(tolmDefaultsKey, defaults));
    defaults.setValue(varneDefaultsKey, false);
    EXPECT_FALSE(enabled(varneDefaultsKey, defaults));
    EXPECT_EQ(tolmDefaultsKey, QStringLiteral("tolm.smartPunctuation"));
    EXPECT_EQ(varneDefaultsKey, QStringLiteral("VarneSmartPunctuation"));
}

TEST(MarkdownSmartPunctuation, PreparesPerKeystroke)
{
    Switches switches;
    apply(false, switches);
    EXPECT_EQ(switches, (Switches{false, false}));

    // A letter leaves both switches as they were.
    prepare(switches, u"He said ", u"a", 8, true);
    EXPECT_EQ(switches, (Switches{false, false}));

    // Prose: both on.
    prepare(switches, u"He said ", u"\"", 8, true);
    EXPECT_EQ(switches, (Switches{true, true}));

    // In a code span: quotes stay straight, hyphens too.
    prepare(switches, u"Run `ls ", u"'", 8, true);
    EXPECT_EQ(switches, (Switches{false, false}));

    // On a table row: quotes curl, dashes do not.
    prepare(switches, u"| a | b ", u"-", 8, true);
    EXPECT_EQ(switches, (Switches{true, false}));

    // With the setting off both go off, even in prose.
    prepare(switches, u"He said ", u"\"", 8, false);
    EXPECT_EQ(switches, (Switches{false, false}));

    // A hyphen at the start of the text asks the dash rule about position 0, where nothing
    // precedes it on the line.
    prepare(switches, u"ab", u"-", 0, true);
    EXPECT_EQ(switches, (Switches{true, false}));
}
