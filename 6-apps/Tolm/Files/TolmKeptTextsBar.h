#pragma once
#include "Tolm/Files/TolmBarRow.h"

#include <QStringList>

// The bar a window shows when its file opens with texts kept aside since the file was last
// saved (the writer's version at a session's end, during a question, before a reload): it names
// them, with a button to open each of the newest and one to dismiss the bar.
class TolmKeptTextsBar : public TolmBarRow
{
    Q_OBJECT
public:
    static constexpr int shownCopies = 3;

    // `open` opens one kept text.
    explicit TolmKeptTextsBar(std::function<void(const QString &path)> open, QWidget *parent = nullptr);

    // Shows the bar for `copies` (newest first); hidden when there are none.
    void display(const QStringList &copies, TolmTheme theme);
    const QStringList &copies() const { return m_copies; }

    // The copies of `documentPath` kept in `base` after the file was last written, whose text
    // differs from it, newest first.
    static QStringList keptSinceSave(const QString &documentPath, const std::optional<QString> &base);
    // The button title of one copy: "Open “2026-01-02 150405 yours”".
    static QString openTitle(const QString &copyPath);

private:
    std::function<void(const QString &)> m_open;
    QStringList m_copies;
};
