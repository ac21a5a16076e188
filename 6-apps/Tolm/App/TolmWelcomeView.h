#pragma once
#include "Tolm/Preferences/TolmTheme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;

// A large capsule button of the welcome window: symbol, title and shortcut text.
class WelcomeButton : public QAbstractButton
{
    Q_OBJECT
public:
    WelcomeButton(const QString &title, const QString &shortcut, const QString &symbol, TolmTheme theme,
                  bool prominent, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString shortcutText() const { return m_shortcut; }
    bool isProminent() const { return m_prominent; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_title;
    QString m_shortcut;
    QString m_symbol;
    TolmTheme m_theme;
    bool m_prominent;
    bool m_hovering = false;
};

// The welcome window's content: one 460-point column with the application's icon, name and
// line, the New Document and Open… buttons, up to five recent files, three tips and the
// version. It reads no settings: theme and recent files are given when it is built.
class TolmWelcomeView : public QWidget
{
    Q_OBJECT
public:
    enum class Door { newDocument, open };
    static constexpr int width = 460;

    // What the view's buttons do; TolmWelcome's operations unless a test replaces them.
    struct Actions
    {
        std::function<void()> newDocument;
        std::function<void()> openFile;
        std::function<void(const QString &path)> open;
        std::function<void()> showSettings;
    };

    TolmWelcomeView(TolmTheme theme, const QStringList &recents, Actions actions, QWidget *parent = nullptr);

    TolmTheme theme() const { return m_theme; }
    const QStringList &recents() const { return m_recents; }
    // The recent row under the pointer, if any.
    QString hovering() const { return m_hovering; }
    void setHovering(const QString &path);

    // The application's version, else "dev".
    static QString version();
    // The application's icon: "AppIcon.png" in the resource bundle, else the application's window
    // icon, else a drawn one.
    static QIcon appIcon();
    static QString tipsHeading(bool hasRecents);

    WelcomeButton *button(Door door) const;
    QList<QAbstractButton *> recentRows() const { return m_rows; }
    QLabel *tipsHeadingLabel() const { return m_tipsHeading; }
    QLabel *versionLabel() const { return m_version; }
    // The "Make it yours" tip, which opens the settings when clicked.
    QWidget *settingsTip() const { return m_settingsTip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *sectionLabel(const QString &text);
    QWidget *welcomeTip(const QString &title, const QString &symbol, const QString &detail);
    QWidget *hairline();

    TolmTheme m_theme;
    QStringList m_recents;
    Actions m_actions;
    QString m_hovering;
    WelcomeButton *m_new = nullptr;
    WelcomeButton *m_open = nullptr;
    QList<QAbstractButton *> m_rows;
    QLabel *m_tipsHeading = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_settingsTip = nullptr;
};
