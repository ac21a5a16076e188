#pragma once
#include <QWidget>

class QLabel;

namespace OrvelKit {

// What an area shows when it has nothing to show: a large symbol, a title and a subtitle,
// centred in all the space the host offers. A symbol name with no symbol shows none.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 12;
    static constexpr double symbolPointSize = 48;
    static constexpr double titlePointSize = 17; // the second title text style
    static constexpr double bodyPointSize = 13;  // the body text style

    EmptyStateView(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    const QString icon, title, subtitle;
    QLabel *symbolView() const { return m_symbol; }
    QLabel *titleView() const { return m_title; }
    QLabel *subtitleView() const { return m_subtitle; }
    // The three lines' stack.
    QWidget *stack() const { return m_stack; }

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applyColours();

    QWidget *m_stack;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
};

}
