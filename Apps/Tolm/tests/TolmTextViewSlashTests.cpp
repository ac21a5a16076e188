#include "TolmEditorFixture.h"

#include "VarneCore/Markdown/BlockFormat.h"

#include <gtest/gtest.h>

// Choosing a command that asks for something (a table size, a link) runs the view's own action;
// without a table size picker the table is written as its template at the slash.
TEST(TolmTextViewSlash, ActionsAtTheSlash)
{
    const QString table = BlockFormat(BlockFormat::table).insertion()->text;
    {
        TolmEditorFixture f(QString(), EditorViewMode::source);
        f.type(QStringLiteral("Intro /table"));
        ASSERT_TRUE(f.view().slashMenu().isOpen());
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.text(), QStringLiteral("Intro \n\n") + table);
        EXPECT_FALSE(f.view().slashMenu().isOpen());
    }
    {
        // A picker takes the table over: the slash and the query go, nothing is written.
        TolmEditorFixture f(QString(), EditorViewMode::source);
        int asked = 0;
        f.view().openTableSizePicker = [&](TolmTextView &) { return ++asked > 0; };
        f.type(QStringLiteral("/table"));
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.text(), QString());
        EXPECT_EQ(asked, 1);
    }
    {
        TolmEditorFixture f(QString(), EditorViewMode::source);
        f.type(QStringLiteral("/link"));
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.text(), QStringLiteral("[]()"));
    }
}
