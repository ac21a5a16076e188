/*
 * Holds the fixed facts about the categories of writing advice, along with sentence length bands,
 * a readability grade and the options for a check. Category facts sit in one table indexed by the
 * enumeration, and lookups, default sets and printing all go through it. Options normalise the
 * strings to ignore when they are built. The shared lists and option sets are created on first use
 * and then handed out by reference.
 */
#include "WritingAids/WritingAidCategory.h"

#include "WritingAids/WritingAids.h"

#include <cmath>
#include <ostream>

namespace WritingAidCategories {

namespace {
// The keyword is the form that fromRaw reads back, while the title is for display and need not be
// unique: both long sentence categories share one.
struct Row {
    const char16_t *keyword;
    const char16_t *title;
    Style style;
    bool onByDefault;
};
// In the order of the enumeration.
constexpr Row rows[] = {
    {u"filler", u"Fillers", Style::strikethrough, true},
    {u"hedge", u"Hedges", Style::strikethrough, false},
    {u"redundancy", u"Redundancies", Style::strikethrough, true},
    {u"cliche", u"Clichés", Style::underline, true},
    {u"complexWord", u"Complex Words", Style::underline, true},
    {u"passive", u"Possible Passive", Style::underline, false},
    {u"adverb", u"Adverbs", Style::underline, false},
    {u"repeatedWord", u"Repeated Words", Style::underline, false},
    {u"longSentence", u"Long Sentences", Style::tint, true},
    {u"veryLongSentence", u"Long Sentences", Style::tint, true},
    {u"custom", u"Custom Patterns", Style::underline, true},
};
// Indexes without a bounds check, so each enumerator needs a row at its own position. A row out of
// place would silently give a category another's keyword, style and default.
const Row &row(WritingAidCategory c) { return rows[int(c)]; }
} // namespace

QString rawValue(WritingAidCategory category) { return QString::fromUtf16(row(category).keyword); }

// Compares whole keywords with case, so "longsentence" or a title such as "Long Sentences" gives
// nothing.
std::optional<WritingAidCategory> fromRaw(const QString &keyword)
{
    for (WritingAidCategory c : allCases())
        if (keyword == rawValue(c))
            return c;
    return std::nullopt;
}

const QList<WritingAidCategory> &allCases()
{
    static const QList<WritingAidCategory> all = [] {
        QList<WritingAidCategory> out;
        // Relies on the values running from 0 without gaps and on `custom` being last. An
        // enumerator added after it would be missing here, and so from fromRaw and the default set
        // as well.
        for (int i = 0; i <= int(WritingAidCategory::custom); ++i)
            out.append(WritingAidCategory(i));
        return out;
    }();
    return all;
}

QString title(WritingAidCategory category) { return QString::fromUtf16(row(category).title); }
Style style(WritingAidCategory category) { return row(category).style; }

bool isSentenceLevel(WritingAidCategory category)
{
    return category == WritingAidCategory::longSentence || category == WritingAidCategory::veryLongSentence;
}

// Very long sentences have no switch of their own and follow the one for long sentences. Use this
// before looking a category up among the settings.
WritingAidCategory setting(WritingAidCategory category)
{
    return category == WritingAidCategory::veryLongSentence ? WritingAidCategory::longSentence : category;
}

bool isOnByDefault(WritingAidCategory category) { return row(category).onByDefault; }

// The order is its own, with long sentences ahead of passive. The very long category is absent
// because it maps to the long one, and `custom` is not listed either.
const QList<WritingAidCategory> &settings()
{
    using C = WritingAidCategory;
    static const QList<C> list{C::filler,      C::hedge,        C::redundancy, C::cliche,  C::complexWord,
                               C::longSentence, C::passive,     C::adverb,     C::repeatedWord};
    return list;
}

} // namespace WritingAidCategories

// Moves a mark found in part of a text to its place in the whole, or back with a negative value.
// Both ranges have to move together, or the mark would no longer lie in its sentence. Lengths stay
// the same.
WritingAidMark WritingAidMark::shifted(qsizetype by) const
{
    WritingAidMark out = *this;
    out.range.location += by;
    out.sentenceRange.location += by;
    return out;
}

namespace SentenceBands {

// The upper bounds are inclusive: 10 words are short, 11 medium, 21 long and 31 very long. Zero
// also counts as short.
SentenceBand band(qsizetype words)
{
    if (words <= 10)
        return SentenceBand::short_;
    if (words <= 20)
        return SentenceBand::medium;
    if (words <= 30)
        return SentenceBand::long_;
    return SentenceBand::veryLong;
}

QString rawValue(SentenceBand band)
{
    switch (band) {
    case SentenceBand::short_: return QStringLiteral("short");
    case SentenceBand::medium: return QStringLiteral("medium");
    case SentenceBand::long_: return QStringLiteral("long");
    case SentenceBand::veryLong: return QStringLiteral("veryLong");
    }
    // Reached only for a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a new band is not handled.
    return {};
}

const QList<SentenceBand> &allCases()
{
    static const QList<SentenceBand> all{SentenceBand::short_, SentenceBand::medium, SentenceBand::long_,
                                         SentenceBand::veryLong};
    return all;
}

} // namespace SentenceBands

WritingAidReadability::WritingAidReadability(const WritingAidCounts &counts)
    : wordCount(counts.words), sentenceCount(counts.sentences)
{
    const double c = double(counts.characters), w = double(counts.words), s = double(counts.sentences);
    // Below either minimum the grade stays unset. Otherwise 500 characters in 100 words and 5
    // sentences give 4.71 * 5 + 0.5 * 20 - 21.43 = 12.12.
    if (counts.words >= minimumWords && counts.sentences >= minimumSentences)
        ariGrade = 4.71 * c / w + 0.5 * w / s - 21.43;
    // Needs its own check for zero, because the average is given for short texts too.
    averageSentenceLength = counts.sentences > 0 ? w / s : 0;
}

std::optional<QString> WritingAidReadability::gradeLabel() const
{
    if (!ariGrade)
        return std::nullopt;
    // Rounds up and then holds at 1, as very simple text can give a negative grade: 12.12 becomes
    // 13, and -2.3 becomes 1. There is no upper limit.
    const double grade = std::max(std::ceil(*ariGrade), 1.0);
    return QStringLiteral("about grade ") + QString::number(qint64(grade));
}

// With a grade this reads like "Readability about grade 13: 100 words, 5 sentences, 20.0 words per
// sentence". Without one the colon follows the first word directly. QString::number ignores the
// locale, so large counts have no separators.
QString WritingAidReadability::summary() const
{
    const QString words = wordCount == 1 ? QStringLiteral("1 word") : QString::number(wordCount) + u" words"_qs;
    const QString sentences =
        sentenceCount == 1 ? QStringLiteral("1 sentence") : QString::number(sentenceCount) + u" sentences"_qs;
    const QString body = words + u", "_qs + sentences + u", "_qs + QString::number(averageSentenceLength, 'f', 1)
                         + u" words per sentence"_qs;
    if (const std::optional<QString> label = gradeLabel())
        return QStringLiteral("Readability ") + *label + u": "_qs + body;
    return QStringLiteral("Readability: ") + body;
}

WritingAidsOptions::WritingAidsOptions(QSet<WritingAidCategory> categories, WritingAidsCustomPatterns custom,
                                       const QSet<QString> &ignoredStrings)
    : categories(std::move(categories)), custom(std::move(custom))
{
    // Only the normalised keys are kept, so a lookup has to normalise its string the same way to
    // find a match.
    for (const QString &s : ignoredStrings)
        ignored.insert(WritingAids::normalisedKey(s));
}

// Follows the table, so changing a default there changes this set. Both long sentence categories
// are on and have to stay equal, since one setting controls them.
QSet<WritingAidCategory> WritingAidsOptions::defaultCategories()
{
    QSet<WritingAidCategory> out;
    for (WritingAidCategory c : WritingAidCategories::allCases())
        if (WritingAidCategories::isOnByDefault(c))
            out.insert(c);
    return out;
}

// Built once on the first call and shared by later callers.
const WritingAidsOptions &WritingAidsOptions::defaults()
{
    static const WritingAidsOptions value(defaultCategories(), WritingAidsCustomPatterns::none(), {});
    return value;
}

// Switches on each category, `custom` included, but supplies no custom patterns and ignores no
// strings.
const WritingAidsOptions &WritingAidsOptions::all()
{
    static const WritingAidsOptions value(
        QSet<WritingAidCategory>(WritingAidCategories::allCases().begin(), WritingAidCategories::allCases().end()),
        WritingAidsCustomPatterns::none(), {});
    return value;
}

// Prints the keyword and not the title, which would not tell the two long sentence categories
// apart.
void PrintTo(WritingAidCategory category, std::ostream *os) { *os << WritingAidCategories::rawValue(category).toStdString(); }

void PrintTo(const WritingAidMark &mark, std::ostream *os)
{
    *os << "{" << WritingAidCategories::rawValue(mark.category).toStdString() << " {" << mark.range.location << ", "
        << mark.range.length << "} \"" << mark.reason.toStdString() << "\" key \"" << mark.key.toStdString()
        << "\" sentence {" << mark.sentenceRange.location << ", " << mark.sentenceRange.length << "}";
    // A mark without a suggestion prints no "try" part, so a missing one differs visibly from an
    // empty one.
    if (mark.suggestion)
        *os << " try \"" << mark.suggestion->toStdString() << "\"";
    *os << "}";
}

void PrintTo(const WritingAidSentence &sentence, std::ostream *os)
{
    *os << "{{" << sentence.range.location << ", " << sentence.range.length << "}, " << sentence.words << " words}";
}
