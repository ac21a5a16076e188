#pragma once
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QStackedLayout;

// The settings window: four tabs (Appearance, Writing, Writing Aids, General), 760 wide, on the
// neutral background. It keeps nothing of its own: every control writes its user-defaults key.
class TolmSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fixedWidth = 760;
    struct Tab
    {
        QString title;
        QString symbol;
    };
    static const QList<Tab> &tabs();

    explicit TolmSettingsView(QWidget *parent = nullptr);

    // Opens the one settings window, or brings it forward.
    static TolmSettingsView *showWindow();
    // The open settings window, if any.
    static TolmSettingsView *window();

    int currentTab() const;
    void setCurrentTab(int index);
    QWidget *pane(int index) const;
    QList<QAbstractButton *> tabButtons() const { return m_buttons; }

    // Places the window where it was last this session, else centred on the screen, inside the
    // screen's visible area.
    void placeOnScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedLayout *m_stack = nullptr;
    QList<QAbstractButton *> m_buttons;
};
