/*
 * Checks that the reading view can lay out and paint a document in each theme. The fixture's text
 * goes into a view, the test waits for the view's diagram blocks to finish, and the page widget is
 * then painted into an image. That image is written to disk only when test artifacts are enabled.
 */
#include "Tolm/TolmJump.h"
#include "Tolm/TolmMermaid.h"
#include "Tolm/TolmReadingBlocks.h"
#include "Tolm/TolmReadingPage.h"
#include "Tolm/TolmReadingView.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"
#include "MarkdownReading/ReadingText.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString &name)
{
    QFile file(TestSupport::sourcePath(QStringLiteral("Apps/Tolm/tests/fixtures/") + name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

TolmReadingView::Inputs inputs(const QString &text, TolmTheme theme = TolmTheme::paper)
{
    TolmReadingView::Inputs in;
    in.text = text;
    in.theme = theme;
    in.face = TolmFace::sans;
    in.fontSize = 15;
    in.fileURL = QUrl::fromLocalFile(TestSupport::sourcePath(QStringLiteral("Apps/Tolm/tests/fixtures/every-block.md")));
    return in;
}

QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A QImage made from a size holds undefined pixels, so wherever the widget paints nothing,
    // leftover memory would show without this fill.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace

TEST(ReadingView, RendersEveryBlockKindInEachTheme)
{
    const QString text = fixture(QStringLiteral("every-block.md"));
    for (const TolmTheme theme : TolmTheme::allCases()) {
        // Declared before the view, which receives its address, so that it is destroyed after the
        // view.
        TolmJump jump;
        TolmReadingView view(inputs(text, theme), &jump);
        view.resize(760, 4000);
        view.show();
        // Diagrams are drawn off the main thread.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto blocks = view.page()->findChildren<TolmMermaidBlock *>();
            // The count matters: all_of is true for an empty list, so the wait could otherwise end
            // before a diagram block exists.
            return blocks.size() == 2 && std::all_of(blocks.begin(), blocks.end(), [](auto *b) {
                       return b->state() != TolmMermaidBlock::State::drawing;
                   });
        }));
        QCoreApplication::processEvents();
        const QImage page = grab(*view.page());
        if (TestSupport::artifactsEnabled())
            page.save(TestSupport::artifactPath(QStringLiteral("reading-page-%1.png").arg(theme.rawValue())));
    }
}
