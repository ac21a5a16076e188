/*
 * Keeps the table of gallery pages and the window frame that pages can share. Page files fill the
 * table from static constructors; a page function then builds its window, usually through
 * makePage, inserts content above the echo label and hands the window to showPage. That call runs
 * the event loop, deletes the window and returns the exit code, while the two globals decide
 * whether a key walk, a screenshot or the user ends the run.
 */
#include "KitGallery.h"

#include "InterfaceKit/Input/KeyboardWalk.h"
#include "InterfaceKit/Settings/OrvelSettingsControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>


namespace KitGallery {

// The map is a function-local static, built on the first call, so registrations in other files can
// use it whatever order their static constructors run in.
std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> pages;
    return pages;
}

QString screenshotPath;
bool keyboardWalk = false;

Page makePage(const QString &title, double scale)
{
    auto *window = new QWidget;
    window->setWindowTitle(title);
    OrvelKit::setOrvelSettingsScale(window, {scale, scale});
    auto *layout = new QVBoxLayout(window);
    auto *echo = new QLabel(QStringLiteral("\u2014"), window);
    echo->setObjectName(QStringLiteral("echo"));
    // Holds small content at the top; content inserted with a stretch of its own takes the whole
    // window, since an item of no stretch gives way to any that has one.
    layout->addStretch(0);
    layout->addWidget(echo);
    return {window, layout, echo};
}

void fillWindow(const Page &page)
{
    // takeAt gives up ownership of the item, hence the delete. Item 0 is the stretch only until
    // content is inserted above it, so this has to run before the page's first insert.
    delete page.layout->takeAt(0);
    page.layout->setContentsMargins(0, 0, 0, 0);
}

QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout *captionedRow(int spacing, const QList<std::pair<QWidget *, QString>> &items, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (const auto &[widget, caption] : items) {
        if (row->count() > 0)
            row->addSpacing(16);
        row->addWidget(widget);
        row->addWidget(new QLabel(caption, parent));
    }
    row->addStretch(1);
    return row;
}

int showPage(QWidget *window)
{
    window->move(40, 40);
    window->show();
    // The key walk wins when both modes are set. The 200 ms wait gives the window time to appear
    // and lay itself out.
    if (keyboardWalk)
        QTimer::singleShot(200, window, [window] {
            const OrvelKit::KeyboardWalk walked = OrvelKit::walkWithKeys(window);
            for (const QString &line : walked.lines)
                std::printf("%s\n", qPrintable(line));
            // Every control reached, named, and operated with an effect that shows.
            QApplication::exit(walked.ok() ? 0 : 1);
        });
    else if (!screenshotPath.isEmpty())
        QTimer::singleShot(200, window, [window] {
            const bool saved = window->grab().save(screenshotPath);
            QApplication::exit(saved ? 0 : 1);
        });
    const int result = QApplication::exec();
    // The window must come from new, and its children go with it here.
    delete window;
    return result;
}

}

KitPageRegistration::KitPageRegistration(const char *name, const char *description, KitGallery::PageFunction show)
{
    // A second page under the same name replaces the first.
    KitGallery::registry()[name] = {description, show};
}
