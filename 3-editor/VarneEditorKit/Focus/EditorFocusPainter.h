#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringView>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include "VarneEditorKit/TextView/EditorTextEdit.h"

// Focus mode's painter: the passage around the caret (its sentence in prose, else its whole
// paragraph) keeps its colours and the rest of the text is dimmed. The dimming is display-only:
// an overlay the layout draws over the visible lines, a veil of the page colour as strong as
// turns ink into the dim colour (so the glyphs are drawn once); the passage moving elsewhere
// fades over fadeDuration. Each apply reads the caret's paragraph only.
class EditorFocusPainter
{
public:
    explicit EditorFocusPainter(EditorTextEdit *view = nullptr);
    ~EditorFocusPainter();
    EditorFocusPainter(const EditorFocusPainter &) = delete;
    EditorFocusPainter &operator=(const EditorFocusPainter &) = delete;

    QPointer<EditorTextEdit> textView;
    QColor dim{0, 0, 0, 64};
    std::optional<QColor> strongDim;
    QColor ink{Qt::black};

    // Seconds; 0 or less switches fading off.
    static double fadeDuration;
    // Replaces the system's increased-contrast setting (this desktop has none: off).
    static std::optional<bool> increasedContrastOverride;
    // Replaces the reduced-motion setting when set.
    static std::optional<bool> reduceMotionOverride;
    static bool increasesContrast();
    QColor effectiveDim() const;

    // Finds the passage at the caret and paints; enabled false (or an empty text) clears.
    void apply(bool enabled, bool animated);
    void clear();
    std::optional<TextRange> focusedRange() const;
    bool isFading() const;

    // The passage for a caret: its sentence (spaces and line end after it included) when its
    // paragraph is prose and holds two or more sentences, else the whole paragraph.
    static TextRange focusRange(QStringView text, qsizetype caret);
    // The parts of `from` outside `cut`.
    static std::vector<TextRange> subtract(TextRange cut, TextRange from);

    // Whether a paragraph is prose: not a heading, quote, table row, list item, code fence or
    // indented code. The paragraph may carry its line ending.
    static bool isProse(QStringView paragraph);

    // The veils the painter lays over the characters of `range` (tests and drawing).
    struct Runs {
        std::vector<std::pair<TextRange, QColor>> runs;
    };
    Runs paintedRuns(TextRange range) const;

private:
    struct State;
    static double veilStrength(const QColor &dim, const QColor &ink, const QColor &page);
    static void runsOf(const State &state, TextRange drawn, std::vector<std::pair<TextRange, QColor>> &out);
    void install();
    void startFade(TextRange from, TextRange to);
    void cancelFade();
    void tick();
    void repaint();
    void repaintPassages(const std::vector<TextRange> &passages);

    bool m_lastEnabled = false;
    std::shared_ptr<State> m_state;
    QTimer m_fadeTimer;
    QElapsedTimer m_fadeClock;
};
