#pragma once
#include <QList>
#include <QString>

#include <map>
#include <string>
#include <utility>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The gallery's shared page frame. A page file adds itself with a static KitPageRegistration:
//
//   static const KitPageRegistration zoom("zoom-controls", "a zoom slider and menu over a label", zoomPage);
//
// and is then listed by --list, shown by --page and photographed by check-pages.
namespace KitGallery {

using PageFunction = int (*)(double scale);

struct Entry {
    std::string description;
    PageFunction show;
};

// Every page by name, in name order.
std::map<std::string, Entry> &registry();

// Set by --screenshot: a page is saved there as soon as it shows, and the gallery quits.
extern QString screenshotPath;
// Set by --keyboard-walk: the page is walked with key events alone (Tab to every control, each
// one's role and name read, each operated by its key) and the gallery quits, failing when a
// control is missed.
extern bool keyboardWalk;

// A window at the chosen scale with a label that echoes the kit's callbacks.
struct Page {
    QWidget *window;
    QVBoxLayout *layout;
    QLabel *echo;
};

Page makePage(const QString &title, double scale);

// Lets a page's content run the window's full height and width: drops the stretch above the echo
// and the layout's margins.
void fillWindow(const Page &page);

// A label that shows its text as it stands, never as rich text.
QLabel *plainLabel(const QString &text);

// A row of widgets, each followed by its caption, the pairs set apart and the row's rest empty.
QHBoxLayout *captionedRow(int spacing, const QList<std::pair<QWidget *, QString>> &items, QWidget *parent);

// Shows the window, runs the application until the window closes (or until the screenshot is
// saved, with --screenshot) and returns the exit code.
int showPage(QWidget *window);

}

struct KitPageRegistration {
    KitPageRegistration(const char *name, const char *description, KitGallery::PageFunction show);
};
