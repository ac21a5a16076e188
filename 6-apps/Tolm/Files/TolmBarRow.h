#pragma once
#include "Tolm/Preferences/TolmTheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;

// The thin row the warning bar and the transient notice share: a symbol in the caution colour,
// the message in ink at 0.82, a flexible space and the buttons, 34 points high on a wash of the
// caution colour; a message longer than its room wraps and the row grows to show it whole.
class TolmBarRow : public QWidget
{
    Q_OBJECT
public:
    TolmBarRow(const QString &symbol, QWidget *parent = nullptr);

    // The caution colour: lighter on the black theme.
    static QColor caution(TolmTheme theme);

    TolmTheme theme() const { return m_theme; }
    void setTheme(TolmTheme theme);
    QString message() const;
    void setMessage(const QString &message);

    // The buttons, left to right.
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    QStringList buttonTitles() const;
    // The button with this title, if shown.
    QAbstractButton *button(const QString &title) const;

protected:
    enum class Look { primary, secondary };
    void clearButtons();
    void addButton(const QString &title, Look look, std::function<void()> action);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyColours();
    void fitHeight();

    QString m_symbol;
    TolmTheme m_theme;
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QString m_text;
    QHBoxLayout *m_buttonRow = nullptr;
    QList<QAbstractButton *> m_buttons;
};
