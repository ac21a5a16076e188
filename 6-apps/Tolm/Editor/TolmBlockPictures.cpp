/*
 * Makes the renderers that turn diagrams, formulas and picture files into images for the editor,
 * all through one cache. Each renderer is built from the look and column width of the moment, and
 * the functions that draw diagrams or read files carry copies of what they need, since they run
 * off the main thread. A finished diagram or file comes back through arrive(), which gathers the
 * names until the main queue runs handOnArrived(); that redraws open source sheets and reports the
 * batch.
 */
#include "Tolm/Editor/TolmBlockPictures.h"

#include "Tolm/Editor/TolmEditorStyling.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Reading/TolmInlineImage.h"
#include "Tolm/Reading/TolmMermaid.h"

#include "VarneEditorKit/BlockImages/BlockImageEditing.h"
#include "VarneEditorKit/BlockImages/MathSheet.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MathReading/MarkdownMath.h"

#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"
#include "Platform/Paths.h"

#include <algorithm>
#include <cmath>

// The look is kept by reference: it has to outlive this object, and a change to it shows in the
// next renderer asked for.
TolmBlockPictures::TolmBlockPictures(const TolmEditorLook &look, std::function<void(const QStringList &)> arrived,
                                     QObject *parent)
    : QObject(parent), m_look(look), m_arrived(std::move(arrived))
{
}

void TolmBlockPictures::attach(TolmTextView *view)
{
    m_textView = view;
}

bool TolmBlockPictures::clickedOnBlockPicture(QPointF point)
{
    return m_textView
           && BlockImageEditing::click(point, *m_textView, mathRenderer(), diagramRenderer(), [](const QString &) {});
}

std::optional<QImage> TolmBlockPictures::diagramPicture(const QString &source, double fontSize, const QString &theme,
                                                            double shownWidth, double pixelRatio)
{
    // A theme name that is not recognised falls back to paper.
    const MermaidStyle style = TolmMermaid::style(TolmTheme::fromRaw(theme).value_or(TolmTheme::paper), fontSize);
    // The reading view's layout cache: a restyle asks again for every diagram.
    const std::shared_ptr<const MermaidScene> scene = TolmMermaid::scene(source, style);
    if (!scene)
        return std::nullopt;
    MermaidScene::Picture picture = scene->shownImage(style, shownWidth, pixelRatio);
    if (picture.bitmap.isNull())
        return std::nullopt;
    // A diagram wider than the column is shown at the column's width, keeping its proportions.
    if (shownWidth > 0 && picture.bitmap.deviceIndependentSize().width() > shownWidth)
        picture.bitmap.setDevicePixelRatio(picture.bitmap.width() / shownWidth);
    // Raising the pixel ratio shrinks the shown size and keeps the pixels: 2400 of them in an
    // 800-wide column give a ratio of 3.
    return picture.bitmap;
}

BlockImages::DiagramRenderer TolmBlockPictures::diagramRenderer() const
{
    // Drawn off the main thread, no larger than the text column shows it; the styling pass meets
    // a diagram not yet drawn as text, and a picture that arrives restyles the text once more.
    double shownWidth = 0;
    // Without a view the width stays 0, which means the diagram's own width, at this ratio.
    double pixelRatio = 2;
    if (m_textView) {
        // The container width includes the padding at both ends, so the column a diagram may fill
        // is narrower by twice that.
        shownWidth = m_textView->layoutManager()->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
        pixelRatio = std::clamp(m_textView->devicePixelRatioF(), 1.0, 4.0);
    }
    // The renderer is handed out by a const getter; what it schedules restyles this editor.
    auto *self = const_cast<TolmBlockPictures *>(this);
    // The colour handed to the drawing function goes unused, because diagramPicture() takes its
    // colours from the theme's name.
    return m_pictures.backgroundDiagramRenderer(
        [shownWidth, pixelRatio](const QString &source, double size, const QColor &, const QString &theme) {
            return diagramPicture(source, size, theme, shownWidth, pixelRatio);
        },
        FontPoints::points(TolmEditorStyling::bodyFont(m_look)), m_look.theme.palette().ink, m_look.theme.rawValue(), self,
        [self](const QString &source) { self->arrive(source); },
        shownWidth);
}

BlockImages::MathRenderer TolmBlockPictures::mathRenderer() const
{
    return m_pictures.mathRenderer(
        [](const QString &latex, bool display, double size, const QColor &colour) {
            // With a body size of 16 a display formula is drawn at 18.4 and an inline one at 16.
            return MarkdownMath::image(latex, display ? size * 1.15 : size, colour, display);
        },
        FontPoints::points(TolmEditorStyling::bodyFont(m_look)), m_look.theme.palette().ink, m_look.theme.rawValue());
}

std::optional<QImage> TolmBlockPictures::shownPicture(const QString &path, const std::optional<QString> &folder,
                                                          double shownWidth, double pixelRatio)
{
    const std::optional<QString> file = TolmInlineImage::resolve(path, folder);
    if (!file)
        return std::nullopt;
    const std::optional<QImage> image = EmbeddedPicture::image(*file);
    if (!image)
        return std::nullopt;
    const QSizeF points = EmbeddedPicture::pointSize(*image);
    // An empty size has nothing to show, and its width would be the divisor below.
    if (points.width() <= 0 || points.height() <= 0)
        return std::nullopt;
    // Pictures are narrowed but not enlarged: in a 700-wide column one 1000 wide becomes 700, and
    // one 300 wide stays 300.
    const double width = shownWidth > 0 ? std::min(points.width(), shownWidth) : points.width();
    // Keeps no more pixels than the screen can show and no more than the file has: 700 wide at a
    // ratio of 2 asks for 1400, but a 1000-pixel image stays at 1000.
    const int pixels = std::clamp(int(std::ceil(width * std::clamp(pixelRatio, 1.0, 4.0))), 1, image->width());
    QImage shown = pixels < image->width() ? image->scaledToWidth(pixels, Qt::SmoothTransformation) : *image;
    // Uses the pixels really kept, not the screen's ratio, so that the image measures the wanted
    // width: 1000 pixels over 700 give about 1.43.
    shown.setDevicePixelRatio(shown.width() / width);
    return shown;
}

std::optional<QString> TolmBlockPictures::pictureFolder() const
{
    const std::optional<QString> document = m_textView ? m_textView->documentURL() : std::nullopt;
    if (!document)
        return std::nullopt;
    return Paths::deletingLastPathComponent(*document);
}

BlockImages::PictureRenderer TolmBlockPictures::pictureRenderer() const
{
    // There is no column to fit and no document folder to read against, so the renderer is empty.
    if (!m_textView)
        return {};
    const double shownWidth =
        m_textView->layoutManager()->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    const double pixelRatio = m_textView->devicePixelRatioF();
    const std::optional<QString> folder = pictureFolder();
    auto *self = const_cast<TolmBlockPictures *>(this);
    // The folder and width are passed beside the path because the same relative path names another
    // file in another folder, and another width needs other pixels.
    return m_pictures.backgroundPictureRenderer(
        [folder, shownWidth, pixelRatio](const QString &path) {
            return shownPicture(path, folder, shownWidth, pixelRatio);
        },
        folder.value_or(QString()), shownWidth, self,
        [self](const QString &path) { self->arrive(path); });
}

void TolmBlockPictures::arrive(const QString &source)
{
    // Pictures arriving in one turn share one pass over the blocks that show them.
    if (m_arrivedSources.isEmpty()) {
        // Only the first arrival of a batch queues the hand-on. The pointer is guarded because
        // this object may be gone when the queue gets to it.
        QPointer<TolmBlockPictures> self(this);
        MainQueue::async(this, [self] {
            if (self)
                self->handOnArrived();
        });
    }
    // Added after the check above, which takes an empty list to mean that no hand-on is queued
    // yet.
    m_arrivedSources.append(source);
}

void TolmBlockPictures::handOnArrived()
{
    // The list is emptied before anything is called, so a picture that arrives during the calls
    // below starts a batch of its own. Without a view the batch is dropped.
    const QStringList sources = std::exchange(m_arrivedSources, {});
    if (!m_textView)
        return;
    // An open source sheet shows the picture it waited for.
    if (QWidget *window = m_textView->window()) {
        for (MathSheet::Sheet *sheet : window->findChildren<MathSheet::Sheet *>())
            sheet->redraw();
    }
    if (m_arrived)
        m_arrived(sources);
}
