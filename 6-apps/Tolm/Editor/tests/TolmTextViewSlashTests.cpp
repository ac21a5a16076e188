#include "TolmEditorFixture.h"

#include "VarneCore/Markdown/BlockFormat.h"

#include <gtest/gtest.h>

// Choosing the table asks for its size; without a size picker the table is written as its
// template at the slash.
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
        // The size picker takes the table over: the slash and the query go, nothing is written.
        TolmEditorFixture f(QString(), EditorViewMode::source, QSize(1000, 700), {.sheets = true});
        f.type(QStringLiteral("/table"));
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.text(), QString());
        QWidget *picker = f.view().findChild<QWidget *>(QStringLiteral("tableSizePicker"));
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->isVisible());
        picker->close();
    }
    {
        // Low in a long page the picker opens at the caret, inside the window.
        QString lines;
        for (int i = 0; i < 60; ++i)
            lines += QStringLiteral("Line %1\n\n").arg(i);
        TolmEditorFixture f(lines, EditorViewMode::write, QSize(700, 400), {.sheets = true});
        f.caret(lines.size());
        f.type(QStringLiteral("/table"));
        f.key(Qt::Key_Return);
        QWidget *picker = f.view().findChild<QWidget *>(QStringLiteral("tableSizePicker"));
        ASSERT_TRUE(picker);
        const QRect window(f.view().window()->mapToGlobal(QPoint(0, 0)), f.view().window()->size());
        EXPECT_TRUE(window.contains(picker->geometry())) << "picker at " << picker->x() << "," << picker->y();
        const QRectF caret = f.view().caretRectOnScreen();
        EXPECT_LT(std::abs(picker->geometry().center().x() - caret.center().x()), picker->width());
        picker->close();
    }
}
