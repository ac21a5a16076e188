// The two-column welcome window with a sidebar card and a list of made-up recent documents,
// their folders and days written by WelcomeRecentText.

#include "KitGallery.h"

#include "Platform/DateFormat.h"
#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "InterfaceKit/Welcome/WelcomeRecentText.h"
#include "InterfaceKit/Welcome/WelcomeSplitWindow.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace OrvelKit;

// The sidebar's rounded card.
class Card : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OrvelTheme::dividerColor().resolved(this), 1));
        p.setBrush(OrvelTheme::baseCanvasBg().resolved(this));
        // A pen one unit wide is centred on its path, so the path is drawn half a unit inside the
        // edge. For a card 100 wide it runs from 0.5 to 99.5 and the stroke fills the outer
        // pixels; on the bare edge, half of it would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

QWidget *sidebarView()
{
    auto *card = new Card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 64, 20, 20);
    auto *name = new QLabel(QStringLiteral("Tolm"), card);
    name->setFont(PlatformFonts::systemFont(22, QFont::Bold));
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    auto *tagline = new QLabel(QStringLiteral("Plain text, well set."), card);
    tagline->setAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    column->addStretch(1);
    // What the sidebar's buttons would do shows under them.
    auto *echo = new QLabel(card);
    // This page does not use makePage, so it makes its own echo label under the same object name.
    echo->setObjectName(QStringLiteral("echo"));
    echo->setAlignment(Qt::AlignHCenter);
    for (const QString &title : {QStringLiteral("New Document"), QStringLiteral("Open\u2026")}) {
        auto *button = new QPushButton(title, card);
        QObject::connect(button, &QPushButton::clicked, echo, [echo, title] { echo->setText(title); });
        column->addWidget(button);
    }
    column->addWidget(echo);
    return card;
}

// Builds the recent list and keeps its margins in step with the window layout. The layout is only
// borrowed: it is read here and on each frame change, and is not owned by the list.
QWidget *recentList(const WelcomeWindowLayout *layout)
{
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(10);
    auto *header = new QLabel(QStringLiteral("Recent"), list);
    header->setFont(PlatformFonts::systemFont(13, QFont::DemiBold));
    rows->addWidget(header);

    const QString home = WelcomeRecentText::realHome();
    // Read once, so that all rows are dated against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const DateCalendar calendar = DateCalendar::current();
    const QString locale = DateFormat::currentLocale();
    const struct {
        QString path;
        double daysAgo;
    } items[] = {
        {home + QStringLiteral("/Documents/Notes/Chapter one.md"), 0.01},
        {home + QStringLiteral("/Documents/Notes/Outline.md"), 1},
        {home + QStringLiteral("/Letters/To the editor.md"), 3},
        {home + QStringLiteral("/Reading list.txt"), 12},
        {QStringLiteral("/media/usb/Drafts/Old essay.md"), 420},
    };
    for (const auto &item : items) {
        const QUrl url = QUrl::fromLocalFile(item.path);
        // Days become seconds, and the minus sign moves the time into the past: 0.01 days is 864
        // seconds, a little over 14 minutes ago, and 12 days is 1,036,800 seconds.
        const QDateTime used = now.addSecs(qint64(-item.daysAgo * 86400));
        auto *row = new QLabel(list);
        row->setTextFormat(Qt::RichText);
        // The row is rich text, so name, folder and date are escaped or a "<" in a file name would
        // be read as markup. All four values go into one arg call, which fills the places in a
        // single pass; with chained calls, a "%2" inside a file name would be taken for a place to
        // fill.
        row->setText(QStringLiteral("<b>%1</b><br><span style='color:%2'>%3 \u00b7 %4</span>")
                         .arg(url.fileName().toHtmlEscaped(),
                              OrvelTheme::textSecondary().resolved(list).name(),
                              WelcomeRecentText::folder(url, home).toHtmlEscaped(),
                              WelcomeRecentText::relativeDate(used, now, calendar, locale).toHtmlEscaped()));
        rows->addWidget(row);
    }
    rows->addStretch(1);

    // The list keeps clear of the toolbar band and the window's trailing edge.
    const auto place = [rows, layout] {
        const QRectF content = layout->contentFrame();
        // Leaves 24 free at each side, 60 above and 16 below. A content frame 460 by 460 gives a
        // rectangle 412 wide that runs from y 60 to y 444.
        const QRectF wanted(content.left() + 24, 60, content.width() - 48, content.height() - 76);
        // The layout turns the wanted rectangle into insets for the content column, and these
        // become the list's margins.
        const EdgeInsets insets = layout->padding(wanted, WelcomeWindowLayout::Column::content);
        rows->setContentsMargins(int(insets.leading), int(insets.top), int(insets.trailing), int(insets.bottom));
    };
    QObject::connect(layout, &WelcomeWindowLayout::contentFrameChanged, list, place);
    // The signal tells of later changes, so the first placing is done by hand.
    place();
    return list;
}

int welcomeWindowPage(double scale)
{
    const QSizeF size(720 * scale, 460 * scale);
    const double column = 260 * scale;
    // Made without a parent because the window does not exist yet, while the list and the
    // controller both need the layout first.
    auto *layout = new WelcomeWindowLayout(size, column);
    auto *controller = new WelcomeSplitViewController(WelcomeSplitWindow::hosting(sidebarView()),
                                                      WelcomeSplitWindow::hosting(recentList(layout)), column, layout);
    WelcomeWindow *window = WelcomeSplitWindow::makeWindow(QStringLiteral("Welcome"), size, controller);
    // From here the window owns the layout, so the delete in showPage frees it too.
    layout->setParent(window);
    return KitGallery::showPage(window);
}

const KitPageRegistration page("welcome-window", "the two-column welcome window with made-up recent documents",
                               welcomeWindowPage);

}
