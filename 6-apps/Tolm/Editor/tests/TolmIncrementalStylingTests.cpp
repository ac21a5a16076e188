// After every edit the editor's attributes must be what a whole restyle of the new text gives,
// however little of the text the styling pass chose to redo. Random edit sequences over small
// documents shaped like real notes are made through the text view's own edit road, and after
// each edit the store is compared, key by key, with a second editor's store styled whole from
// the same text with the caret at the same place.

#include "TolmEditorFixture.h"

#include "AttributeDump.h"
#include "TestSupport.h"

#include "VarneEditorKit/BlockImages/BlockImageSource.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Styling/EditorStylingPass.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Markdown/MarkdownSections.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneEditorKit/TextView/EditorFolding.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A small fixed generator, the same sequence on every standard library.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {}
    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template<class T>
    const T &pick(const std::vector<T> &items) { return items[std::size_t(below(int(items.size())))]; }

private:
    quint32 m_state;
};

// MARK: - Documents

// What a generated document holds besides prose, headings, lists, quotes and tables: the
// constructs that make a restyle reach past the edited block group.
struct Shape {
    bool frontMatter = false;
    bool definitions = false; // link-reference and footnote definitions
    bool html = false;
    bool fences = false;
    bool quotes = false; // quotes with lazy lines, nested quotes, quotes in list items
    bool formulas = true;
};

QString word(Dice &dice)
{
    static const std::vector<QString> words{u"notes"_s, u"margin"_s, u"draft"_s,  u"café"_s,  u"reader"_s,
                                            u"lines"_s, u"quiet"_s,  u"table"_s,  u"page"_s,  u"ideas"_s,
                                            u"grows"_s, u"slowly"_s, u"under"_s,  u"the"_s,   u"and"_s};
    return dice.pick(words);
}

QString sentence(Dice &dice, int words)
{
    QString s = word(dice);
    s[0] = s[0].toUpper();
    for (int i = 1; i < words; ++i) {
        const QString w = word(dice);
        switch (dice.below(14)) {
        case 0: s += u" *"_s + w + u'*'; break;
        case 1: s += u" **"_s + w + u"**"_s; break;
        case 2: s += u" `"_s + w + u'`'; break;
        case 3: s += u" ["_s + w + u"](https://example.org/"_s + w + u')'; break;
        case 4: s += u" ["_s + w + u"][ref-"_s + QString::number(1 + dice.below(4)) + u']'; break;
        case 5: s += u" [ref-"_s + QString::number(1 + dice.below(4)) + u']'; break;
        case 6: s += u' ' + w + u"[^"_s + QString::number(1 + dice.below(3)) + u']'; break;
        default: s += u' ' + w; break;
        }
    }
    return s + u'.';
}

bool isListItem(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(u"- "_s) || t.startsWith(u"* "_s) || (t.size() > 2 && t[0].isDigit() && t[1] == u'.');
}

// A block quote in one of the shapes whose extent depends on the lines around it.
QString quoteBlock(Dice &dice)
{
    switch (dice.below(6)) {
    case 0: return u"> "_s + sentence(dice, 4) + u"\n"_s + sentence(dice, 3) + u"\n\n"_s; // lazy line
    case 1: return u"> "_s + sentence(dice, 3) + u"\n>\n> "_s + sentence(dice, 3) + u"\n\n"_s;
    case 2: return u"> "_s + sentence(dice, 3) + u"\n> > "_s + sentence(dice, 3) + u"\n"_s + word(dice) + u"\n\n"_s;
    case 3: return u"- "_s + sentence(dice, 2) + u"\n  > "_s + sentence(dice, 3) + u"\n"_s + word(dice) + u"\n\n"_s;
    case 4: return u"> "_s + sentence(dice, 3) + u"\n"_s + sentence(dice, 2) + u"\n"_s; // no blank line after
    default: return u"> "_s + sentence(dice, 2) + u"\n\n"_s;
    }
}

QString document(Dice &dice, const Shape &shape)
{
    QString out;
    if (shape.frontMatter)
        out += u"---\ntitle: Notes\ntags: [a, b]\n---\n\n"_s;
    out += u"# "_s + sentence(dice, 3).chopped(1) + u"\n\n"_s;
    for (int block = 0; block < 14; ++block) {
        switch (dice.below(shape.fences || shape.html || shape.definitions ? 13 : 9)) {
        case 0: out += u"## "_s + sentence(dice, 2).chopped(1) + u"\n\n"_s; break;
        case 1:
            out += u"- "_s + sentence(dice, 4) + u"\n- "_s + sentence(dice, 3) + u"\n  - "_s + sentence(dice, 3)
                   + u"\n- [ ] "_s + sentence(dice, 2) + u"\n\n"_s;
            break;
        case 2: // loose ordered list with a continuation paragraph
            out += u"1. "_s + sentence(dice, 5) + u"\n\n   "_s + sentence(dice, 4) + u"\n\n2. "_s
                   + sentence(dice, 4) + u"\n\n"_s;
            break;
        case 3: out += u"1. "_s + sentence(dice, 3) + u"\n2. "_s + sentence(dice, 3) + u"\n\n"_s; break;
        case 4: out += u"> "_s + sentence(dice, 6) + u"\n> "_s + sentence(dice, 4) + u"\n\n"_s; break;
        case 5:
            out += u"| Name | Count |\n| :--- | ---: |\n| "_s + word(dice) + u" | 12 |\n| "_s + word(dice)
                   + u" | 3 |\n\n"_s;
            break;
        case 6:
            if (shape.formulas)
                out += u"$$\nx^2 + y^2\n$$\n\n"_s;
            break;
        case 9:
            if (shape.fences)
                out += dice.chance(50) ? u"```js\nlet a = 1\n```\n\n"_s : u"~~~\nplain\n~~~\n\n"_s;
            break;
        case 10:
            if (shape.html)
                out += dice.chance(50) ? u"<!-- "_s + word(dice) + u" -->\n\n"_s
                                       : u"<details>\n<summary>More</summary>\n\n"_s + sentence(dice, 5)
                                             + u"\n\n</details>\n\n"_s;
            break;
        case 11:
            if (shape.definitions)
                out += u"[ref-"_s + QString::number(1 + dice.below(4)) + u"]: https://example.com/d\n\n"_s;
            break;
        case 12:
            if (shape.definitions)
                out += u"[^"_s + QString::number(1 + dice.below(3)) + u"]: "_s + sentence(dice, 4) + u"\n\n"_s;
            break;
        default: out += sentence(dice, 9) + u' ' + sentence(dice, 7) + u"\n\n"_s; break;
        }
        if (shape.quotes && dice.chance(50))
            out += quoteBlock(dice);
    }
    return out;
}

// MARK: - Comparing stores

QString valueText(const QVariant &value)
{
    if (!value.isValid())
        return u"(none)"_s;
    if (value.metaType() == QMetaType::fromType<BlockImageSource>()) {
        const auto source = value.value<BlockImageSource>();
        return u"BlockImageSource{kind %1, span %2+%3, latex %4+%5, source %6+%7, %8, %9}"_s.arg(int(source.kind))
            .arg(source.span.location)
            .arg(source.span.length)
            .arg(source.latex.location)
            .arg(source.latex.length)
            .arg(source.source.location)
            .arg(source.source.length)
            .arg(source.display ? u"display"_s : u"inline"_s, source.target);
    }
    if (value.metaType() == QMetaType::fromType<QImage>()) {
        const auto image = value.value<QImage>();
        return u"QImage %1x%2"_s.arg(image.width()).arg(image.height());
    }
    return AttributeDump::value(value);
}

struct KeyRun {
    qsizetype start = 0;
    qsizetype end = 0;
    QString value;
};

// Every key's runs over the whole text, adjacent runs with the same printed value joined.
std::map<QString, std::vector<KeyRun>> runsByKey(const AttributeStore &store)
{
    std::set<QString> keys;
    store.enumerateAttributes({0, store.length()}, [&](const TextAttributes &attributes, TextRange) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            keys.insert(it.key());
        return true;
    });
    std::map<QString, std::vector<KeyRun>> runs;
    for (const QString &key : keys) {
        std::vector<KeyRun> &list = runs[key];
        store.enumerateAttribute(key, {0, store.length()}, [&](const QVariant &value, TextRange range) {
            const QString text = valueText(value);
            if (!list.empty() && list.back().value == text && list.back().end == range.location)
                list.back().end = range.end();
            else
                list.push_back({range.location, range.end(), text});
            return true;
        });
    }
    return runs;
}

// The value at `at` in a key's runs.
QString valueAt(const std::vector<KeyRun> &runs, qsizetype at)
{
    const auto found = std::upper_bound(runs.begin(), runs.end(), at,
                                        [](qsizetype offset, const KeyRun &run) { return offset < run.start; });
    if (found == runs.begin())
        return u"(none)"_s;
    const KeyRun &run = *std::prev(found);
    return at < run.end ? run.value : u"(none)"_s;
}

struct Difference {
    qsizetype offset = 0;
    QString key;
    QString edited;
    QString whole;
};

// The first offset at which some key's value differs; ties go to the key that sorts first.
std::optional<Difference> firstDifference(const AttributeStore &edited, const AttributeStore &whole,
                                          TextRange within = {0, std::numeric_limits<qsizetype>::max() / 2})
{
    const auto a = runsByKey(edited);
    const auto b = runsByKey(whole);
    std::set<QString> keys;
    for (const auto &entry : a)
        keys.insert(entry.first);
    for (const auto &entry : b)
        keys.insert(entry.first);
    static const std::vector<KeyRun> none;
    std::optional<Difference> first;
    for (const QString &key : keys) {
        const auto &ra = a.contains(key) ? a.at(key) : none;
        const auto &rb = b.contains(key) ? b.at(key) : none;
        // Values only change at run boundaries, so those are the offsets to look at.
        std::vector<qsizetype> offsets{within.location};
        for (const auto *runs : {&ra, &rb}) {
            for (const KeyRun &run : *runs) {
                offsets.push_back(run.start);
                offsets.push_back(run.end);
            }
        }
        std::sort(offsets.begin(), offsets.end());
        for (qsizetype offset : offsets) {
            if (first && offset >= first->offset)
                break;
            if (offset >= std::max(edited.length(), whole.length()) || offset >= within.end())
                break;
            if (offset < within.location)
                continue;
            const QString va = valueAt(ra, offset);
            const QString vb = valueAt(rb, offset);
            if (va != vb) {
                first = Difference{offset, key, va, vb};
                break;
            }
        }
    }
    return first;
}

QString around(const QString &text, qsizetype offset)
{
    const qsizetype from = std::max<qsizetype>(offset - 60, 0);
    QString shown = text.mid(from, offset - from) + u"‸"_s + text.mid(offset, 60);
    shown.replace(u'\n', u"⏎"_s);
    return shown;
}

// MARK: - Edits

enum class EditKind {
    typeLetters,
    deleteText,
    pasteParagraph,
    addDefinition,
    removeDefinition,
    addFence,
    removeFence,
    addHTMLLine,
    removeHTMLLine,
    addFootnote,
    removeFootnote,
    addListItem,
    removeListItem,
    frontMatter,
    addQuoteMarker,
    removeQuoteMarker,
    addPlainLine,
    removeBlankLine,
    addBlankLine,
};

QString kindName(EditKind kind)
{
    switch (kind) {
    case EditKind::typeLetters: return u"type letters"_s;
    case EditKind::deleteText: return u"delete"_s;
    case EditKind::pasteParagraph: return u"paste paragraph"_s;
    case EditKind::addDefinition: return u"add definition"_s;
    case EditKind::removeDefinition: return u"remove definition"_s;
    case EditKind::addFence: return u"add fence"_s;
    case EditKind::removeFence: return u"remove fence"_s;
    case EditKind::addHTMLLine: return u"add HTML line"_s;
    case EditKind::removeHTMLLine: return u"remove HTML line"_s;
    case EditKind::addFootnote: return u"add footnote"_s;
    case EditKind::removeFootnote: return u"remove footnote"_s;
    case EditKind::addListItem: return u"add list item"_s;
    case EditKind::removeListItem: return u"remove list item"_s;
    case EditKind::frontMatter: return u"front matter"_s;
    case EditKind::addQuoteMarker: return u"add quote marker"_s;
    case EditKind::removeQuoteMarker: return u"remove quote marker"_s;
    case EditKind::addPlainLine: return u"add plain line"_s;
    case EditKind::removeBlankLine: return u"remove blank line"_s;
    case EditKind::addBlankLine: return u"add blank line"_s;
    }
    return {};
}

const std::vector<EditKind> everyEdit{
    EditKind::typeLetters,    EditKind::deleteText,    EditKind::pasteParagraph, EditKind::addDefinition,
    EditKind::removeDefinition, EditKind::addFence,    EditKind::removeFence,    EditKind::addHTMLLine,
    EditKind::removeHTMLLine, EditKind::addFootnote,   EditKind::removeFootnote, EditKind::addListItem,
    EditKind::removeListItem, EditKind::frontMatter,
};

// Edits that make a line join a quote or leave it.
const std::vector<EditKind> quoteEdits{
    EditKind::typeLetters,     EditKind::deleteText,    EditKind::addQuoteMarker, EditKind::removeQuoteMarker,
    EditKind::addPlainLine,    EditKind::removeBlankLine, EditKind::addBlankLine, EditKind::addListItem,
    EditKind::removeListItem,  EditKind::pasteParagraph,
};

// Starts of the lines of `text` for which `matches` holds.
std::vector<qsizetype> lineStarts(const QString &text, const std::function<bool(QStringView)> &matches)
{
    std::vector<qsizetype> starts;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (matches(QStringView(text).sliced(start, end - start)))
            starts.push_back(start);
        start = end + 1;
    }
    return starts;
}

// The whole line at `start`, its line feed included.
TextRange lineAt(const QString &text, qsizetype start)
{
    const qsizetype end = text.indexOf(u'\n', start);
    return {start, (end < 0 ? text.size() : end + 1) - start};
}

// Makes one edit of `kind` through the text view, as a user would: insertions at the caret,
// removals of a selection with Backspace. Answers what it did, or nothing when the text offers
// no place for it.
std::optional<QString> edit(TolmTextView &view, Dice &dice, EditKind kind)
{
    const QString text = view.text();
    const auto anyLine = [](QStringView) { return true; };
    const auto insert = [&](qsizetype at, const QString &inserted) -> QString {
        view.setSelectedRange({at, 0});
        view.replace({at, 0}, inserted);
        return u"insert at %1 \"%2\""_s.arg(at).arg(inserted);
    };
    const auto insertLine = [&](const QString &line) -> std::optional<QString> {
        const std::vector<qsizetype> points = lineStarts(text, anyLine);
        if (points.empty())
            return std::nullopt;
        return insert(points[std::size_t(dice.below(int(points.size())))], line);
    };
    const auto remove = [&](TextRange range) -> QString {
        view.setSelectedRange(range);
        view.deleteBackward();
        return u"remove %1+%2 \"%3\""_s.arg(range.location).arg(range.length).arg(text.mid(range.location, range.length));
    };
    // Removes one of the lines `matches` picks.
    const auto removeLine = [&](const std::function<bool(QStringView)> &matches) -> std::optional<QString> {
        const std::vector<qsizetype> starts = lineStarts(text, matches);
        if (starts.empty())
            return std::nullopt;
        return remove(lineAt(text, starts[std::size_t(dice.below(int(starts.size())))]));
    };

    switch (kind) {
    case EditKind::typeLetters: {
        const qsizetype at = dice.below(int(text.size()) + 1);
        view.setSelectedRange({at, 0});
        const QString typed = dice.chance(20) ? u" "_s + word(dice) : word(dice).left(1 + dice.below(4));
        for (QChar c : typed)
            view.insertText(QString(c));
        return u"type \"%1\" at %2"_s.arg(typed).arg(at);
    }
    case EditKind::deleteText: {
        if (text.isEmpty())
            return std::nullopt;
        const qsizetype at = 1 + dice.below(int(text.size()));
        const qsizetype length = dice.chance(50) ? std::min<qsizetype>(1 + dice.below(40), at) : 0;
        if (length > 0)
            return remove({at - length, length});
        view.setSelectedRange({at, 0});
        view.deleteBackward();
        return u"backspace at %1"_s.arg(at);
    }
    case EditKind::pasteParagraph:
        return insertLine(sentence(dice, 8) + u"\n\n"_s);
    case EditKind::addDefinition:
        return insertLine(u"[ref-%1]: https://example.com/new\n"_s.arg(1 + dice.below(4)));
    case EditKind::removeDefinition:
        return removeLine([](QStringView l) { return l.startsWith(u"[ref-"_s) && l.contains(u"]:"_s); });
    case EditKind::addFence: {
        static const std::vector<QString> fences{u"```\n"_s, u"```\nlet b = 2\n```\n\n"_s, u"```js\nlet b = 2\n```\n\n"_s,
                                                 u"~~~\n"_s};
        return insertLine(dice.pick(fences));
    }
    case EditKind::removeFence:
        return removeLine([](QStringView l) { return l.startsWith(u"```"_s) || l.startsWith(u"~~~"_s); });
    case EditKind::addHTMLLine: {
        static const std::vector<QString> lines{u"<div>note</div>\n"_s, u"<!-- aside -->\n\n"_s, u"<details>\n"_s,
                                                u"<br>\n"_s};
        return insertLine(dice.pick(lines));
    }
    case EditKind::removeHTMLLine:
        return removeLine([](QStringView l) { return l.startsWith(u'<'); });
    case EditKind::addFootnote: {
        const QString label = QString::number(1 + dice.below(3));
        if (dice.chance(50))
            return insertLine(u"[^"_s + label + u"]: A note.\n"_s);
        return insert(dice.below(int(text.size()) + 1), u"[^"_s + label + u']');
    }
    case EditKind::removeFootnote:
        return removeLine([](QStringView l) { return l.startsWith(u"[^"_s); });
    case EditKind::addListItem: {
        const std::vector<qsizetype> items = lineStarts(text, isListItem);
        if (items.empty())
            return std::nullopt;
        const TextRange line = lineAt(text, items[std::size_t(dice.below(int(items.size())))]);
        const QStringView item = QStringView(text).sliced(line.location, line.length);
        const qsizetype indent = item.size() - item.trimmed().size() - (item.endsWith(u'\n') ? 1 : 0);
        const QString marker = item.trimmed().startsWith(u'-') ? u"- "_s : u"1. "_s;
        return insert(line.end(), QString(indent, u' ') + marker + sentence(dice, 3) + u'\n');
    }
    case EditKind::removeListItem:
        return removeLine(isListItem);
    case EditKind::frontMatter: {
        if (!text.startsWith(u"---\n"_s))
            return insert(0, u"---\ntitle: Added\n---\n\n"_s);
        const qsizetype close = text.indexOf(u"\n---\n"_s, 3);
        if (close < 0 || dice.chance(50)) {
            view.setSelectedRange({4, 0});
            view.insertText(u"k"_s);
            return u"type in front matter"_s;
        }
        return remove({0, close + 5});
    }
    case EditKind::addQuoteMarker: {
        const std::vector<qsizetype> points = lineStarts(text, anyLine);
        const qsizetype at = points[std::size_t(dice.below(int(points.size())))];
        // Into an item's quote too: after the item's indent.
        qsizetype indent = at;
        while (indent < text.size() && text[indent] == u' ')
            ++indent;
        return insert(dice.chance(50) ? indent : at, dice.chance(25) ? u"> > "_s : u"> "_s);
    }
    case EditKind::removeQuoteMarker: {
        const std::vector<qsizetype> quoted = lineStarts(text, [](QStringView l) { return l.trimmed().startsWith(u'>'); });
        if (quoted.empty())
            return std::nullopt;
        const qsizetype at = quoted[std::size_t(dice.below(int(quoted.size())))];
        const qsizetype marker = text.indexOf(u'>', at);
        const qsizetype length = marker + 1 < text.size() && text[marker + 1] == u' ' ? 2 : 1;
        return remove({marker, length});
    }
    case EditKind::addPlainLine: {
        // Most often right under a quote line, where it is lazy.
        const std::vector<qsizetype> quoted = lineStarts(text, [](QStringView l) { return l.trimmed().startsWith(u'>'); });
        const QString line = sentence(dice, 3) + u'\n';
        if (quoted.empty() || dice.chance(25))
            return insertLine(line);
        return insert(lineAt(text, quoted[std::size_t(dice.below(int(quoted.size())))]).end(), line);
    }
    case EditKind::removeBlankLine: {
        // One that ends a quote, so the line after it becomes lazy.
        const std::vector<qsizetype> blanks = lineStarts(text, [](QStringView l) { return l.isEmpty(); });
        std::vector<qsizetype> afterQuote;
        for (qsizetype at : blanks) {
            if (at > 1 && text.lastIndexOf(u'\n', at - 2) + 1 < at
                && QStringView(text).sliced(text.lastIndexOf(u'\n', at - 2) + 1).trimmed().startsWith(u'>'))
                afterQuote.push_back(at);
        }
        if (afterQuote.empty())
            return std::nullopt;
        return remove(lineAt(text, afterQuote[std::size_t(dice.below(int(afterQuote.size())))]));
    }
    case EditKind::addBlankLine: {
        // Under a quote line or a lazy line, ending the quote there.
        const std::vector<qsizetype> quoted = lineStarts(text, [](QStringView l) { return l.trimmed().startsWith(u'>'); });
        if (quoted.empty())
            return std::nullopt;
        TextRange line = lineAt(text, quoted[std::size_t(dice.below(int(quoted.size())))]);
        if (dice.chance(50) && line.end() < text.size())
            line = lineAt(text, line.end());
        return insert(line.end(), u"\n"_s);
    }
    }
    return std::nullopt;
}

// MARK: - Running sequences

struct Sequence {
    quint32 seed = 0;
    Shape shape;
    std::vector<EditKind> kinds;
    int steps = 30;
};

// Gives `whole` the edited text and styles it whole, with the caret where the edited view has it.
void styleWhole(TolmEditorFixture &whole, TolmEditorFixture &edited)
{
    whole.document.setText(edited.text());
    whole.view().setSelectedRange(edited.view().selectedRange());
    whole.coordinator().forgetStyling();
    whole.coordinator().highlight();
    QCoreApplication::processEvents();
}

// The sections the folds follow, from the headings the styling pass keeps through edits, against
// those of a fresh parse of the text after its front matter; none when they agree.
std::optional<QString> outlineMismatch(TolmEditorFixture &edited)
{
    const QString &text = edited.text();
    const std::optional<QList<MarkdownOutlineItem>> kept = edited.view().folding().outline(text);
    if (!kept)
        return std::nullopt;
    const qsizetype start = EditorStylingScope::parseStartOf(text);
    const QList<MarkdownSection> fresh =
        MarkdownSections::sections(MarkdownOutline::items(text.sliced(start), start), text);
    const QList<MarkdownSection> followed = MarkdownSections::sections(*kept, text);
    if (followed == fresh)
        return std::nullopt;
    QString shown;
    for (const auto *list : {&followed, &fresh}) {
        shown += u"\n  "_s;
        for (const MarkdownSection &s : *list)
            shown += u"[%1 h%2 '%3' @%4 body %5+%6] "_s.arg(s.index).arg(s.level).arg(s.title).arg(s.heading.location)
                         .arg(s.body.location).arg(s.body.length);
    }
    return u"sections kept, then fresh:"_s + shown;
}

// Runs the edits of one seed, comparing after each; the first mismatch ends the sequence and
// is described in the answer.
std::optional<QString> mismatchIn(const Sequence &sequence)
{
    Dice dice(sequence.seed);
    const QString start = document(dice, sequence.shape);
    TolmEditorFixture edited(start);
    TolmEditorFixture whole(start);
    QStringList log;
    for (int step = 0; step < sequence.steps; ++step) {
        const QString before = edited.text();
        const EditKind kind = dice.pick(sequence.kinds);
        const std::optional<QString> done = edit(edited.view(), dice, kind);
        if (!done)
            continue;
        QCoreApplication::processEvents();
        log.append(kindName(kind) + u": "_s + *done);

        styleWhole(whole, edited);

        if (const std::optional<QString> outline = outlineMismatch(edited))
            return u"seed %1, step %2 (%3): %4\n  edits:\n    %5"_s.arg(sequence.seed).arg(step).arg(kindName(kind), *outline,
                                                                                        log.join(u"\n    "_s));
        if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store())) {
            return u"seed %1, step %2 (%3)\n  at %4, key %5\n  incremental: %6\n  whole:       %7\n  text: %8\n"
                   u"  edits:\n    %9\n  text before the last edit:\n%10"_s.arg(sequence.seed)
                .arg(step)
                .arg(kindName(kind))
                .arg(d->offset)
                .arg(d->key, d->edited, d->whole, around(edited.text(), d->offset), log.join(u"\n    "_s), before);
        }
    }
    return std::nullopt;
}

void expectNoMismatch(const std::vector<Sequence> &sequences)
{
    for (const Sequence &sequence : sequences) {
        if (const std::optional<QString> mismatch = mismatchIn(sequence))
            ADD_FAILURE() << qPrintable(*mismatch);
    }
}

// A quarter of the documents hold none of the constructs that send every edit to a whole
// restyle, so their edits take the block-group road until an edit adds one.
Shape shapeFor(quint32 seed)
{
    Shape shape;
    shape.frontMatter = seed % 3 == 0;
    shape.definitions = seed % 4 >= 2;
    shape.html = seed % 4 == 1 || seed % 4 == 3;
    shape.fences = seed % 2 == 1;
    return shape;
}

std::vector<Sequence> sequences(const std::vector<quint32> &seeds, int steps = 30)
{
    std::vector<Sequence> out;
    for (quint32 seed : seeds)
        out.push_back({seed, shapeFor(seed), everyEdit, steps});
    return out;
}

// One edit of a small text, made with the caret at `caret` (the edit's start when none).
struct EditCase {
    const char *name;
    QString text;
    TextRange range;
    QString replacement;
    std::optional<qsizetype> caret;
};

void expectEditsMatchAWholeRestyle(const std::vector<EditCase> &cases)
{
    for (const EditCase &c : cases) {
        TolmEditorFixture edited(c.text);
        TolmEditorFixture whole(c.text);
        edited.view().setSelectedRange({c.caret.value_or(c.range.location), 0});
        if (c.range.length == 0 && c.replacement.size() == 1 && !c.caret)
            edited.view().insertText(c.replacement);
        else
            edited.view().replace(c.range, c.replacement);
        QCoreApplication::processEvents();
        styleWhole(whole, edited);
        if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store()))
            ADD_FAILURE() << c.name << ": at " << d->offset << ", key " << qPrintable(d->key) << "\n  incremental: "
                          << qPrintable(d->edited) << "\n  whole:       " << qPrintable(d->whole) << "\n  text: "
                          << qPrintable(around(edited.text(), d->offset));
    }
}

} // namespace

// Every edit kind over every document shape.
TEST(TolmIncrementalStyling, RandomEditsMatchAWholeRestyle)
{
    expectNoMismatch(sequences({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// Lines that join a quote as lazy lines or leave it when the line above changes, nested
// quotes and quotes in list items.
TEST(TolmIncrementalStyling, QuoteEditsMatchAWholeRestyle)
{
    std::vector<Sequence> list;
    for (quint32 seed = 101; seed <= 124; ++seed) {
        Shape shape = shapeFor(seed);
        shape.quotes = true;
        shape.formulas = false; // a formula's lone "$$" reaches past any block, as a fence does
        list.push_back({seed, shape, seed % 2 == 0 ? quoteEdits : everyEdit, 30});
    }
    expectNoMismatch(list);
}


// Edits where a restyle of the edited block group alone falls short, or where the styling
// reaches past it: list items across blank lines, fences that a later fence line does not
// close, formulas below the edit (their pictures record where their source is), reference
// links whose definition is further down, lines a quote takes in or lets go of, and notes
// defined inside a quote.
TEST(TolmIncrementalStyling, EditsAtBlockGroupBordersMatchAWholeRestyle)
{
    expectEditsMatchAWholeRestyle({
        {"typing in the second item of a loose list", u"- one\n\n- two\n\n- three\n\nEnd.\n"_s, {9, 0}, u"x"_s, {}},
        {"a blank line makes a tight list loose", u"- one\n- two\n- three\n\nEnd.\n"_s, {6, 0}, u"\n"_s, {}},
        {"a paragraph pasted into a tight list", u"- one\n- two\n- three\n\nEnd.\n"_s, {6, 0}, u"Pasted.\n\n"_s, {}},
        {"the second paragraph of a loose list item", u"1. First item.\n\n   More of the first item.\n\n2. Second.\n"_s,
         {21, 0}, u"x"_s, {}},
        {"an indented line after a blank line joins the item", u"- one\n\nAfter.\n"_s, {7, 0}, u"  "_s, {}},
        {"indented text in a list item after a blank line", u"- item\n\n    text\n\nAfter.\n"_s, {13, 0}, u"x"_s, {}},
        {"a list followed by two blank lines", u"- one\n\n\nAfter.\n"_s, {3, 0}, u"x"_s, {}},
        {"a removed item leaves two blank lines after a task", u"- [ ] Task.\n\n- two\n\nAfter.\n"_s, {13, 6},
         u""_s, {}},
        {"typing in a table", u"| a | b |\n| - | - |\n| 1 | 2 |\n\nText.\n"_s, {24, 0}, u"x"_s, {}},
        {"a lazy line after a quote", u"> quoted\n\nText.\n"_s, {9, 0}, u"lazy\n"_s, {}},
        {"a blank line removed between two paragraphs", u"One line.\n\nTwo line.\n\nThree.\n"_s, {10, 1}, u""_s, {}},
        {"typing after a closed fence", u"```\ncode\n```\n\nPlain words.\n"_s, {16, 0}, u"x"_s, {}},
        {"typing on the line right after a closing fence", u"```\ncode\n```\nPlain words.\n"_s, {15, 0}, u"x"_s, {}},
        {"a dashes line typed under the line after a closing fence", u"```\ncode\n```\nPlain words.\n\nMore.\n"_s,
         {26, 0}, u"---\n"_s, {}},
        {"a fence opened after a closed fence", u"```\ncode\n```\n\nPlain words.\n\n- item\n"_s, {14, 0},
         u"```\n"_s, {}},
        {"a tilde fence left open before a backtick fence", u"~~~\ncode\n\n```\n\nPlain words here.\n"_s, {17, 0},
         u"x"_s, {}},
        {"a four-backtick fence is not closed by three", u"````\ncode\n\n```\n\nPlain words here.\n"_s, {18, 0},
         u"x"_s, {}},
        {"an opening fence with an info string closes nothing",
         u"```\ncode\n\n```js\n\nPlain words here.\n"_s, {20, 0}, u"x"_s, {}},
        {"typing above a formula", u"Para.\n\n$$\nx^2\n$$\n"_s, {0, 0}, u"x"_s, {}},
        {"a paragraph pasted above a formula", u"Para.\n\n$$\nx^2\n$$\n"_s, {0, 0}, u"New one.\n\n"_s, {}},
        {"a blank line taken out after a quote makes the next line lazy", u"x\n\n> a\n\nb\n\nc\n"_s, {7, 1}, u""_s, {}},
        {"a blank line put in after a lazy line ends the quote", u"x\n\n> a\nb\n\nc\n"_s, {7, 0}, u"\n"_s, {}},
        {"a lazy line after a quote in a list item leaves it", u"x\n\n- i\n  > a\nb\n\nc\n"_s, {12, 0}, u"\n"_s, {}},
        {"a quote marker put before a note's definition", u"[^2]: \n).\n[^2]: "_s, {0, 0}, u">"_s, {}},
        {"a note defined in a quote, its reference past the restyled blocks", u"> [^2]:  **ideas** \n2. \n## \n[^2] "_s, {14, 0}, u"m"_s, {}},
        {"a lazy line typed after a note", u"Text.[^1]\n\n[^1]: The note.\n\nAfter.\n"_s, {26, 0}, u"\nlazy"_s, {}},
        {"typing in a note's indented paragraph", u"Text.[^1]\n\n[^1]: The note.\n\n    More.\n\nAfter.\n"_s,
         {34, 0}, u"x"_s, {}},
        {"a line indented under a note joins it", u"Text.[^1]\n\n[^1]: The note.\n\nMore.\n\nAfter.\n"_s,
         {28, 0}, u"    "_s, {}},
        {"typing in the line after a resolved reference",
         u"1. And [ref-1] and [ref-4] slowly.\n2. Grows *table* draft[^1] `slowly`.\n\n"
         u"Ideas `quiet` *slowly* [page](https://example.org/page) notes table.\n\n"
         u"Slowly grows quiet **lines** reader [ref-4].\n\n[ref-4]: https://example.com/d"_s,
         {63, 0}, u"i"_s, {}},
    });
}

// Keys in a paragraph of one long line (no line break anywhere) restyle the stretch around them,
// not the line: after each, the store equals the whole styling of the new text. The line holds
// the inline marks whose reach crosses a stretch: formulas, code, note references and links.
// (The keys are letters and spaces. A marker typed or taken away pairs the markers after it
// otherwise up to the paragraph's end, "`" or "==" anywhere: that stretch shows it only until the
// paragraph is styled whole again.) The same paragraph stands in list items and quotes, as one
// long line or as many, with a lazy line after it; the keys land anywhere, markers too.
TEST(TolmIncrementalStyling, KeysInALongLineMatchAWholeRestyle)
{
    struct Shape {
        const char *name;
        QString opening;   // before the paragraph
        QString lineBreak; // between its lines, every few hundred characters
    };
    const Shape shapes[] = {
        {"a paragraph", QString(), QString()},
        {"an ordered item", u"1. "_s, QString()},
        {"a bullet item", u"- "_s, QString()},
        {"a nested item", u"- one\n  - "_s, QString()},
        {"a quote", u"> "_s, QString()},
        {"a quote in an item", u"- > "_s, QString()},
        {"a quote of many lines", u"> "_s, u"\n> "_s},
        {"an item of many lines", u"10. "_s, u"\n    "_s},
    };
    const QStringList typed = {u"k"_s, u" "_s, u"x"_s};
    for (const Shape &shape : shapes) {
        QString line;
        for (int i = 0; line.size() < 3 * EditorStylingScope::longParagraph / 2; ++i)
            line += u"word *em* $x^2$ and `code` a[^n] [link](u) ==hi== \\(y\\) **strong** "_s
                    + (i % 6 == 5 ? shape.lineBreak : QString());
        const QString text = u"# Title\n\n"_s + shape.opening + line + u"\nlazy words\n\n[^n]: The note.\n"_s;
        TolmEditorFixture edited(text);
        TolmEditorFixture whole(text);
        Dice dice(5);
        for (int step = 0; step < 12; ++step) {
            const qsizetype lineStart = 9 + shape.opening.size();
            const qsizetype lineEnd = edited.text().indexOf(u"\nlazy"_s, lineStart);
            const qsizetype at = lineStart + 1 + dice.below(int(lineEnd - lineStart - 2));
            QString done;
            edited.view().setSelectedRange({at, 0});
            if (const QChar c = edited.text()[at]; dice.chance(30) && (c.isLetter() || c == u' ')) {
                edited.view().replace({at, 1}, QString());
                done = u"removed one at %1"_s.arg(at);
            } else {
                const QString key = typed[dice.below(int(typed.size()))];
                edited.view().insertText(key);
                done = u"typed %1 at %2"_s.arg(key).arg(at);
            }
            QCoreApplication::processEvents();
            styleWhole(whole, edited);
            if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store())) {
                ADD_FAILURE() << shape.name << ", step " << step << ", " << qPrintable(done) << ": at " << d->offset
                              << ", key " << qPrintable(d->key) << "\n  incremental: " << qPrintable(d->edited)
                              << "\n  whole:       " << qPrintable(d->whole)
                              << "\n  text: " << qPrintable(around(edited.text(), d->offset));
                break;
            }
        }
    }
}

// Keys in a long paragraph of one inline shape over and over, with no white space or with white
// space inside its elements: the stretch restyled around them is cut where the last whole parse
// has no inline element across, so its markers pair as the whole parse pairs them up to its ends.
// (Shapes with no such place at all, "**a**" or "`a`" over and over, are left out: one key there
// is styled whole or shows its stretch until the next whole styling.)
TEST(TolmIncrementalStyling, KeysInALongParagraphOfOneShapeMatchAWholeRestyle)
{
    const std::vector<std::pair<const char *, QString>> shapes{
        {"highlights", u"==a"_s},
        {"links", u"[a](u)"_s},
        {"highlights and emphasis", u"==a==*b*"_s},
        {"nested emphasis with a space", u"*a**b*** "_s},
        {"strong with a space inside", u"**a b**;"_s},
        {"code with spaces inside", u"`a b c`;"_s},
        {"links with spaces inside", u"[a b](u)"_s},
    };
    for (const auto &[name, shape] : shapes) {
        QString line;
        while (line.size() < 3 * EditorStylingScope::longParagraph / 2)
            line += shape;
        const QString text = u"# Title\n\n"_s + line + u"\n\nAfter.\n"_s;
        // Keys at the start, in the middle and near the end, none within a run of one marker: a
        // key that cuts an opening run in two pairs the runs after it otherwise up to the
        // paragraph's end, as a typed marker does.
        const qsizetype shapes = line.size() / shape.size();
        for (const qsizetype at : {qsizetype(9 + 4), 9 + shapes / 2 * shape.size(), 9 + (shapes - 1) * shape.size()}) {
            TolmEditorFixture edited(text);
            TolmEditorFixture whole(text);
            edited.view().setSelectedRange({at, 0});
            for (const QString &key : {u"X"_s, u"Y"_s, u"Z"_s}) {
                edited.view().insertText(key);
                QCoreApplication::processEvents();
                styleWhole(whole, edited);
                if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store())) {
                    ADD_FAILURE() << name << ", typed " << qPrintable(key) << " at " << at << ": at " << d->offset
                                  << ", key " << qPrintable(d->key) << "\n  incremental: " << qPrintable(d->edited)
                                  << "\n  whole:       " << qPrintable(d->whole)
                                  << "\n  text: " << qPrintable(around(edited.text(), d->offset));
                    break;
                }
            }
        }
    }
}

// A long line of rule characters alone is a rule however long, which no stretch of it shows: the
// key that takes away its one other character makes it a rule again. A key at the end of a long
// paragraph that ends the text is styled as the whole text is.
TEST(TolmIncrementalStyling, KeysThatMakeALongLineARuleOrEndTheTextMatchAWholeRestyle)
{
    const QString stars(int(3 * EditorStylingScope::longParagraph / 2), u'*');
    const QString dashes = u"- "_s.repeated(int(3 * EditorStylingScope::longParagraph / 4));
    const qsizetype middle = 9 + stars.size() / 2;
    QString prose;
    while (prose.size() < 3 * EditorStylingScope::longParagraph / 2)
        prose += u"word *em* $x$ and `code` [link](u) "_s;
    expectEditsMatchAWholeRestyle({
        {"the one letter in a line of stars taken away",
         u"# Title\n\n"_s + stars.left(stars.size() / 2) + u'k' + stars.mid(stars.size() / 2) + u"\n\nAfter.\n"_s,
         {middle, 1}, QString(), std::nullopt},
        {"the one letter in a line of spaced dashes taken away",
         u"# Title\n\n"_s + dashes.left(dashes.size() / 2) + u'k' + dashes.mid(dashes.size() / 2) + u"\n"_s,
         {9 + dashes.size() / 2, 1}, QString(), std::nullopt},
        {"a letter at the end of a long paragraph that ends the text", u"# Title\n\n"_s + prose,
         {9 + prose.size(), 0}, u"*"_s, std::nullopt},
    });
}

// An edit is styled for where its caret lands: a setext underline that ends up under the caret
// waits to be a heading, as a whole restyle with the caret there has it.
TEST(TolmIncrementalStyling, LinePutInAboveDashesMatchesAWholeRestyle)
{
    expectEditsMatchAWholeRestyle({
        {"a line put in above a dashes line, caret elsewhere", u"Words here.\n\n---\n\nMore words.\n"_s, {13, 0},
         u"Heading\n"_s, qsizetype(25)},
    });
}

// Until every slice is styled, each diagram drawn off the main thread has come and restyled its
// blocks, and the layout has caught up, however long this machine takes; fails with what it saw.
static ::testing::AssertionResult styledThrough(TolmEditorFixture &f)
{
    const auto styled = [&] {
        return !f.coordinator().stylesInSlices() && !f.coordinator().awaitsPictures() && f.layout().isFullyLaidOut();
    };
    if (TestSupport::waitUntil(styled, 120000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not styled through: in slices " << f.coordinator().stylesInSlices()
                                         << ", pictures awaited " << f.coordinator().awaitsPictures()
                                         << ", laid out " << f.layout().isFullyLaidOut();
}

// Fails where `edited`, styled through, differs from a whole restyle of its text in its look.
static void expectSameAsWhole(TolmEditorFixture &edited, const char *when)
{
    TolmEditorFixture whole(edited.text(), edited.inputs.mode);
    whole.inputs = edited.inputs;
    whole.update();
    ASSERT_TRUE(styledThrough(whole)) << when;
    whole.view().setSelectedRange(edited.view().selectedRange());
    whole.coordinator().forgetStyling();
    whole.coordinator().highlight();
    if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store()))
        ADD_FAILURE() << when << ": at " << d->offset << ", key " << qPrintable(d->key) << ": "
                      << qPrintable(d->edited) << " / " << qPrintable(d->whole);
}

static QString longShapedText(int seed)
{
    Dice dice(seed);
    Shape shape;
    shape.definitions = true;
    shape.fences = true;
    shape.html = true;
    QString text;
    while (text.size() < 300 * 1024)
        text += document(dice, shape) + u"\n\n"_s;
    return text;
}

// A long text opens with its first page styled and the rest styled in slices after a parse off
// the main thread; once done, and also when typed into while it was still under way, it holds
// what a whole restyle gives.
TEST(TolmIncrementalStyling, ALongTextStyledInSlicesMatchesAWholeRestyle)
{
    const QString text = longShapedText(77);
    TolmEditorFixture opened(text);
    ASSERT_TRUE(styledThrough(opened));
    expectSameAsWhole(opened, "opened");
    // Typing once it is styled through takes the local road.
    opened.view().setSelectedRange({text.size() / 2, 0});
    opened.view().insertText(u"x"_s);
    expectSameAsWhole(opened, "typed after");

    // A change as long as a document (a Replace All) is styled around the caret, then in slices.
    QString replaced = opened.text();
    replaced.replace(u"notes"_s, u"pages"_s);
    opened.view().replace({0, opened.text().size()}, replaced, TextRange{10, 0});
    ASSERT_TRUE(styledThrough(opened));
    expectSameAsWhole(opened, "replaced whole");

    TolmEditorFixture busy(text);
    busy.view().setSelectedRange({40, 0});
    busy.view().insertText(u"y"_s);
    ASSERT_TRUE(styledThrough(busy));
    expectSameAsWhole(busy, "typed while styling");
}

// A new look for a long text (a text size, Write after Source) restyles the blocks in sight at
// once and the rest in slices; once through, and when typed into meanwhile or edited in Source
// before, it holds what a whole restyle in that look gives.
TEST(TolmIncrementalStyling, ALongTextInANewLookStyledInSlicesMatchesAWholeRestyle)
{
    const QString text = longShapedText(78);
    TolmEditorFixture f(text);
    ASSERT_TRUE(styledThrough(f));
    const qsizetype middle = text.indexOf(u"\n\n"_s, text.size() / 2) + 2;
    f.caret(middle);
    f.view().ensureCursorVisible();
    QCoreApplication::processEvents();

    f.inputs.fontSize = 17;
    f.update();
    EXPECT_TRUE(f.coordinator().stylesInSlices()) << "styled whole at once";
    ASSERT_TRUE(styledThrough(f));
    expectSameAsWhole(f, "a new text size");

    f.inputs.mode = EditorViewMode::source;
    f.update();
    f.type(u"# "_s);
    ASSERT_TRUE(styledThrough(f));
    f.inputs.mode = EditorViewMode::write;
    f.update();
    EXPECT_TRUE(f.coordinator().stylesInSlices()) << "styled whole at once";
    f.type(u"z"_s);
    ASSERT_TRUE(styledThrough(f));
    expectSameAsWhole(f, "Write after Source, typed into");
}

// A paste as long as a document, restyled in slices, lays out again what it changed: here it
// opens a fence that turns every heading after it into code, and each line after it stands as
// in a fresh editor of that text.
TEST(TolmIncrementalStyling, ALongPasteRestyledInSlicesLaysOutWhatItChanged)
{
    QString text;
    while (text.size() < 300 * 1024)
        text += u"# Heading\n\nSome *prose* with `code` and a long enough line to wrap in the column of the "
                u"editor at least once, if not twice, when laid out.\n\n"_s;
    QString pasted = u"```\n"_s;
    while (pasted.size() < EditorStylingPass::largeEdit + 1024)
        pasted += u"let value = compute(item);\n"_s;
    TolmEditorFixture edited(text);
    ASSERT_TRUE(styledThrough(edited));
    const qsizetype at = text.indexOf(u"# Heading"_s, text.size() / 3);
    edited.view().replace({at, 0}, pasted, TextRange{at, 0});
    ASSERT_TRUE(styledThrough(edited));
    TolmEditorFixture fresh(edited.text());
    ASSERT_TRUE(styledThrough(fresh));
    QTextBlock a = edited.view().document()->begin();
    QTextBlock b = fresh.view().document()->begin();
    for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        ASSERT_EQ(edited.layout().blockBoundingRect(a).height(), fresh.layout().blockBoundingRect(b).height())
            << "block " << a.blockNumber() << ": " << qPrintable(a.text().left(40));
    }
    EXPECT_EQ(a.isValid(), b.isValid());
}

// A long text whose one long line holds formulas (a display one among them), table-like text
// and an embed's brackets, between diagram fences and a table, is styled part by part in slices
// and holds what a whole restyle gives.
TEST(TolmIncrementalStyling, ALongLineStyledInSlicesMatchesAWholeRestyle)
{
    QString line;
    for (int i = 0; line.size() < EditorLayoutManager::longTextLength + 4096; ++i)
        line += u"word $x_%1$ a | b | c \\(y^%1\\) ![[note]] `code` and%2 "_s.arg(i % 13).arg(
            i == 3000 ? u" $$z$$"_s : QString());
    const QString text = u"# Title\n\n```mermaid\ngraph TD\nA-->B\n```\n\n"_s + line
                         + u"\n\n| a | b |\n|---|---|\n| $1$ | 2 |\n\n```mermaid\ngraph LR\nC-->D\n```\n"_s;
    TolmEditorFixture opened(text);
    ASSERT_TRUE(opened.coordinator().stylesInSlices());
    ASSERT_TRUE(styledThrough(opened));
    TolmEditorFixture whole(text);
    ASSERT_TRUE(styledThrough(whole));
    whole.view().setSelectedRange(opened.view().selectedRange());
    whole.coordinator().forgetStyling();
    whole.coordinator().highlight();
    const qsizetype display = text.indexOf(u"$$z$$"_s);
    // The display formula among the line's words stands in its line, as on every road.
    ASSERT_EQ(whole.store().paragraphStyle(display)->alignment, ParagraphStyle::Alignment::natural);
    if (const std::optional<Difference> d = firstDifference(opened.store(), whole.store()))
        ADD_FAILURE() << "at " << d->offset << ", key " << qPrintable(d->key) << "\n  sliced: " << qPrintable(d->edited)
                      << "\n  whole:  " << qPrintable(d->whole) << "\n  text: " << qPrintable(around(text, d->offset));
}

// Keys typed in a long paragraph of a long text while it is styled in slices, once its whole
// parse has come: each restyles a stretch cut where that parse allows, so it shows right away what
// the next whole parse will show (a highlight's marker at the stretch's end showed as text).
TEST(TolmIncrementalStyling, KeysInALongParagraphWhileStyledInSlicesMatchAWholeRestyle)
{
    const int shapes = int(EditorLayoutManager::longTextLength / 3 + 1024);
    const QString text = u"# Title\n\n"_s + u"==a"_s.repeated(shapes) + u"\n\nAfter.\n"_s;
    // On the first page, styled whole before the slices; past it the slices may not have come
    // yet, so only the page is compared.
    const qsizetype at = 9 + 3 * 2000;
    const TextRange page{0, 3 * at};
    const QStringList keys{u"X"_s, u"Y"_s, u"Z"_s};
    // The whole restyles to compare with, settled before the keys so that nothing lets the
    // edited text's next parse land meanwhile.
    std::vector<std::unique_ptr<TolmEditorFixture>> wholes;
    QString typed;
    for (const QString &key : keys) {
        typed += key;
        auto whole = std::make_unique<TolmEditorFixture>(QString(text).insert(at, typed));
        ASSERT_TRUE(styledThrough(*whole));
        whole->view().setSelectedRange({at + typed.size(), 0});
        whole->coordinator().forgetStyling();
        whole->coordinator().highlight();
        wholes.push_back(std::move(whole));
    }
    TolmEditorFixture edited(text);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return edited.coordinator().slicesFollowAWholeParse() || !edited.coordinator().stylesInSlices();
    }, 120000)) << "the whole parse did not come";
    edited.view().setSelectedRange({at, 0});
    for (std::size_t k = 0; k < std::size_t(keys.size()); ++k) {
        edited.view().insertText(keys[int(k)]);
        if (const std::optional<Difference> d = firstDifference(edited.store(), wholes[k]->store(), page)) {
            ADD_FAILURE() << "typed " << qPrintable(keys[int(k)]) << ": at " << d->offset << ", key "
                          << qPrintable(d->key) << "\n  incremental: " << qPrintable(d->edited)
                          << "\n  whole:       " << qPrintable(d->whole)
                          << "\n  text: " << qPrintable(around(edited.text(), d->offset));
            break;
        }
    }
}

// A long text in a window not drawn yet waits for its first page before the whole parse and the
// layout of the rest take a core; once drawn, it is styled and laid out through.
TEST(TolmIncrementalStyling, ALongTextIsParsedAndLaidOutWholeAfterItsFirstPage)
{
    QString text;
    while (text.size() < 300 * 1024)
        text += u"# Heading\n\nSome *prose* with `code` and [a link](https://example.org).\n\n"_s;
    TolmDocumentObject document(TolmDocument{text}, QString(), QString(), nullptr);
    TolmEditorInputs inputs;
    inputs.mode = EditorViewMode::write;
    TolmEditor editor(&document, inputs);
    EditorLayoutManager &layout = *editor.textView()->layoutManager();
    editor.resize(1000, 700);
    editor.setUpdatesEnabled(false);
    editor.show();
    // Long enough for the parse to have started and the text to be styled and laid out through,
    // had they not waited.
    QTest::qWait(100);
    for (int round = 0; round < 200; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(editor.coordinator()->stylesInSlices());
    EXPECT_FALSE(layout.isFullyLaidOut());

    editor.setUpdatesEnabled(true);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !editor.coordinator()->stylesInSlices() && layout.isFullyLaidOut(); }, 120000))
        << "in slices " << editor.coordinator()->stylesInSlices() << ", laid out " << layout.isFullyLaidOut();
}

// The slices of a long text hide the markers of headings far below the first page after find has
// counted them: find checks those matches again and counts only those it can show.
TEST(TolmIncrementalStyling, FindFollowsTheMarkersHiddenBySlices)
{
    QString document;
    while (document.size() < 300 * 1024)
        document += u"# Heading\n\nSome prose.\n\n"_s;
    document += u"Prose that quotes # Heading shows its match.\n"_s;
    TolmEditorFixture f(document);
    FindReplaceSession find;
    find.setTextView(&f.view());
    find.setQuery(u"# Heading"_s);
    find.show();
    ASSERT_TRUE(styledThrough(f));
    const QList<TextRange> all = FindEngine::matches(find.query(), f.text(), find.options()).value();
    QList<TextRange> shown;
    for (const TextRange &match : all)
        if (!FindReplaceSession::touchesHiddenText(match, &f.store()))
            shown.append(match);
    ASSERT_EQ(shown.size(), 1); // the quoted one
    EXPECT_EQ(find.matches(), shown);
}

// With a section folded, a key reads the headings the styling pass keeps, not a parse of the
// whole text: it parses about the blocks it touches, while the fold follows the text it moved.
// A heading typed above the fold makes a section of its own, which the kept headings hold too.
TEST(TolmIncrementalStyling, KeysWithAFoldedSectionParseWhatTheyTouch)
{
    QString text = u"# Notes\n\n"_s;
    for (int i = 0; text.size() < 96 * 1024; ++i)
        text += u"## Section %1\n\nSome prose of section %1 with *emphasis* and a few more words.\n\n"_s.arg(i);
    TolmEditorFixture f(text);
    QCoreApplication::processEvents();
    const qsizetype last = text.lastIndexOf(u"## Section"_s);
    ASSERT_TRUE(f.view().folding().toggleSection(last));
    ASSERT_EQ(f.view().folding().painted().size(), 1);
    TextRange body = f.view().folding().painted().first();
    EXPECT_EQ(body.end(), text.size());

    const quint64 before = VarneMarkdown::unitsParsed();
    const qsizetype at = text.indexOf(u"Some prose"_s);
    f.caret(at);
    f.type(u"abc"_s);
    f.view().viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_LT(VarneMarkdown::unitsParsed() - before, quint64(text.size() / 8));
    body.location += 3;
    EXPECT_EQ(f.view().folding().painted(), QList<TextRange>{body});

    f.caret(at - 1);
    f.view().insertText(u"\n### New\n"_s);
    f.view().viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view().folding().painted().size(), 1);
    EXPECT_LT(VarneMarkdown::unitsParsed() - before, quint64(text.size() / 8));
    if (const std::optional<QString> mismatch = outlineMismatch(f))
        ADD_FAILURE() << qPrintable(*mismatch);
}

// A format command over a selection of many paragraphs puts its marks in where they go (or
// takes them out) as one undo step: the text between is neither replaced nor parsed again, undo
// and redo give back the exact text and selection, and each stage holds a whole restyle.
TEST(TolmIncrementalStyling, FormatsOverManyParagraphsEditWhereTheMarksGo)
{
    QString text = u"# Notes\n\n"_s;
    for (int i = 0; text.size() < 128 * 1024; ++i)
        text += u"Paragraph %1 with *emphasis*, `code` and [a link](https://example.org/%1).\n\n"_s.arg(i);
    const qsizetype from = text.indexOf(u"Paragraph 3 "_s) + 2;
    const qsizetype to = text.indexOf(u"Paragraph 400 "_s) + 5;
    const TextRange selected{from, to - from};
    const QString kept = text.sliced(from, to - from);
    struct Case {
        const char *name;
        TolmTextAction action;
        TolmTextActionArgument argument;
        QString opening;
        QString closing;
        TextRange selectionAfter;
    };
    const Case cases[] = {
        {"bold", TolmTextAction::applyInlineMark, InlineMark::bold, u"**"_s, u"**"_s, {from + 2, kept.size()}},
        {"italic", TolmTextAction::applyInlineMark, InlineMark::italic, u"*"_s, u"*"_s, {from + 1, kept.size()}},
        {"strike", TolmTextAction::applyInlineMark, InlineMark::strikethrough, u"~~"_s, u"~~"_s,
         {from + 2, kept.size()}},
        {"code", TolmTextAction::applyInlineMark, InlineMark::code, u"`"_s, u"`"_s, {from + 1, kept.size()}},
        {"highlight", TolmTextAction::applyInlineMark, InlineMark::highlight, u"=="_s, u"=="_s,
         {from + 2, kept.size()}},
        {"link", TolmTextAction::insertLink, {}, u"["_s, u"]()"_s, {to + 3, 0}},
    };
    TolmEditorFixture edited(text);
    TolmEditorFixture whole(text);
    // Each change the view reported: the characters it removed and those it put in.
    std::vector<std::pair<qsizetype, qsizetype>> changes;
    QObject::connect(&edited.view(), &EditorTextEdit::textDidChange, &edited.view(),
                     [&](TextRange range, qsizetype delta) { changes.emplace_back(range.length - delta, range.length); });
    // Runs one stage, then checks its text, selection, the size of what it changed and parsed,
    // and the styling.
    const auto stage = [&](const char *name, const Case &c, const std::function<void()> &run, const QString &want,
                           TextRange selection) {
        SCOPED_TRACE(std::string(c.name) + ", " + name);
        changes.clear();
        const quint64 parsed = VarneMarkdown::unitsParsed();
        run();
        QCoreApplication::processEvents();
        EXPECT_EQ(edited.text(), want);
        EXPECT_EQ(edited.selection(), selection);
        EXPECT_FALSE(changes.empty());
        for (const auto &[removed, added] : changes)
            EXPECT_LE(std::max(removed, added), 3) << "a change of " << removed << " by " << added;
        EXPECT_LT(VarneMarkdown::unitsParsed() - parsed, quint64(text.size() / 4));
        styleWhole(whole, edited);
        if (const std::optional<Difference> d = firstDifference(edited.store(), whole.store()))
            ADD_FAILURE() << "at " << d->offset << ", key " << qPrintable(d->key) << "\n  incremental: "
                          << qPrintable(d->edited) << "\n  whole:       " << qPrintable(d->whole);
    };
    for (const Case &c : cases) {
        const QString formatted = text.left(from) + c.opening + kept + c.closing + text.sliced(to);
        edited.select(from, kept.size());
        stage("applied", c, [&] { edited.view().perform(c.action, c.argument); }, formatted, c.selectionAfter);
        stage("undone", c, [&] { edited.view().performUndo(); }, text, selected);
        stage("redone", c, [&] { edited.view().performRedo(); }, formatted, c.selectionAfter);
        if (c.action == TolmTextAction::applyInlineMark) {
            // Asked again over the marked stretch, the command takes its marks out.
            edited.select(from + c.opening.size(), kept.size());
            stage("removed", c, [&] { edited.view().perform(c.action, c.argument); }, text, selected);
        } else {
            edited.view().performUndo();
        }
        ASSERT_EQ(edited.text(), text);
    }
}
