#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class UserDefaults;

// A one-line label that floats just above a bar the first few times a bar comes on screen, then
// fades away. The showings are counted across windows and launches under countKey; the label
// takes no clicks.
class FormattingBarHint : public QObject
{
    Q_OBJECT

public:
    static constexpr int showings = 3;
    static constexpr double seconds = 4.0;
    static constexpr int fadeMilliseconds = 600;
    static inline const QString countKey = QStringLiteral("FormattingBarHintShown");

    FormattingBarHint(QWidget *view, const QString &text);

    // Whether a new appearance may show the hint.
    static bool hasShowingsLeft(const UserDefaults &defaults);
    // A showing counts once the writer has had the hint on screen for its whole time, so a bar
    // shown and hidden again while the window changes mode uses none up.
    static void countShowing(UserDefaults &defaults);

    QLabel *label() const { return m_label; }
    bool isVisible() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appeared();
    void place();

    QPointer<QWidget> m_view;
    QString m_text;
    QPointer<QLabel> m_label;
};

// Attaches the hint to `view` (owned by it).
FormattingBarHint *formattingBarHint(QWidget *view, const QString &text);
