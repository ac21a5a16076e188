/*
 * Runs the writing aids in a live editor, from text to marks, readability figures and menu items.
 * AidedEditor fills the fixture's inputs and then calls update(), which hands them to the editor.
 * Analysis follows after a delay, so the test polls marked() until the expected words turn up, and
 * figures arrive through a callback that collects them in a list. The second test needs no editor:
 * it checks when the status bar offers its readability help.
 */
#include "TolmEditorFixture.h"

#include "Tolm/Controls/TolmMenuLabel.h"
#include "Tolm/Window/TolmStatusBar.h"

#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Member order matters: f is declared last and so destroyed first, while the list its callback
// appends to still exists. The callback holds this, so an instance must stay where it was built.
struct AidedEditor {
    ScopedDefault on{WritingAidsSettings::tolm().enabledKey(), true};
    QList<std::optional<WritingAidReadability>> reported;
    std::unique_ptr<TolmEditorFixture> f;

    explicit AidedEditor(const QString &text)
    {
        // The delay is static, so it is set before the fixture builds the editor.
        WritingAidsController::analysisDelay = 0.05;
        f = std::make_unique<TolmEditorFixture>(text, EditorViewMode::write, QSize(1000, 700),
                                                TolmEditorServices{.writingAids = true});
        f->inputs.writingAidsMode = true;
        f->inputs.fileURL = u"/tmp/aided.md"_qs;
        f->inputs.onReadability = [this](std::optional<WritingAidReadability> r) { reported.append(r); };
        f->update();
    }
    WritingAidsController &controller() { return *f->editor->findChild<WritingAidsController *>(); }
    QStringList marked()
    {
        QStringList out;
        for (const WritingAidMark &m : controller().marks())
            out.append(f->text().mid(m.range.location, m.range.length));
        return out;
    }
};

} // namespace

TEST(TolmWritingAids, EditorsAnalyseTheirTextWithoutMath)
{
    // Only the "just" outside the dollar signs is marked, and the count of 8 skips both words of
    // the math: It is just fine here, We utilize it.
    AidedEditor aided(u"It is just fine, $just math$ here.\n\nWe utilize it."_qs);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return aided.marked().size() == 2; }));
    EXPECT_EQ(aided.marked(), (QStringList{u"just"_qs, u"utilize"_qs}));
    EXPECT_EQ(aided.controller().documentKey, u"/tmp/aided.md"_qs);
    ASSERT_FALSE(aided.reported.isEmpty());
    EXPECT_EQ(aided.reported.last()->wordCount, 8);

    // Typing reaches the controller through the editor: a new filler is found after the pause.
    aided.f->caret(aided.f->text().size());
    aided.f->type(u" Very good."_qs);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return aided.marked().contains(u"Very"_qs); }));

    // The mark's items come first in the text view's menu.
    ASSERT_EQ(aided.f->view().writingAids(), &aided.controller());
    aided.f->caret(0);
    aided.controller().selectionDidChange();
    // Offset 39 is the u of "utilize", so the box covers "util". Adding the container origin and
    // then subtracting the scroll values turns layout coordinates into viewport ones.
    const QRectF box = aided.f->layout().boundingRect({39, 4}).translated(aided.f->layout().containerOrigin());
    QMenu menu;
    const QList<QAction *> items = aided.f->view().writingAids()->menuItems(
        box.center() - QPointF(aided.f->view().horizontalScrollBar()->value(), aided.f->view().verticalScrollBar()->value()),
        &menu);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first()->text(), u"Complex: try “use”"_qs);

    // Shift+F10 and the Menu key open at the caret the menu a right-click there gives.
    const auto menuTitles = [&](const std::function<void()> &open) {
        auto titles = std::make_shared<QStringList>();
        // Queued before open(), since a menu that runs its own event loop returns only once
        // closed; the timer then fires inside that loop. Without a popup the list stays empty.
        QTimer::singleShot(0, [titles] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *a : menu->actions())
                    titles->append(TolmMenuLabel::plainTitle(a->text()));
                menu->close();
            }
        });
        open();
        QApplication::processEvents();
        return *titles;
    };
    aided.f->caret(aided.f->text().indexOf(u"utilize") + 2);
    const QStringList byKey = menuTitles([&] { QTest::keyClick(&aided.f->view(), Qt::Key_F10, Qt::ShiftModifier); });
    ASSERT_FALSE(byKey.isEmpty());
    EXPECT_EQ(byKey.first(), u"Complex: try “use”"_qs);
    const QStringList byMenuKey = menuTitles([&] {
        // The event's point lies away from "utilize", so equal titles show that the caret decides.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), aided.f->view().viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(aided.f->view().viewport(), &event);
    });
    EXPECT_EQ(byMenuKey, byKey);

    // Source mode takes the aids away.
    aided.f->inputs.writingAidsMode = false;
    aided.f->update();
    EXPECT_TRUE(aided.controller().marks().isEmpty());
    EXPECT_EQ(aided.reported.last(), std::nullopt);
}

TEST(TolmWritingAids, ReadabilityHelpOfTheWordCount)
{
    // Help needs all three at once: aids enabled, write mode and figures. Each later line takes
    // one away and expects an empty string.
    const WritingAidReadability figures(WritingAidCounts{40, 10, 2});
    EXPECT_EQ(TolmStatusBar::readabilityHelp(true, EditorViewMode::write, figures), figures.summary());
    EXPECT_EQ(TolmStatusBar::readabilityHelp(true, EditorViewMode::source, figures), QString());
    EXPECT_EQ(TolmStatusBar::readabilityHelp(false, EditorViewMode::write, figures), QString());
    EXPECT_EQ(TolmStatusBar::readabilityHelp(true, EditorViewMode::write, std::nullopt), QString());
}
