/*
 * Runs the rules over text whose excluded units are already blanked. The constructor turns options
 * and word lists into lookup tables, and run() uses them without changing the engine. run() splits
 * the text into prose units, analyse() cuts a unit into sentences and takes counts and length
 * marks, and wordMarks() applies the word rules to one sentence. Those rules run in a fixed order,
 * and a stretch claimed by an earlier rule is closed to later ones. One budget for the expressions
 * passes through the whole run.
 */
#include "WritingAids/WritingAidsEngine.h"

#include "WritingAids/WritingAidsTagger.h"

#include "Platform/Clock.h"
#include "Platform/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

namespace WritingAids {

namespace {

// The no-break space is left out here, so it is not trimmed from the end of a sentence, while
// between words it counts as a space.
bool isWhite(char16_t u) { return u == 0x09 || u == 0x0A || u == 0x0D || u == 0x20; }
bool isWhiteOrNbsp(char16_t u) { return isWhite(u) || u == 0xA0; }

// The units between two words that are neither white space nor a no-break space, surrogates dropped.
QString gap(QStringView units, qsizetype from, qsizetype to)
{
    QString out;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t u = units[i].unicode();
        if (!isWhiteOrNbsp(u) && !QChar::isSurrogate(u))
            out.append(QChar(u));
    }
    return out;
}

// Characters as the writer sees them.
qsizetype characterCount(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 127)
            return Graphemes::count(text);
    return text.size();
}

bool endsWithLy(const QString &lower) { return lower.endsWith(u"ly"); }

// One sentence iterator per thread, cloned from a shared prototype.
icu::BreakIterator *sentenceIterator()
{
    static icu::BreakIterator *prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::BreakIterator *it = icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status);
        if (U_FAILURE(status)) {
            delete it;
            return static_cast<icu::BreakIterator *>(nullptr);
        }
        return it;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);
    return iterator.get();
}

// Sentence ranges relative to the text; none when the tokenizer reports none.
QList<std::pair<qsizetype, qsizetype>> sentenceRanges(const QString &text)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    icu::BreakIterator *it = sentenceIterator();
    if (!it || text.isEmpty())
        return out;
    // Aliases the string's units without copying them, so the text must outlive the iteration.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()));
    it->setText(alias);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.append({start, end - start});
    // The iterator keeps a pointer to the alias; let it go.
    it->setText(icu::UnicodeString());
    return out;
}

std::mutex &cacheLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

const QSet<QString> &Engine::beForms()
{
    static const QSet<QString> set{u"am"_qs, u"are"_qs, u"were"_qs, u"being"_qs,
                                   u"is"_qs, u"been"_qs, u"was"_qs,  u"be"_qs};
    return set;
}

// Common "-ly" words that the adverb rule leaves alone.
const QSet<QString> &Engine::adverbExceptions()
{
    static const QSet<QString> set{u"only"_qs,    u"early"_qs,  u"daily"_qs,  u"weekly"_qs,
                                   u"monthly"_qs, u"yearly"_qs, u"hourly"_qs, u"nightly"_qs};
    return set;
}

// Gives gaps one element fewer than tokens: gaps[k - 1] lies before tokens[k]. A phrase without
// words gives no entry, so tokens.first() is valid for those that exist.
std::optional<Engine::Entry> Engine::entry(const QString &phrase, WritingAidCategory category,
                                           const QStringList &replacements)
{
    const QList<Tokenizer::Token> words = Tokenizer::tokens(phrase, 0, phrase.size());
    if (words.isEmpty())
        return std::nullopt;
    Entry out;
    out.category = category;
    out.replacements = replacements;
    for (qsizetype k = 0; k < words.size(); ++k) {
        out.tokens.append(words[k].lower);
        if (k > 0)
            out.gaps.append(gap(phrase, words[k - 1].end, words[k].start));
    }
    return out;
}

// The order of the steps sets priorities: the first list to bring a key owns it, and the writer's
// phrases come before the built-in lists.
Engine::Engine(const WritingAidsOptions &options, const WritingAidsWordLists &lists) : m_options(options)
{
    using C = WritingAidCategory;
    // Folds veryLongSentence into longSentence, so later code tests for longSentence alone.
    for (C c : options.categories)
        m_categories.insert(WritingAidCategories::setting(c));
    // Having patterns is enough to switch the category on, even if the options do not name it.
    if (!options.custom.isEmpty())
        m_categories.insert(C::custom);

    QList<Entry> entries;
    QSet<QString> keys;
    const auto add = [&](const QString &text, C category, const QStringList &replacements) {
        std::optional<Entry> e = entry(text, category, replacements);
        if (!e)
            return;
        const QString key = e->key();
        // A phrase found in two lists keeps its first category. A list whose category is off is
        // not read and so claims no key.
        if (keys.contains(key))
            return;
        keys.insert(key);
        entries.append(std::move(*e));
    };
    if (m_categories.contains(C::custom))
        for (const QString &phrase : options.custom.phrases)
            add(phrase, C::custom, {});
    const auto addList = [&](const QList<WritingAidsWordLists::Phrase> &list, C category, bool needsReplacement) {
        if (!m_categories.contains(category))
            return;
        for (const WritingAidsWordLists::Phrase &p : list)
            if (!needsReplacement || !p.replacements.isEmpty())
                add(p.text, category, p.replacements);
    };
    addList(lists.redundancies, C::redundancy, false);
    addList(lists.cliches, C::cliche, false);
    // The reason and the suggestion of a complex word are built from its replacements, so entries
    // without one are left out.
    addList(lists.complexWords, C::complexWord, true);
    addList(lists.fillers, C::filler, false);
    addList(lists.hedges, C::hedge, false);
    for (Entry &e : entries)
        m_byFirstToken[e.tokens.first()].append(std::move(e));
    // Longest first lets the matcher stop at the first fit: "in order to" is tried before "in
    // order". The stable sort keeps the list priority among entries of equal length.
    for (QList<Entry> &group : m_byFirstToken)
        std::stable_sort(group.begin(), group.end(),
                         [](const Entry &a, const Entry &b) { return a.tokens.size() > b.tokens.size(); });

    // A source that does not compile is skipped. The position in m_regexes is also the index under
    // which matches are counted in the budget.
    if (m_categories.contains(C::custom))
        for (const QString &source : options.custom.regexSources)
            if (std::expected<Regex, QString> regex = Regex::compile(source, Regex::CaseInsensitive))
                m_regexes.append(*regex);

    m_participles = lists.irregularParticiples;
    m_passiveExceptions = lists.passiveExceptions;
    // The built-in rules respect both the ignored keys and the writer's exceptions; the custom
    // rules look at the ignored keys alone.
    m_suppressed = options.ignored;
    m_suppressed.unite(options.custom.exceptions);
    m_tagsAdverbs = m_categories.contains(C::adverb) && adverbTaggingAvailable();
}

// Keeps one engine, for the options asked for last. The lock is held while a new one is built, so
// other callers wait, and nothing in the constructor may call shared() again. Replacing the engine
// does not disturb a run in progress, as its caller holds a shared pointer.
std::shared_ptr<const Engine> Engine::shared(const WritingAidsOptions &options)
{
    static std::optional<WritingAidsOptions> cachedOptions;
    static std::shared_ptr<const Engine> cached;
    std::lock_guard guard(cacheLock());
    if (cached && cachedOptions == options)
        return cached;
    cached = std::make_shared<const Engine>(options, WritingAidsWordLists::shared());
    cachedOptions = options;
    return cached;
}

// Expects from at the first unit that is not a blank. A standalone line ends its unit at once,
// while an item starts a unit that following prose lines may continue.
Engine::LineKind Engine::lineKind(QStringView units, qsizetype from, qsizetype to)
{
    if (from >= to)
        return LineKind::prose;
    const char16_t u = units[from].unicode();
    if (u == '#' || u == '|')
        return LineKind::standalone;
    if (u == '>')
        return LineKind::item;
    // The space is required, so a line that opens with "**bold**" stays prose.
    if (u == '*' || u == '+' || u == '-')
        return from + 1 < to && units[from + 1] == u' ' ? LineKind::item : LineKind::prose;
    if (u >= '0' && u <= '9') {
        qsizetype i = from;
        while (i < to && units[i] >= u'0' && units[i] <= u'9')
            ++i;
        if (i < to && (units[i] == u'.' || units[i] == u')'))
            return LineKind::item;
        return LineKind::prose;
    }
    return LineKind::prose;
}

// Returns start and end offsets, not lengths. "# A\nb\nc\n- d\ne" gives {0, 3}, {4, 7} and {8,
// 13}: the heading stands alone, "b" and "c" are one unit, and "e" continues the item.
QList<std::pair<qsizetype, qsizetype>> Engine::proseUnits(QStringView units)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    const qsizetype n = units.size();
    qsizetype unitStart = -1, unitEnd = -1;
    bool afterStandalone = false;
    const auto close = [&] {
        if (unitStart >= 0)
            out.append({unitStart, unitEnd});
        unitStart = -1;
    };
    qsizetype line = 0;
    while (line < n || (line == n && n == 0)) {
        if (n == 0)
            break;
        qsizetype contentEnd = line;
        while (contentEnd < n && units[contentEnd] != u'\n' && units[contentEnd] != u'\r')
            ++contentEnd;
        qsizetype next = contentEnd;
        // CR LF is one line end. Taken as two, it would put an empty line between and close the
        // unit.
        if (next < n)
            next += (units[next] == u'\r' && next + 1 < n && units[next + 1] == u'\n') ? 2 : 1;
        qsizetype first = line;
        while (first < contentEnd && (units[first] == u' ' || units[first] == u'\t'))
            ++first;
        if (first == contentEnd) {
            close();
            afterStandalone = false;
        } else {
            const LineKind kind = lineKind(units, first, contentEnd);
            // Wrapped prose lines join the open unit. A marker, a preceding standalone line or the
            // lack of an open unit starts a new one.
            if (kind != LineKind::prose || afterStandalone || unitStart < 0) {
                close();
                // The unit starts at the line's beginning, indentation included.
                unitStart = line;
            }
            unitEnd = contentEnd;
            afterStandalone = kind == LineKind::standalone;
        }
        if (next >= n)
            break;
        line = next;
    }
    close();
    return out;
}

// True for an empty gap. Line breaks count as space, so two words can be neighbours across a
// wrapped line.
bool Engine::isSpaceOnly(QStringView units, qsizetype from, qsizetype to)
{
    if (from > to)
        return false;
    for (qsizetype i = from; i < to; ++i)
        if (!isWhiteOrNbsp(units[i].unicode()))
            return false;
    return true;
}

QString Engine::reason(const Entry &entry)
{
    using C = WritingAidCategory;
    switch (entry.category) {
    case C::filler: return QStringLiteral("Filler: the sentence may not need it");
    case C::hedge: return QStringLiteral("Hedge: softens what you are saying");
    case C::cliche: return QStringLiteral("Cliché");
    case C::redundancy:
        if (entry.replacements.isEmpty())
            return QStringLiteral("Redundant");
        return QStringLiteral("Redundant: “") + entry.replacements.first() + u"” says it"_qs;
    case C::complexWord:
        // At most two replacements are shown: "use" and "employ" read as “use or employ”.
        return QStringLiteral("Complex: try “") + entry.replacements.mid(0, 2).join(u" or ") + u"”"_qs;
    case C::custom: return QStringLiteral("Your pattern");
    default: return WritingAidCategories::title(entry.category);
    }
}

// Expects masked text; it does no blanking itself.
Analysis Engine::run(const QString &units, const QList<TextRange> &sentenceLengthExcluding) const
{
    Analysis analysis;
    // Shared by all units and sentences of this run, so time and matches spent early are missing
    // later.
    RegexBudget budget;
    for (const auto &[start, end] : proseUnits(units))
        analyse(start, end, units, sentenceLengthExcluding, budget, analysis);
    // Marks arrive by sentence and rule, not by place. The stable sort leaves marks with the same
    // start in the order they were made, a sentence-length mark ahead of a word mark.
    std::stable_sort(analysis.marks.begin(), analysis.marks.end(),
                     [](const WritingAidMark &a, const WritingAidMark &b) {
        return a.range.location < b.range.location;
    });
    return analysis;
}

// Identifies words by their start offset in the whole text, which wordMarks() can test without
// knowing a word's index in the unit.
QSet<qsizetype> Engine::adverbs(const QList<Tokenizer::Token> &words) const
{
    QSet<qsizetype> out;
    const QSet<QString> &lexicon = WritingAidsTagger::adverbs();
    for (const Tokenizer::Token &w : words)
        if (lexicon.contains(w.lower))
            out.insert(w.start);
    return out;
}

void Engine::analyse(qsizetype s, qsizetype e, QStringView units, const QList<TextRange> &lengthExcluded,
                     RegexBudget &budget, Analysis &into) const
{
    const QList<Tokenizer::Token> words = Tokenizer::tokens(units, s, e);
    if (words.isEmpty())
        return;
    QString text = units.sliced(s, e - s).toString();
    // The sentence iterator would end a sentence at a line break. Swapping one unit for one keeps
    // its offsets usable for units.
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r')
            c = u' ';
    QList<std::pair<qsizetype, qsizetype>> sentences = sentenceRanges(text);
    // Without sentence ranges the whole unit is treated as one sentence.
    if (sentences.isEmpty())
        sentences.append({0, text.size()});
    const QSet<qsizetype> adverbStarts = m_tagsAdverbs ? adverbs(words) : QSet<qsizetype>();

    // Index of the first word not yet given to a sentence. Words and sentences both run forward,
    // so one pass shares them out.
    qsizetype next = 0;
    for (const auto &[location, length] : sentences) {
        // Sentence offsets count from the unit: with s = 40, {12, 30} covers 52 to 82.
        const qsizetype start = s + location, end = start + length;
        qsizetype trimmedEnd = end;
        while (trimmedEnd > start && isWhite(units[trimmedEnd - 1].unicode()))
            --trimmedEnd;
        const qsizetype first = next;
        // A word belongs to the sentence in which it starts, even if it reaches beyond the end.
        while (next < words.size() && words[next].start < end)
            ++next;
        // A stretch without words is neither counted nor marked.
        if (next == first)
            continue;
        const QList<Tokenizer::Token> sentenceWords = words.mid(first, next - first);
        const qsizetype from = sentenceWords.first().start;
        // The range runs from the first word to the closing punctuation. The last word's end wins
        // if it lies further on.
        const qsizetype to = std::max<qsizetype>(sentenceWords.last().end, trimmedEnd);
        const TextRange range{from, to - from};
        // Touching an excluded range takes the sentence out of the list, the counts and the length
        // rule. The word rules below still apply to it.
        const bool excluded = std::any_of(lengthExcluded.begin(), lengthExcluded.end(),
                                          [&](TextRange x) { return range.intersection(x).has_value(); });
        if (!excluded) {
            const qsizetype n = sentenceWords.size();
            into.sentences.append({range, n});
            into.counts.words += n;
            into.counts.sentences += 1;
            for (const Tokenizer::Token &w : sentenceWords)
                into.counts.characters += w.letters;
            // 21 to 30 words are long, 31 and more very long. The mark has an empty key and does
            // not enter the covered ranges, so word marks inside the sentence are still made.
            if (m_categories.contains(WritingAidCategory::longSentence) && n >= 21) {
                const bool veryLong = n >= 31;
                into.marks.append({range, veryLong ? WritingAidCategory::veryLongSentence : WritingAidCategory::longSentence,
                                   (veryLong ? u"Very long"_qs : u"Long"_qs) + u" sentence: "_qs + QString::number(n)
                                       + u" words"_qs,
                                   std::nullopt, range, QString()});
            }
        }
        wordMarks(sentenceWords, units, range, adverbStarts, budget, into);
    }
}

// Applies five rules in order of priority. All but the sentence itself is local to the call: words
// of neighbouring sentences are not compared.
void Engine::wordMarks(const QList<Tokenizer::Token> &words, QStringView units, TextRange sentence,
                       const QSet<qsizetype> &adverbStarts, RegexBudget &budget, Analysis &into) const
{
    using C = WritingAidCategory;
    // Covered offsets of this sentence's word marks, as ranges (few per sentence).
    QList<TextRange> covered;
    const auto isCovered = [&](TextRange r) {
        return std::any_of(covered.begin(), covered.end(), [&](TextRange c) { return r.intersection(c).has_value(); });
    };
    // Marking and covering go together, so a later rule cannot mark the same stretch again.
    const auto mark = [&](TextRange r, C category, const QString &reason, std::optional<QString> suggestion,
                          const QString &key) {
        covered.append(r);
        into.marks.append({r, category, reason, std::move(suggestion), sentence, key});
    };

    // 1. The writer's expressions, within the run's time and match allowance.
    if (!m_regexes.isEmpty()) {
        // An expression sees one sentence at a time and cannot match across two. Its line breaks
        // are still in place here.
        const QStringView text = units.sliced(sentence.location, sentence.length);
        for (int index = 0; index < m_regexes.size(); ++index) {
            // Once the time is used up, the remaining expressions are skipped, in this sentence
            // and in the later ones of the run.
            if (budget.remaining <= 0)
                break;
            if (budget.counts.value(index) >= WritingAidsCustomPatterns::maximumMatchesPerParagraph)
                continue;
            const double began = Clock::system().uptime();
            m_regexes[index].enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
                int &count = budget.counts[index];
                // Counts before the checks below, so empty, covered and ignored matches use up the
                // allowance too. The 200th match can still be marked; returning false then ends
                // the search.
                ++count;
                const bool more = count < WritingAidsCustomPatterns::maximumMatchesPerParagraph;
                if (match.range.length == 0)
                    return more;
                const TextRange r{sentence.location + match.range.location, match.range.length};
                if (isCovered(r))
                    return more;
                const QString matched = text.sliced(match.range.location, match.range.length).toString();
                const QList<Tokenizer::Token> matchedWords = Tokenizer::tokens(matched, 0, matched.size());
                // A match of punctuation alone would have an empty key, which could not be ignored
                // by key.
                if (matchedWords.isEmpty())
                    return more;
                const QString key = normalisedKey(matched);
                if (m_options.ignored.contains(key))
                    return more;
                mark(r, C::custom, QStringLiteral("Your pattern"), std::nullopt, key);
                return more;
            }, Regex::Budget{budget.remaining, std::nullopt});
            // The time includes the work done in the callback, not just the matching.
            budget.remaining -= Clock::system().uptime() - began;
        }
    }

    // 2. Phrases: the first fitting entry of the longest first.
    if (!m_byFirstToken.isEmpty()) {
        qsizetype i = 0;
        while (i < words.size()) {
            const auto group = m_byFirstToken.constFind(words[i].lower);
            const Entry *fit = nullptr;
            if (group != m_byFirstToken.constEnd()) {
                for (const Entry &e : *group) {
                    const qsizetype count = e.tokens.size();
                    if (count > words.size() - i)
                        continue;
                    bool fits = true;
                    // Starts at 1 because the lookup already matched the first word. The
                    // punctuation between the words must agree as well.
                    for (qsizetype k = 1; k < count && fits; ++k)
                        fits = words[i + k].lower == e.tokens[k]
                               && gap(units, words[i + k - 1].end, words[i + k].start) == e.gaps[k - 1];
                    if (fits) {
                        fit = &e;
                        break;
                    }
                }
            }
            bool made = false;
            if (fit) {
                const qsizetype last = i + fit->tokens.size() - 1;
                const TextRange r{words[i].start, words[last].end - words[i].start};
                const QString key = fit->key();
                // A phrase listed both as a pattern and as an exception is therefore still marked,
                // unless its key is ignored.
                const bool silenced = fit->category == C::custom ? m_options.ignored.contains(key)
                                                                 : m_suppressed.contains(key);
                // If the fit is covered or silenced, the search moves on by one word; shorter
                // entries with the same first word are not tried.
                if (!isCovered(r) && !silenced) {
                    std::optional<QString> suggestion;
                    if (fit->category == C::complexWord)
                        suggestion = fit->replacements.mid(0, 2).join(u" or ");
                    mark(r, fit->category, reason(*fit), suggestion, key);
                    // Continues behind the phrase, so its inner words do not start another one.
                    i = last + 1;
                    made = true;
                }
            }
            if (!made)
                ++i;
        }
    }

    // 3. Possible passive voice: a form of "be", perhaps one "-ly" word, a participle.
    if (m_categories.contains(C::passive)) {
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            // Punctuation after the form of "be" rules the pair out.
            if (!beForms().contains(words[i].lower) || !isSpaceOnly(units, words[i].end, words[i + 1].start))
                continue;
            qsizetype p = i + 1;
            // Steps over one "-ly" word: in "was quickly eaten" p lands on "eaten". If no further
            // word follows, p stays on the "-ly" word, which must then pass as the participle
            // itself.
            if (endsWithLy(words[i + 1].lower) && i + 2 < words.size()
                && isSpaceOnly(units, words[i + 1].end, words[i + 2].start))
                p = i + 2;
            const QString &lower = words[p].lower;
            // The minimum of four characters keeps out short words such as "red".
            const bool participle = (lower.endsWith(u"ed") && characterCount(lower) >= 4) || m_participles.contains(lower);
            if (!participle || m_passiveExceptions.contains(lower))
                continue;
            const TextRange r{words[i].start, words[p].end - words[i].start};
            if (isCovered(r))
                continue;
            QStringList parts;
            for (qsizetype k = i; k <= p; ++k)
                parts.append(words[k].lower);
            // The key holds the words between too, so ignoring "was eaten" does not silence "is
            // eaten" or "was quickly eaten".
            const QString key = parts.join(u' ');
            if (m_suppressed.contains(key))
                continue;
            mark(r, C::passive, QStringLiteral("Possible passive voice"), std::nullopt, key);
        }
    }

    // 4. A word repeated at once.
    if (m_categories.contains(C::repeatedWord)) {
        for (qsizetype j = 1; j < words.size(); ++j) {
            const Tokenizer::Token &a = words[j - 1], &b = words[j];
            // Tokens without a letter are exempt, so "10 10" passes. Lower forms are compared, so
            // "The the" is found.
            if (!a.hasLetter || a.lower != b.lower || !isSpaceOnly(units, a.end, b.start))
                continue;
            // Marks the second word and leaves the first; "the the the" gives two marks.
            const TextRange r{b.start, b.end - b.start};
            if (isCovered(r) || m_suppressed.contains(b.lower))
                continue;
            mark(r, C::repeatedWord, u"“"_qs + b.lower + u"” twice in a row"_qs, std::nullopt, b.lower);
        }
    }

    // 5. Adverbs the lexicon knows, ending in "-ly".
    if (m_categories.contains(C::adverb) && !adverbStarts.isEmpty()) {
        for (const Tokenizer::Token &w : words) {
            // The lexicon and the ending must both agree. The length test drops "fly", which has
            // three characters.
            if (!adverbStarts.contains(w.start) || !endsWithLy(w.lower) || characterCount(w.lower) < 4
                || adverbExceptions().contains(w.lower))
                continue;
            const TextRange r{w.start, w.end - w.start};
            if (isCovered(r) || m_suppressed.contains(w.lower))
                continue;
            mark(r, C::adverb, QStringLiteral("Adverb"), std::nullopt, w.lower);
        }
    }
}

} // namespace WritingAids
