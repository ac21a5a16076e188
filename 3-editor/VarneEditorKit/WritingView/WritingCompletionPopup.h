#pragma once

#include <QFrame>
#include <QStringList>

class QListWidget;

// The small list of completions shown under the caret of a writing text view. It never takes
// the keyboard: the text view keeps typing going and hands it the arrows, Return, Tab and Escape.
class WritingCompletionPopup : public QFrame
{
    Q_OBJECT

public:
    explicit WritingCompletionPopup(QWidget *owner);
    // Rows shown at once: a longer list scrolls.
    static constexpr int visibleRows = 8;

    // Shows `words` with `selected` chosen (−1: none) just under the caret's rectangle (global
    // coordinates), or just above it when the screen has no room below; inside the screen.
    void showWords(const QStringList &words, int selected, QRect globalCaret);
    QStringList words() const;
    int selectedIndex() const;
    QString selectedWord() const;
    // Moves the choice by `step` rows, staying inside the list.
    void moveSelection(int step);

signals:
    // A word clicked in the list.
    void clicked(const QString &word);

private:
    QListWidget *m_list = nullptr;
};
