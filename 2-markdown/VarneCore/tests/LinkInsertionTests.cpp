/*
 * Checks that a selection becomes the label of a link with an empty destination, and where the
 * caret goes.
 */
#include "VarneCore/Editing/LinkInsertion.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

TEST(LinkInsertion, WrapsTheSelectionInAnEmptyLink)
{
    EXPECT_EQ(afterEdit(u"see word."_s, LinkInsertion::edit(u"see word."_s, {4, 4})), u"see [word](|)."_s);
    // "[word](" is seven units from offset 4, so the caret lands at 11.
    EXPECT_EQ(LinkInsertion::edit(u"see word."_s, {4, 4}), (EditorEdit{{4, 4}, u"[word]()"_s, {11, 0}}));
    EXPECT_EQ(afterEdit(u"see word."_s, LinkInsertion::edit(u"see word."_s, {4, 0})), u"see [|]()word."_s);
    EXPECT_EQ(LinkInsertion::edit(u"see word."_s, {4, 0}).selection, (TextRange{5, 0}));
}
