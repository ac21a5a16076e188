#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// The system's spelling service (Enchant 2, over the installed Hunspell, Nuspell or Aspell
// dictionaries) for one language, with the writer's personal word list that Enchant keeps.
// Without a dictionary for the language every word counts as correct. Main thread only. Every
// view checking with one dictionary hears from it when a word is learned or unlearned.
class SpellingDictionary : public QObject
{
    Q_OBJECT

public:
    // The language of the writer's locale: the first of LC_ALL, LC_MESSAGES and LANG that is
    // set, without its encoding and modifier ("de_DE.UTF-8@euro" → "de_DE"); en_US when none is
    // set or it is the C or POSIX locale.
    static QString languageFor(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang);
    static QString languageFromEnvironment();

    explicit SpellingDictionary(const QString &language);
    ~SpellingDictionary() override;
    SpellingDictionary(const SpellingDictionary &) = delete;
    SpellingDictionary &operator=(const SpellingDictionary &) = delete;

    // The process's dictionary, in the language of the environment, made when first asked.
    static SpellingDictionary &shared();
    // Forgets the process's dictionary, so the next shared() reads the configuration and the
    // personal word list again, as a new process would.
    static void resetShared();

    QString language() const { return m_language; }
    bool isAvailable() const;

    bool isCorrect(QStringView word) const;
    // The dictionary's guesses, best first, at most `limit`.
    QStringList suggestions(QStringView word, int limit) const;
    // The personal word list: learned words are correct in every window and every later session.
    void learn(QStringView word);
    void unlearn(QStringView word);
    bool isLearned(QStringView word) const;

signals:
    // After learn() (learned) or unlearn() (not) of `word`.
    void wordChanged(const QString &word, bool learned);

private:
    struct Handles;
    QString m_language;
    std::unique_ptr<Handles> m_handles;
    // Enchant reads the personal list's file state on every check; prose repeats its words, so
    // verdicts are kept a few seconds (a word learned by another program shows within that).
    mutable QHash<QString, bool> m_verdicts;
    mutable QElapsedTimer m_verdictsAge;
};
