#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Back and forward steps between notes, as in a web browser.
struct NavigationHistory {
    static constexpr qsizetype limit = 100; // entries recording leaves in `back`

    QStringList back;    // oldest first; the most recent last
    QStringList forward; // oldest first; the next one last

    bool canGoBack() const { return !back.isEmpty(); }
    bool canGoForward() const { return !forward.isEmpty(); }

    void record(const std::optional<QString> &leaving, const std::optional<QString> &arrivingAt);
    std::optional<QString> stepBack(const std::optional<QString> &current);
    std::optional<QString> stepForward(const std::optional<QString> &current);
    // Removes a deleted note, then merges the runs of one id left behind.
    void forget(const QString &id);
    void rename(const QString &oldId, const QString &newId);
    void clear();

    bool operator==(const NavigationHistory &) const = default;
};

// The two panes of a note window.
class VarnePane
{
public:
    enum Case : quint8 { primary, secondary };
    constexpr VarnePane(Case c) : m_case(c) {}
    constexpr operator Case() const { return m_case; }
    static std::optional<VarnePane> fromRaw(QStringView raw);
    QString rawValue() const;
    bool isSecondary() const { return m_case == secondary; }

private:
    Case m_case;
};
