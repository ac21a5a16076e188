#pragma once

#include "Tolm/Preferences/TolmTheme.h"

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

// The application's front to the diagram engine: a drawing style matched to the page theme, and
// two process-wide caches so that a diagram is laid out once per diagram font size and drawn
// once per theme and diagram font size. Both caches are bounded in entries and bytes; a missing
// entry is simply made again. Safe from any thread.
namespace TolmMermaid {

// Bounds of the caches: entries and bytes (pictures count their bitmap, scenes an estimate).
inline constexpr qsizetype maxScenes = 256;
inline constexpr qsizetype maxSceneBytes = 32 << 20;
inline constexpr qsizetype maxImages = 64;
inline constexpr qsizetype maxImageBytes = 192 << 20;

MermaidStyle style(TolmTheme theme, double fontSize);
// The laid-out scene, or none when the text gives no diagram. A failure is remembered.
std::shared_ptr<const MermaidScene> scene(const QString &text, const MermaidStyle &style);
// The picture at scale 2 (its device pixel ratio is 2), or none: no diagram, or one too large
// to draw.
std::optional<QImage> image(const QString &text, TolmTheme theme, double fontSize);
// The picture when it is already drawn; never lays out or draws.
std::optional<QImage> cachedImage(const QString &text, TolmTheme theme, double fontSize);
// Whether the scene cache remembers this text as giving no diagram.
bool knownFailure(const QString &text, const MermaidStyle &style);

// For tests: empties both caches, and counts layouts and drawings since.
void clearCachesForTesting();
int layoutsForTesting();
int drawingsForTesting();
qsizetype cachedSceneCountForTesting();
qsizetype cachedImageCountForTesting();
qsizetype cachedImageBytesForTesting();

} // namespace TolmMermaid

// The diagram block of the reading page: the picture, never wider than its own width and
// narrower when the column is; or, when the text gives no drawable diagram, a caption and the
// source as code. A picture that is not drawn yet is drawn off the main thread. Main thread.
class TolmMermaidBlock : public QWidget
{
    Q_OBJECT

public:
    TolmMermaidBlock(const QString &source, TolmTheme theme, double fontSize, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    enum class State { drawing, picture, source };
    State state() const { return m_state; }
    // "Mermaid <kind> is not drawn in Tolm yet. The source:"
    static QString caption(const QString &source);
    QRect pictureRect(int width) const;
    QImage picture() const { return m_picture; }

signals:
    // The picture arrived or the source is shown instead.
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(std::optional<QImage> picture);

    QString m_source;
    TolmTheme m_theme;
    double m_fontSize;
    State m_state = State::drawing;
    QImage m_picture;
    QWidget *m_fallback = nullptr;
};
