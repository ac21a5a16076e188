#pragma once

#include "VarneCore/Editing/FindOptions.h"

#include "Platform/TextRange.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

class AttributeStore;
#include "VarneEditorKit/TextView/EditorTextEdit.h"

// The find and replace state of one document window: query, replacement, options, the matches
// with the current one, and the operations that search, step, replace and paint. Searching and
// painting happen only while the bar shows; every change of the query, options, scope or text
// then searches again at once. changed() follows every change of what the bar shows.
class FindReplaceSession : public QObject
{
    Q_OBJECT

public:
    // The text finder's action numbers, as the menus send them.
    enum Action {
        showFindInterface = 1,
        nextMatch = 2,
        previousMatch = 3,
        replaceAllAction = 4,
        replaceAction = 5,
        replaceAndFind = 6,
        setSearchString = 7,
        replaceAllInSelection = 8,
        selectAll = 9,
        selectAllInSelection = 10,
        hideFindInterface = 11,
        showReplaceInterface = 12,
        hideReplaceInterface = 13,
    };

    explicit FindReplaceSession(QObject *parent = nullptr);
    ~FindReplaceSession() override;

    bool isShowing() const { return m_isShowing; }
    bool showsReplace() const { return m_showsReplace; }
    void setShowsReplace(bool shows);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QString &replacement() const { return m_replacement; }
    void setReplacement(const QString &replacement);
    const FindOptions &options() const { return m_options; }
    void setOptions(const FindOptions &options);
    bool inSelection() const { return m_inSelection; }
    void setInSelection(bool on);
    const QList<TextRange> &matches() const { return m_matches; }
    qsizetype index() const { return m_index; }
    bool isInvalidPattern() const { return m_isInvalidPattern; }
    bool searchLimitExceeded() const { return m_searchLimitExceeded; }
    int focusRequest() const { return m_focusRequest; }
    // Set by the owner before each find command: false in Read and for read-only files.
    bool canReplace = true;
    std::optional<TextRange> scope() const { return m_scope; }

    // The text searched, replaced and painted. A different view moves the edit observer and,
    // while the bar shows, searches again.
    EditorTextEdit *textView() const { return m_textView; }
    void setTextView(EditorTextEdit *view);
    // The text searched when no view is bound.
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // When set, every reveal goes here and the session paints nothing itself. `changedOnly`, when
    // set, is the stretch where the matches changed while they followed an edit (the others moved
    // with their text): only that needs repainting, and the view stays where the writer types.
    std::function<void(std::optional<TextRange> current, const QList<TextRange> &all,
                       std::optional<TextRange> changedOnly)>
        onReveal;
    QColor highlightColour{255, 255, 0};
    // A refusal the user should hear of (next or previous with nothing to find).
    std::function<void()> beep;
    // Hands keyboard focus back to the text when the bar hides.
    std::function<void()> focusText;

    bool perform(int action);
    void show(bool replacing = false);
    void toggle();
    void hide();
    void next();
    void previous();
    void findNext();
    void findPrevious();
    void useSelectionForFind();
    void replace();
    void replaceAll();
    QString summary() const;

    // Whether any character of the range is a hidden Markdown marker.
    static bool touchesHiddenText(TextRange range, const AttributeStore *store);
    // Whether no match of the query can reach past a line break, nor look across one: an edit
    // then changes only the matches on the lines it touches.
    static bool staysOnItsLine(QStringView query, const FindOptions &options);
    // An edit the matches could not follow line by line waits this long for a whole search.
    static constexpr int wholeSearchDelayMs = 200;
    bool wholeSearchPending() const { return m_wholeSearch.isActive(); }

signals:
    void changed();
    void showingChanged(bool showing);
    void focusRequested();

private:
    void recompute(bool fromCaret, std::optional<qsizetype> after = std::nullopt);
    void revealCurrent();
    void reveal(std::optional<TextRange> current, const QList<TextRange> &all);
    void step(int delta);
    void selectMatch(bool forward);
    void observeEdits();
    void textChanged(TextRange range, qsizetype delta);
    bool followEdit(TextRange range, qsizetype delta);
    void attributesChanged(TextRange range, qsizetype delta);
    void filterHidden();
    struct Found;
    // Puts `replacing` in place of m_found[first, last), and its matches without hidden markers in
    // place of theirs; the matches after move by `delta`. Nothing before `first` is touched.
    void replaceFound(qsizetype first, qsizetype last, const QList<Found> &replacing, qsizetype delta);
    // The shown matches of found[first, last), as [first, last) of the shown ones.
    std::pair<qsizetype, qsizetype> shownOf(qsizetype first, qsizetype last) const;
    // Puts the matches without hidden markers of found[first, last) in place of the shown
    // [shownFirst, shownLast).
    void showFound(qsizetype shownFirst, qsizetype shownLast, qsizetype first, qsizetype last);
    // Whether a match in `restyled` gained or lost a hidden marker (the shown matches follow).
    bool recheckHidden(TextRange restyled);
    qsizetype firstAtOrAfter(qsizetype position) const;
    std::optional<qsizetype> currentLocation() const;
    // The current match is the one found at `location`, or the next after it.
    void keepCurrentAt(std::optional<qsizetype> location);
    QStringView currentText() const;
    void setShowing(bool showing);

    bool m_isShowing = false;
    bool m_showsReplace = false;
    QString m_query;
    QString m_replacement;
    FindOptions m_options;
    bool m_inSelection = false;
    QList<TextRange> m_matches;
    // Every match the search gave, hidden markers or not, while it follows the text; the
    // matches above are those without hidden markers.
    struct Found {
        TextRange range;
        bool hidden = false;
    };
    QList<Found> m_found;
    bool m_follows = false;
    // The text view's revision the matches follow: a restyle of it needs no edit to be checked.
    quint64 m_followedRevision = 0;
    // Characters restyled since the matches were last checked for hidden markers.
    std::optional<TextRange> m_restyled;
    QTimer m_wholeSearch;
    qsizetype m_index = 0;
    bool m_isInvalidPattern = false;
    bool m_searchLimitExceeded = false;
    int m_focusRequest = 0;
    QPointer<EditorTextEdit> m_textView;
    QString m_text;
    std::optional<TextRange> m_scope;
    QMetaObject::Connection m_editObserver;
    QMetaObject::Connection m_styleObserver;
    bool m_painted = false;
    bool m_applying = false;
    // While the matches follow an edit, the stretch where they changed (the rest moved with their
    // text): only that is repainted, and the view stays where the writer types.
    std::optional<TextRange> m_followedStretch;
};
