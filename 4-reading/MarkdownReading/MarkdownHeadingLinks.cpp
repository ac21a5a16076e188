/*
 * Resolves a link's fragment to a block and publishes the result. open() passes links to other
 * places to the fallback; for a link within the page it asks destination() for a block, stores the
 * id with a fresh token in m_request and then emits requestChanged(), so a listener can read
 * request() at once. Without a match the earlier request stays and nothing is emitted.
 */
#include "MarkdownReading/MarkdownHeadingLinks.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QHash>
#include <QSet>

#include <unicode/uchar.h>

using namespace MarkdownRenderer;

namespace {

bool isInPage(const QUrl &url)
{
    // Holds for an address that is a fragment alone: #setup qualifies, notes.md#setup does not,
    // since its text starts with the path.
    return url.toString(QUrl::FullyEncoded).startsWith(u'#');
}

} // namespace

MarkdownHeadingLinks::MarkdownHeadingLinks(QObject *parent) : QObject(parent) {}

void MarkdownHeadingLinks::open(const QUrl &url, const std::function<QList<PlacedBlock>()> &blocks,
                                const std::function<void(const QUrl &)> &fallback)
{
    if (!isInPage(url)) {
        if (fallback)
            fallback(url);
        return;
    }
    const std::optional<int> id = destination(url, blocks ? blocks() : QList<PlacedBlock>());
    if (!id)
        return;
    m_request = Request{*id, QUuid::createUuid()};
    emit requestChanged();
}

std::optional<int> MarkdownHeadingLinks::destination(const QUrl &url, const QList<PlacedBlock> &blocks)
{
    if (!isInPage(url) || !url.isValid())
        return std::nullopt;
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (fragment.isEmpty())
        return std::nullopt;

    // Two passes, so that a non-legacy anchor wins even over a legacy one of the same name earlier
    // in the page.
    for (const bool legacy : {false, true}) {
        for (const PlacedBlock &placed : blocks) {
            for (const AnchorTarget &anchor : placed.anchors) {
                if (anchor.legacy == legacy && anchor.name == fragment)
                    return placed.id;
            }
        }
    }

    const QString key = TextCompare::lowercased(fragment);
    QSet<QString> taken;
    QHash<QString, int> counts;
    for (const PlacedBlock &placed : blocks) {
        const auto *heading = placed.block.as<Block::Heading>();
        if (!heading)
            continue;
        const QString base = slug(heading->text.text());
        // The first heading of a slug takes it bare, later ones add a number, and a number already
        // taken is passed over. Setup, Setup and Setup 1 become setup, setup-1 and setup-1-1,
        // because setup-1 is gone when the third arrives.
        int number = counts.value(base, 0);
        QString candidate = counts.contains(base) ? base + u'-' + QString::number(number) : base;
        while (taken.contains(candidate)) {
            ++number;
            candidate = base + u'-' + QString::number(number);
        }
        taken.insert(candidate);
        counts.insert(base, number + 1);
        if (candidate == key)
            return placed.id;
    }
    return std::nullopt;
}

QString MarkdownHeadingLinks::slug(const QString &text)
{
    const QString lower = TextCompare::lowercased(TextTrim::trimmedView(text, TrimSet::whitespaceAndNewlines));
    QString result;
    for (qsizetype i = 0; i < lower.size();) {
        const char32_t c = CharacterClass::codePointAt(lower, i);
        const qsizetype width = CharacterClass::utf16Length(c);
        // Whitespace turns into one hyphen a character and is not collapsed, while an ampersand
        // drops out: A & B gives a--b.
        if (CharacterClass::isWhitespaceOrNewline(c))
            result.append(u'-');
        else if ((U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) || c == U'-' || c == U'_')
            result.append(QStringView(lower).sliced(i, width));
        i += width;
    }
    return result;
}
