#pragma once

#include "WritingAids/WritingAidsCustomPatterns.h"

#include "Platform/TextRange.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <iosfwd>
#include <optional>

// The rule kinds of the prose checker, in the order of allCases().
enum class WritingAidCategory {
    filler,
    hedge,
    redundancy,
    cliche,
    complexWord,
    passive,
    adverb,
    repeatedWord,
    longSentence,
    veryLongSentence,
    custom,
};

inline size_t qHash(WritingAidCategory c, size_t seed = 0) noexcept { return qHash(int(c), seed); }

namespace WritingAidCategories {
enum class Style { strikethrough, underline, tint };

QString rawValue(WritingAidCategory category);
std::optional<WritingAidCategory> fromRaw(const QString &keyword);
const QList<WritingAidCategory> &allCases();
QString title(WritingAidCategory category);
Style style(WritingAidCategory category);
bool isSentenceLevel(WritingAidCategory category);
// veryLongSentence shares the switch of longSentence.
WritingAidCategory setting(WritingAidCategory category);
bool isOnByDefault(WritingAidCategory category);
// The nine categories with a switch of their own, in the settings' order.
const QList<WritingAidCategory> &settings();
} // namespace WritingAidCategories

// One finding.
struct WritingAidMark {
    TextRange range;
    WritingAidCategory category = WritingAidCategory::filler;
    QString reason;
    std::optional<QString> suggestion;
    TextRange sentenceRange;
    QString key; // normalised words; empty for sentence-length marks

    WritingAidMark shifted(qsizetype by) const;
    bool operator==(const WritingAidMark &) const = default;
};

enum class SentenceBand { short_, medium, long_, veryLong };

namespace SentenceBands {
SentenceBand band(qsizetype words);
QString rawValue(SentenceBand band); // "short", "medium", "long", "veryLong"
const QList<SentenceBand> &allCases();
} // namespace SentenceBands

inline size_t qHash(SentenceBand b, size_t seed = 0) noexcept { return qHash(int(b), seed); }

struct WritingAidSentence {
    TextRange range;
    qsizetype words = 0;

    SentenceBand band() const { return SentenceBands::band(words); }
    WritingAidSentence shifted(qsizetype by) const { return {{range.location + by, range.length}, words}; }
    bool operator==(const WritingAidSentence &) const = default;
};

struct WritingAidReadability;

struct WritingAidCounts {
    qint64 characters = 0;
    qint64 words = 0;
    qint64 sentences = 0;

    WritingAidCounts operator+(const WritingAidCounts &other) const
    {
        return {characters + other.characters, words + other.words, sentences + other.sentences};
    }
    WritingAidReadability readability() const;
    bool operator==(const WritingAidCounts &) const = default;
};

struct WritingAidReadability {
    std::optional<double> ariGrade; // Automated Readability Index; none for short texts
    qsizetype wordCount = 0;
    qsizetype sentenceCount = 0;
    double averageSentenceLength = 0;

    static constexpr qint64 minimumWords = 100;
    static constexpr qint64 minimumSentences = 5;

    WritingAidReadability() = default;
    explicit WritingAidReadability(const WritingAidCounts &counts);

    // "about grade 8"; none without a grade.
    std::optional<QString> gradeLabel() const;
    // "Readability about grade 9: 412 words, 23 sentences, 17.9 words per sentence".
    QString summary() const;
    bool operator==(const WritingAidReadability &) const = default;
};

inline WritingAidReadability WritingAidCounts::readability() const { return WritingAidReadability(*this); }

// What one analysis looks for.
struct WritingAidsOptions {
    QSet<WritingAidCategory> categories;
    WritingAidsCustomPatterns custom;
    QSet<QString> ignored; // normalised keys

    WritingAidsOptions() = default;
    // Every ignored string is stored as its normalised key.
    WritingAidsOptions(QSet<WritingAidCategory> categories, WritingAidsCustomPatterns custom, const QSet<QString> &ignored);

    static QSet<WritingAidCategory> defaultCategories();
    static const WritingAidsOptions &defaults();
    static const WritingAidsOptions &all();

    bool operator==(const WritingAidsOptions &) const = default;
};

void PrintTo(const WritingAidMark &mark, std::ostream *os);
void PrintTo(const WritingAidSentence &sentence, std::ostream *os);
void PrintTo(WritingAidCategory category, std::ostream *os);
