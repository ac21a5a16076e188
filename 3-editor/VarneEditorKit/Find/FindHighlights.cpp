/*
 * Paints find matches as translucent backgrounds without touching the text. A store attached to
 * the view holds the ranges and colour; show fills it and asks for a repaint, and an overlay
 * registered once with the layout reads it whenever characters are drawn. The match list is shared
 * with its owner rather than copied, which is why an owner about to edit its list calls letGo
 * first and show afterwards.
 */
#include "VarneEditorKit/Find/FindHighlights.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorScroll.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

const QString overlayName = QStringLiteral("findHighlights");

struct Store {
    FindHighlights::Painted painted;
    QColor colour;
};

// One store per text view, owned by a child object so it goes with the view.
class StoreHolder : public QObject
{
public:
    explicit StoreHolder(EditorTextEdit *view) : QObject(view) { setObjectName(overlayName); }
    std::shared_ptr<Store> store = std::make_shared<Store>();
};

StoreHolder *holderOf(const EditorTextEdit &view)
{
    return view.findChild<StoreHolder *>(overlayName, Qt::FindDirectChildrenOnly);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

void FindHighlights::show(std::optional<TextRange> current, const QList<TextRange> &all, EditorTextEdit &view,
                          const QColor &colour, std::optional<TextRange> changedOnly)
{
    EditorLayoutManager *layout = view.layoutManager();
    if (!layout)
        return;
    StoreHolder *holder = holderOf(view);
    if (!holder) {
        holder = new StoreHolder(&view);
        // The overlay holds the store weakly: the layout may still call it after the holder has
        // gone, and then it draws nothing.
        std::weak_ptr<Store> weak = holder->store;
        layout->setOverlay(overlayName, [weak](TextRange drawn, EditorLayoutManager::OverlayRuns &runs) {
            const std::shared_ptr<Store> store = weak.lock();
            if (!store)
                return;
            // With matches at 0-3, 5-8 and 10-12 and characters 6 to 11 drawn, the search skips
            // the first (its end, 3, is not past 6) and the loop takes the other two, since 5 and
            // 10 both lie before 11.
            const QList<TextRange> &ranges = store->painted.all;
            // Only the matches among the drawn characters: they are sorted and do not overlap.
            auto it = std::partition_point(ranges.begin(), ranges.end(),
                                           [&](const TextRange &r) { return r.end() <= drawn.location; });
            const QColor light = withAlpha(store->colour, 0.22);
            for (; it != ranges.end() && it->location < drawn.end(); ++it)
                runs.backgrounds.emplace_back(*it, light);
            if (const std::optional<TextRange> &c = store->painted.current; c && c->end() > drawn.location
                                                                             && c->location < drawn.end())
                runs.backgrounds.emplace_back(*c, withAlpha(store->colour, 0.45));
        });
    }
    const qsizetype length = view.text().size();
    auto inside = [length](const TextRange &r) { return r.location >= 0 && r.length >= 0 && r.end() <= length; };
    Store &store = *holder->store;
    const bool sameColour = store.colour == colour;
    // Taken before the store is overwritten, so that the old current match can be repainted below.
    const std::optional<TextRange> before = store.painted.current;
    store.colour = colour;
    if (all.isEmpty() || (all.first().location >= 0 && all.last().end() <= length)) {
        // Sorted and apart, so every one lies inside: shared, not copied.
        store.painted.all = all;
    } else {
        store.painted.all.clear();
        store.painted.all.reserve(all.size());
        for (const TextRange &r : all) {
            if (inside(r))
                store.painted.all.append(r);
        }
    }
    store.painted.current = current && inside(*current) ? current : std::nullopt;
    // A new colour affects the matches outside the stretch too, so it needs the full repaint. The
    // first call with a valid colour also comes here, because a fresh store's colour is invalid.
    if (!changedOnly || !sameColour) {
        view.viewport()->update();
        if (store.painted.current)
            EditorScroll::toVisible(view, *store.painted.current);
        return;
    }
    // A stretch that covers the whole text gets one update of the viewport instead of a redraw by
    // lines.
    if (changedOnly->location <= 0 && changedOnly->end() >= length) {
        view.viewport()->update();
        return;
    }
    // The lines of the stretch, and of the current match where it moved.
    auto repaint = [&](TextRange range) { layout->redrawCharacters(range); };
    repaint(*changedOnly);
    if (before != store.painted.current) {
        if (before)
            repaint(*before);
        if (store.painted.current)
            repaint(*store.painted.current);
    }
}

// QList shares its data until one holder writes. Equal data pointers and sizes show that the store
// holds the owner's list; dropping that reference spares the owner a copy of the list on its next
// write. The current match stays in the store.
void FindHighlights::letGo(EditorTextEdit &view, const QList<TextRange> &all)
{
    StoreHolder *holder = holderOf(view);
    if (!holder)
        return;
    QList<TextRange> &painted = holder->store->painted.all;
    if (!painted.isEmpty() && painted.constData() == all.constData() && painted.size() == all.size())
        painted = QList<TextRange>();
}

FindHighlights::Painted FindHighlights::painted(const EditorTextEdit &view)
{
    if (const StoreHolder *holder = holderOf(view))
        return holder->store->painted;
    return {};
}
