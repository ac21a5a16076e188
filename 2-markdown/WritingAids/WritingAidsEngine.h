#pragma once

#include "WritingAids/Tokenizer.h"
#include "WritingAids/WritingAids.h"
#include "WritingAids/WritingAidsWordLists.h"

#include "Platform/Regex.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace WritingAids {

// The prose checker for one set of options: splits masked text into prose units, sentences and
// words, counts and marks long sentences, and runs the word-level rules. Immutable once built,
// so one engine serves every thread at once.
class Engine
{
public:
    struct Entry {
        QStringList tokens; // lower forms, at least one
        QStringList gaps;   // non-space text between neighbouring words
        WritingAidCategory category = WritingAidCategory::custom;
        QStringList replacements;
        QString key() const { return tokens.join(u' '); }
    };

    enum class LineKind { prose, item, standalone };

    // The time and match allowance of the custom expressions for one run.
    struct RegexBudget {
        double remaining = 0.025;
        QHash<int, int> counts;
    };

    Engine(const WritingAidsOptions &options, const WritingAidsWordLists &lists);

    // The engine for the options: the cached one when the options are equal, else a new one
    // that replaces it in the cache.
    static std::shared_ptr<const Engine> shared(const WritingAidsOptions &options);

    Analysis run(const QString &units, const QList<TextRange> &sentenceLengthExcluding) const;

    const WritingAidsOptions &options() const { return m_options; }
    const QSet<WritingAidCategory> &categories() const { return m_categories; }

    static QList<std::pair<qsizetype, qsizetype>> proseUnits(QStringView units);
    static LineKind lineKind(QStringView units, qsizetype from, qsizetype to);
    static std::optional<Entry> entry(const QString &phrase, WritingAidCategory category, const QStringList &replacements);
    static QString reason(const Entry &entry);
    static bool isSpaceOnly(QStringView units, qsizetype from, qsizetype to);

    static const QSet<QString> &beForms();
    static const QSet<QString> &adverbExceptions();

private:
    void analyse(qsizetype start, qsizetype end, QStringView units, const QList<TextRange> &lengthExcluded,
                 RegexBudget &budget, Analysis &into) const;
    QSet<qsizetype> adverbs(const QList<Tokenizer::Token> &words) const;
    void wordMarks(const QList<Tokenizer::Token> &words, QStringView units, TextRange sentence,
                   const QSet<qsizetype> &adverbStarts, RegexBudget &budget, Analysis &into) const;

    WritingAidsOptions m_options;
    QSet<WritingAidCategory> m_categories;
    QHash<QString, QList<Entry>> m_byFirstToken;
    QList<Regex> m_regexes;
    QSet<QString> m_participles;
    QSet<QString> m_passiveExceptions;
    QSet<QString> m_suppressed;
    bool m_tagsAdverbs = false;
};

} // namespace WritingAids
