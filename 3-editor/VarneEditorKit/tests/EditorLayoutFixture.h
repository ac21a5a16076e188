/*
 * Sets up a shown EditorTextEdit with fixed font, colours and size, so that layout tests can
 * measure positions and grab pixels. A test builds the fixture, puts text in with setPlain() or
 * setMarkdown(), and then asks for x positions, the layout, the store or an image. The styling
 * options come from the fixture's own members, so a test can change one of those and call
 * restyle() to see the effect.
 */
#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/FontPoints.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <memory>

// An offscreen editor with DejaVu pinned, its text styled by the styling passes as the editor
// host styles it: reset to the base, the Markdown pass, then block typography.
struct EditorLayoutColours {
    // The page colour goes into the palette only. The ink goes both there and into the base
    // attributes, and the accent and tiers reach the text through the styling passes.
    QColor page = QColor(255, 255, 255);
    QColor ink = QColor(20, 20, 20);
    QColor accent = QColor(0, 122, 255);
    MarkdownHighlighter::Tiers tiers{QColor(90, 90, 90), QColor(150, 150, 150), QColor(200, 200, 200)};
};

struct EditorLayoutFixture {
    using Colours = EditorLayoutColours;

    static QFont body() { return FontPoints::make(QStringLiteral("DejaVu Sans"), 15); }

    // Solid stand-ins for the math and diagram renderers.
    static QImage solid(QSize size, QColor colour)
    {
        // A new QImage holds uninitialised pixels until it is filled.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }

    explicit EditorLayoutFixture(QSize size = QSize(700, 500), Colours colours = {})
        : colours(colours), edit(std::make_unique<EditorTextEdit>())
    {
        // Without a frame or a vertical scroll bar, the viewport's width does not depend on the
        // style or on how tall the text grows.
        edit->setFrameShape(QFrame::NoFrame);
        edit->setFont(body());
        edit->document()->setDefaultFont(body());
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette palette = edit->palette();
        // Whether an offscreen window counts as active can vary, so both groups get the same
        // colours.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, colours.page);
            palette.setColor(group, QPalette::Window, colours.page);
            palette.setColor(group, QPalette::Text, colours.ink);
        }
        edit->setPalette(palette);
        edit->resize(size);
        edit->show();
        // Delivers the pending show and resize events, so the viewport has its size before a test
        // measures anything. A QApplication must exist by now.
        QApplication::processEvents();
    }

    // The image callbacks capture this and read the members when they are called: a replaced
    // diagram or formula is picked up by the next restyle(), and the options must not outlive the
    // fixture. They return an engaged optional even if the member holds a null image.
    MarkdownHighlighter::Options options() const
    {
        MarkdownHighlighter::Options o;
        o.renderMarkdown = true;
        o.accent = colours.accent;
        o.tiers = colours.tiers;
        o.bodyFont = body();
        o.followsBodyFamily = true;
        o.heading = MarkdownHighlighter::HeadingStyle::proportional(15, {34, 28, 20}, 3, 6);
        // A constant that does not follow the size given to the constructor.
        o.tableWidthLimit = 640;
        o.diagramImage = [this](const QString &) -> std::optional<QImage> { return diagram; };
        o.mathImage = [this](const QString &, bool display) -> std::optional<QImage> {
            return display ? displayMath : inlineMath;
        };
        return o;
    }

    // Used both when text is put in and when restyle() resets, so both start from the same font
    // and ink.
    TextAttributes base() const
    {
        return {{AttributeKey::font, body()}, {AttributeKey::foregroundColor, colours.ink}};
    }

    // Puts `text` in the editor with the base attributes only.
    void setPlain(const QString &text) { edit->setText(text, base()); }

    // Puts `text` in the editor and styles it.
    void setMarkdown(const QString &text)
    {
        edit->setText(text, base());
        restyle();
    }

    // Can be called repeatedly. The reset comes first so that nothing from an earlier pass lingers
    // where the new one sets no value. A changed ink, accent or tier takes effect here, but the
    // palette was filled in the constructor and keeps its colours. Keep beginEditing() and
    // endEditing() paired around all the passes.
    void restyle()
    {
        const QString &text = edit->text();
        AttributeStore &store = edit->attributes();
        store.beginEditing();
        store.setAttributes(base(), {0, text.size()});
        MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options());
        BlockTypography::apply(store, text, {0, text.size()}, body(), colours.tiers.tertiary, colours.accent,
                               colours.tiers.secondary, colours.ink, false, BlockTypography::Profile::markdownEditor);
        store.endEditing();
    }

    EditorLayoutManager &layout() const { return *edit->layoutManager(); }
    AttributeStore &store() const { return edit->attributes(); }

    // The caret's x as the text edit reports it.
    double caretX(qsizetype position) const
    {
        // A cursor of its own, so asking does not move the editor's caret.
        QTextCursor cursor(edit->document());
        cursor.setPosition(int(position));
        return edit->cursorRect(cursor).x();
    }

    // x of a position in container coordinates.
    double x(qsizetype position) const
    {
        // The location counts from the fragment's left edge: a fragment at 20 with a location of
        // 35 gives 55. A position without a fragment gives -1.
        const auto fragment = layout().lineFragment(position);
        return fragment ? fragment->rect.left() + layout().location(position).x() : -1;
    }

    QImage grab() const
    {
        // Lets pending layout and repaint events run, so the picture shows the latest text.
        QApplication::processEvents();
        return edit->viewport()->grab().toImage();
    }

    Colours colours;
    std::unique_ptr<EditorTextEdit> edit;
    QImage diagram = solid(QSize(240, 90), QColor(40, 160, 90));
    // The two formula images share a colour and are told apart by size, 120 by 30 against 40 by
    // 14.
    QImage displayMath = solid(QSize(120, 30), QColor(200, 60, 60));
    QImage inlineMath = solid(QSize(40, 14), QColor(200, 60, 60));
};
