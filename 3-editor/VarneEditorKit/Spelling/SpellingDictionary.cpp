/*
 * Judges words, guesses corrections and keeps the writer's own words by handing UTF-8 copies of
 * them to an Enchant dictionary opened in the constructor. When the broker or the dictionary
 * cannot be had its handle stays null, and the calls that take a word test for that first and fall
 * back to a harmless answer. Verdicts are cached by word; learn() and unlearn() empty that cache
 * before they emit, so a listener that asks again at once gets the new answer. The shared instance
 * is made on demand and can be dropped and made again.
 */
#include "VarneEditorKit/Spelling/SpellingDictionary.h"

#include <enchant.h>

#include <cstdlib>

struct SpellingDictionary::Handles {
    EnchantBroker *broker = nullptr;
    EnchantDict *dict = nullptr;
};

QString SpellingDictionary::languageFor(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang)
{
    QByteArray locale;
    // An empty value counts as unset, so the search goes on to the next variable.
    for (const QByteArray &value : {lcAll, lcMessages, lang}) {
        if (!value.isEmpty()) {
            locale = value;
            break;
        }
    }
    // Both cuts are tried, as either part may stand alone: "de_DE@euro" has no dot and is cut at
    // the "@". They come before the test below so that "C.UTF-8" is seen as "C".
    for (const char end : {'.', '@'})
        if (const qsizetype at = locale.indexOf(end); at >= 0)
            locale.truncate(at);
    if (locale.isEmpty() || locale == "C" || locale == "POSIX")
        return QStringLiteral("en_US");
    return QString::fromLatin1(locale);
}

QString SpellingDictionary::languageFromEnvironment()
{
    return languageFor(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG"));
}

SpellingDictionary::SpellingDictionary(const QString &language)
    : m_language(language), m_handles(std::make_unique<Handles>())
{
    m_handles->broker = enchant_broker_init();
    if (!m_handles->broker)
        return;
    const QByteArray tag = language.toUtf8();
    if (enchant_broker_dict_exists(m_handles->broker, tag.constData()))
        m_handles->dict = enchant_broker_request_dict(m_handles->broker, tag.constData());
}

SpellingDictionary::~SpellingDictionary()
{
    // The dictionary came from the broker, so it is given back before the broker is freed.
    if (m_handles->dict)
        enchant_broker_free_dict(m_handles->broker, m_handles->dict);
    if (m_handles->broker)
        enchant_broker_free(m_handles->broker);
}

namespace {
std::unique_ptr<SpellingDictionary> &sharedDictionary()
{
    static std::unique_ptr<SpellingDictionary> dictionary;
    return dictionary;
}
} // namespace

SpellingDictionary &SpellingDictionary::shared()
{
    std::unique_ptr<SpellingDictionary> &dictionary = sharedDictionary();
    if (!dictionary)
        dictionary = std::make_unique<SpellingDictionary>(languageFromEnvironment());
    return *dictionary;
}

void SpellingDictionary::resetShared()
{
    // Destroys the object, so a reference kept from an earlier shared() is no longer valid.
    sharedDictionary().reset();
}

bool SpellingDictionary::isAvailable() const
{
    return m_handles->dict != nullptr;
}

bool SpellingDictionary::isCorrect(QStringView word) const
{
    if (!m_handles->dict || word.isEmpty())
        return true;
    constexpr qint64 verdictsLifetimeMs = 5000;
    constexpr qsizetype mostVerdicts = 200000;
    // The cache is emptied as a whole, 5 seconds after it was last started or at 200000 words,
    // which bounds both its age and its size.
    if (!m_verdictsAge.isValid() || m_verdictsAge.elapsed() > verdictsLifetimeMs || m_verdicts.size() >= mostVerdicts) {
        m_verdicts.clear();
        m_verdictsAge.start();
    }
    const QString key = word.toString();
    if (const auto known = m_verdicts.constFind(key); known != m_verdicts.cend())
        return *known;
    const QByteArray utf8 = key.toUtf8();
    // 0: correct; above: misspelled; below: an error, which marks nothing.
    const bool correct = enchant_dict_check(m_handles->dict, utf8.constData(), utf8.size()) <= 0;
    m_verdicts.insert(key, correct);
    return correct;
}

QStringList SpellingDictionary::suggestions(QStringView word, int limit) const
{
    QStringList out;
    if (!m_handles->dict || word.isEmpty() || limit <= 0)
        return out;
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char **list = enchant_dict_suggest(m_handles->dict, utf8.constData(), utf8.size(), &count);
    // The limit counts the guesses kept: empty ones, repeats and the word itself are dropped
    // without using it up.
    for (size_t i = 0; i < count && out.size() < limit; ++i) {
        const QString guess = QString::fromUtf8(list[i]);
        if (!guess.isEmpty() && guess != word && !out.contains(guess))
            out.append(guess);
    }
    if (list)
        enchant_dict_free_string_list(m_handles->dict, list);
    return out;
}

void SpellingDictionary::learn(QStringView word)
{
    if (!m_handles->dict || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_add(m_handles->dict, utf8.constData(), utf8.size());
    m_verdicts.clear();
    emit wordChanged(word.toString(), true);
}

void SpellingDictionary::unlearn(QStringView word)
{
    if (!m_handles->dict || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_remove(m_handles->dict, utf8.constData(), utf8.size());
    m_verdicts.clear();
    emit wordChanged(word.toString(), false);
}

bool SpellingDictionary::isLearned(QStringView word) const
{
    if (!m_handles->dict || word.isEmpty())
        return false;
    const QByteArray utf8 = word.toUtf8();
    return enchant_dict_is_added(m_handles->dict, utf8.constData(), utf8.size()) != 0;
}
