#pragma once

#include "VarneEditorKit/WritingAids/WritingAidsPalette.h"

#include "WritingAids/WritingAids.h"
#include "WritingAids/WritingAidsSettings.h"

#include "Platform/TextRange.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorTextEdit;
class QAction;
class QMenu;
class QPainter;
class QTimer;
class WritingAidHoverCard;

// A mark carried by a painted range: tints carry their colour, word marks none.
struct WritingAidMarkBox {
    WritingAidMark mark;
    std::optional<QColor> colour;
};

// What a hover card says about a mark.
struct WritingAidHoverPresentation {
    QString title;
    QString detail;
    bool operator==(const WritingAidHoverPresentation &) const = default;
};

// Runs the writing aids for one editor text view: re-analyses the text block by block on its own
// worker thread after the writer pauses, keeps the latest marks, sentences and readability, and
// paints the marks as a temporary overlay of the view's layout (never its text or attributes).
// Results are applied on the main thread only while no text change happened since they were
// asked for.
class WritingAidsController : public QObject
{
    Q_OBJECT

public:
    static inline double analysisDelay = 0.3; // seconds of pause before analysing
    static constexpr qsizetype maximumLength = 2'000'000;
    static inline const QString rhythmMarkKey = QStringLiteral("sentence-rhythm");

    explicit WritingAidsController(const WritingAidsSettings &settings, QObject *parent = nullptr);
    ~WritingAidsController() override;

    void attach(EditorTextEdit *textView);
    EditorTextEdit *textView() const { return m_textView; }

    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    // Ranges of the text the host also leaves out (math spans); called on the worker thread.
    std::function<QList<TextRange>(const QString &)> extraExclusions;
    std::function<void(std::optional<WritingAidReadability>)> onReadability;
    std::optional<QString> documentKey;
    // Where the settings are read; the standard store unless a test gives another.
    void setDefaults(UserDefaults *defaults);

    const QList<WritingAidMark> &marks() const { return m_marks; }
    const QList<WritingAidSentence> &sentences() const { return m_sentences; }
    const std::optional<WritingAidReadability> &readability() const { return m_readability; }
    bool isActive() const;
    bool isStale() const { return m_stale; }

    void refresh();
    void textDidChange();
    void selectionDidChange();
    void analyseNow();
    void clear();

    // Painting.
    const WritingAidsPalette &palette() const { return m_palette; }
    void setPalette(const WritingAidsPalette &palette);
    void repaintAll();
    // The caret's sentence: the first sentence containing the location (ends included), else the
    // sentence of the first mark containing it.
    std::optional<TextRange> caretSentence(qsizetype location) const;
    std::optional<TextRange> paintedCaretSentence() const { return m_paintedCaretSentence; }
    // The painted word mark at a character, else the painted tint there.
    std::optional<WritingAidMarkBox> boxAt(qsizetype character) const;
    std::optional<WritingAidMark> mark(qsizetype character) const;
    // Draws the overlay; the layout calls it while drawing.
    void drawOverlay(QPainter &painter, TextRange characters, bool behindText) const;
    static QString ignoreKey(const WritingAidMark &mark, const QString &sentenceText);
    // Whether the writer ignored the mark here, in this session (`ignored`: the document's keys).
    static bool isIgnoredHere(const WritingAidMark &mark, const QSet<QString> &ignored, const QString &text);
    static QString rhythmReason(const WritingAidSentence &sentence);

    // Hover card and context menu.
    static WritingAidHoverPresentation hoverPresentation(const WritingAidMark &mark);
    QColor hoverColour(const WritingAidMarkBox &box) const;
    bool isHoverCardVisible() const;
    std::optional<WritingAidMark> hoveredMark() const { return m_hoveredMark; }
    void hideHoverCard();
    // The character under a viewport point, when the point lies on its glyph.
    std::optional<qsizetype> characterIndex(QPointF viewportPoint) const;
    void mouseMoved(QPointF viewportPoint);
    void mouseExited();
    // The mark's items for a context menu opened at a viewport point, made children of `menu`.
    QList<QAction *> menuItems(QPointF viewportPoint, QMenu *menu);
    // The same for a menu opened from the keys at the caret: the word the caret is in or just
    // after. Its sentence's marks are not drawn while the caret is in it, but the writer went to
    // the word to act on its mark.
    QList<QAction *> menuItemsAtCaret(QMenu *menu);
    void ignoreHere(const WritingAidMark &mark);
    QList<QAction *> itemsFor(const WritingAidMark &mark, QMenu *menu);
    void alwaysIgnore(const WritingAidMark &mark);
    void turnOff(const WritingAidMark &mark);
    // Where a card for a pointer at `pointer` (screen coordinates) goes on `area`.
    static QPoint cardPosition(QPoint pointer, QSize card, QRect area);

    // "Ignore Here" keys by document, for the life of the process.
    static QHash<QString, QSet<QString>> &sessionIgnores();

    // Analyses handed out, and blocks the last one analysed afresh rather than from its cache.
    int analysesStarted() const { return m_analysesStarted; }
    int blocksAnalysedLastRun() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Worker;
    struct Painted {
        TextRange range;
        enum Kind { strike, underline, tint } kind;
        QColor colour;
        std::shared_ptr<const WritingAidMark> mark;
    };

    QString currentDocumentKey() const;
    void schedule(double delaySeconds);
    void analyse();
    void apply(const WritingAids::Analysis &analysis);
    void paint(const QList<WritingAidMark> &marks, const QList<WritingAidSentence> &sentences, qsizetype length);
    void removePainted(TextRange range);
    void shiftPainted(TextRange newCharacters, qsizetype lengthDelta);
    void updateView();

    QPointer<EditorTextEdit> m_textView;
    WritingAidsSettings m_settings;
    WritingAidsPalette m_palette;
    bool m_isEditing = true;
    UserDefaults *m_defaults = nullptr;
    QList<WritingAidMark> m_marks;
    QList<WritingAidSentence> m_sentences;
    std::optional<WritingAidReadability> m_readability;
    quint64 m_generation = 0;
    QTimer *m_pending = nullptr;
    bool m_stale = true;
    std::optional<TextRange> m_paintedCaretSentence;
    std::optional<WritingAidsOptions> m_lastOptions;
    bool m_lastQuotes = false;
    bool m_lastRhythm = false;
    bool m_lastActive = false;
    QMetaObject::Connection m_defaultsObserver;
    QList<QMetaObject::Connection> m_viewConnections;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<WritingAidHoverCard> m_hoverCard;
    std::optional<WritingAidMark> m_hoveredMark;
    std::vector<Painted> m_painted;
    int m_analysesStarted = 0;
    quint64 m_identity = 0; // never reused, unlike an address
};
