#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A Hunspell dictionary of a few words, in a language no system has, in an Enchant configuration
// folder of the test's own (ENCHANT_CONFIG_DIR, which also holds the personal word list), so no
// test reads the machine's dictionaries or the writer's words. Made before the dictionary is
// opened; the environment is put back afterwards.
struct SpellingTestDictionary {
    static inline const QString language = QStringLiteral("xx_TS");

    explicit SpellingTestDictionary(const QStringList &words = defaultWords())
        : m_had(qEnvironmentVariableIsSet("ENCHANT_CONFIG_DIR")), m_previous(qgetenv("ENCHANT_CONFIG_DIR"))
    {
        QDir(folder.path()).mkpath(QStringLiteral("hunspell"));
        write(QStringLiteral("hunspell/xx_TS.aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzq'\nWORDCHARS '\n");
        QByteArray dic = QByteArray::number(words.size()) + '\n';
        for (const QString &word : words)
            dic += word.toUtf8() + '\n';
        write(QStringLiteral("hunspell/xx_TS.dic"), dic);
        qputenv("ENCHANT_CONFIG_DIR", folder.path().toUtf8());
    }
    ~SpellingTestDictionary()
    {
        if (m_had)
            qputenv("ENCHANT_CONFIG_DIR", m_previous);
        else
            qunsetenv("ENCHANT_CONFIG_DIR");
    }

    static QStringList defaultWords()
    {
        return {"a",    "and",  "is",   "this", "text",  "with", "hello", "world", "write", "writer",
                "here", "the",  "link", "word", "words", "don't", "l'homme", "title", "see", "code"};
    }
    // The personal word list Enchant keeps for the language.
    QString personalList() const { return folder.filePath(QStringLiteral("xx_TS.dic")); }

    QTemporaryDir folder;

private:
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    bool m_had;
    QByteArray m_previous;
};
