#pragma once

#include "Tolm/Editor/TolmEditorLook.h"

#include "VarneEditorKit/BlockImages/BlockImageCache.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TolmTextView;

// The editor's diagram and picture renderers: Mermaid diagrams and formulas at the look's theme
// and body size, and pictures alone in their paragraph, drawn or read off the main thread through
// one cache and shown no wider than the text column. Those that arrive in one turn are handed on
// together, for one restyle of the blocks that show them. Main thread.
class TolmBlockPictures : public QObject
{
    Q_OBJECT

public:
    // `arrived` is told the sources and paths whose pictures came in one turn.
    TolmBlockPictures(const TolmEditorLook &look, std::function<void(const QStringList &)> arrived,
                      QObject *parent = nullptr);

    void attach(TolmTextView *view);

    // The picture of a Mermaid diagram for a theme at a body size: no wider than a column
    // `shownWidth` wide (0: the diagram's own width), with no more pixels than it shows at that
    // pixel ratio, and at most 8 megapixels. Safe on any thread.
    static std::optional<QImage> diagramPicture(const QString &source, double fontSize, const QString &theme,
                                                double shownWidth = 0, double pixelRatio = 2);
    // Diagrams at the current theme and body size, drawn off the main thread.
    BlockImages::DiagramRenderer diagramRenderer() const;
    // Formulas in the ink colour at the body size (display ones 1.15 times larger).
    BlockImages::MathRenderer mathRenderer() const;
    // A picture file named by a path as written, read as the reading page reads it (relative paths
    // under `folder`, local regular files only, through the bounded picture reader) and shown no
    // wider than `shownWidth` (0: its own width) with no more pixels than it shows at that ratio.
    // Safe on any thread.
    static std::optional<QImage> shownPicture(const QString &path, const std::optional<QString> &folder,
                                              double shownWidth = 0, double pixelRatio = 2);
    // Pictures alone in their paragraph, read off the main thread.
    BlockImages::PictureRenderer pictureRenderer() const;
    // The folder relative pictures are read against: the document's, none while untitled.
    std::optional<QString> pictureFolder() const;

    // A click at a viewport point on an equation or diagram opens its source in the equation
    // sheet; true when taken.
    bool clickedOnBlockPicture(QPointF point);

    // Pictures still being drawn or read, or come and not yet handed on to restyle their blocks.
    bool awaited() const { return m_pictures.drawing() > 0 || !m_arrivedSources.isEmpty(); }

private:
    const TolmEditorLook &m_look;
    std::function<void(const QStringList &)> m_arrived;
    QPointer<TolmTextView> m_textView;
    BlockImageCache m_pictures;
    QStringList m_arrivedSources; // diagrams drawn and pictures read since they were last handed on
    void arrive(const QString &source);
    void handOnArrived();
};
