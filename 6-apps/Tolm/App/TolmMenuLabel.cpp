/*
 * Turns a label into a menu item's text and icon, and chooses the letters that pick items from the
 * keyboard. Text goes both ways: markedTitle builds Qt's "&" form from a title and a letter, and
 * plainTitle reads it back. markMnemonics uses both around mnemonics: it strips the texts of a
 * finished menu, has letters chosen for the whole list at once, and writes the marked texts back.
 * Entries and chosen letters are matched by index. Letters are compared without case for a to z
 * only.
 */
#include "Tolm/App/TolmMenuLabel.h"

#include "UIComponents/SymbolImage.h"

#include <QAction>
#include <QHash>
#include <QSet>

#include <functional>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>

void TolmMenuLabel::apply(QAction *action, bool withSymbol) const
{
    if (const QString shown = markedTitle(); action->text() != shown)
        action->setText(shown);
    // The dot returns early because the code below clears the icon of an item that wants no
    // symbol, which would remove the dot again.
    if (dot.isValid()) {
        if (action->icon().isNull()) {
            // 24 pixels at ratio 2 give a 12 by 12 area. The circle runs from 0.5 to 11.5, so its
            // 0.5 wide outline reaches from 0.25 to 11.75 and is not clipped.
            QPixmap disc(24, 24);
            disc.setDevicePixelRatio(2);
            disc.fill(Qt::transparent);
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
            painter.setBrush(dot);
            painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
            action->setIcon(QIcon(disc));
        }
        return;
    }
    const bool wantsIcon = withSymbol && !symbol.isEmpty();
    if (wantsIcon && action->icon().isNull())
        action->setIcon(QIcon(SymbolImage::pixmap(symbol, 13, QApplication::palette().color(QPalette::WindowText), 2)));
    else if (!wantsIcon && !action->icon().isNull())
        action->setIcon(QIcon());
}

QAction *TolmMenuLabel::addItem(QMenu *menu) const
{
    QAction *action = menu->addAction(QString());
    apply(action);
    return action;
}

QMenu *TolmMenuLabel::addSubmenu(QMenu *menu) const
{
    QMenu *submenu = menu->addMenu(QString());
    apply(submenu->menuAction());
    return submenu;
}

namespace {

// Letters and digits a key of every layout's Latin level gives.
bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Characters outside a to z come back as they are, so an accented letter matches only itself.
QChar upper(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? QChar(char16_t(u - 32)) : c;
}

bool startsWord(const QString &title, qsizetype i)
{
    if (i == 0)
        return true;
    const char16_t before = title[i - 1].unicode();
    return before == u' ' || before == u'(' || before == u'-' || before == u'/' || before == u'\u2014';
}

// Where the letter shows in the title: a word's first letter, else its first occurrence.
qsizetype mnemonicPosition(const QString &title, QChar letter)
{
    if (letter.isNull())
        return -1;
    // `letter` has to be in upper case already, since only the title's characters are folded. For
    // "Paste Style" and S the answer is 6, the start of the second word, not the 2 of the earlier
    // "s"; -1 means the title lacks the letter.
    qsizetype any = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (upper(title[i]) != letter)
            continue;
        if (startsWord(title, i))
            return i;
        if (any < 0)
            any = i;
    }
    return any;
}

// The letters an item may take, best first: words' first letters, then the rest in order.
struct Candidates
{
    QList<QChar> letters;
    qsizetype initials = 0;
};

Candidates candidates(const QString &title)
{
    QList<QChar> initials, others;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (!isKeyCharacter(title[i]))
            continue;
        QList<QChar> &list = startsWord(title, i) ? initials : others;
        if (const QChar c = upper(title[i]); !initials.contains(c) && !list.contains(c))
            list.append(c);
    }
    // A letter can turn up inside a word before it heads a later one. "Save As" first puts A, V
    // and E into the others, then A into the initials; removing it here leaves S, A, V, E with two
    // initials.
    for (QChar c : std::as_const(initials))
        others.removeAll(c);
    return {initials + others, initials.size()};
}

} // namespace

QString TolmMenuLabel::markedTitle() const
{
    // Without a match the position is -1, which equals no index, so nothing gets marked. "Find &
    // Replace" with R becomes "Find && &Replace".
    const qsizetype at = mnemonicPosition(title, mnemonic);
    QString marked;
    marked.reserve(title.size() + 2);
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (i == at || title[i] == u'&')
            marked.append(u'&');
        marked.append(title[i]);
    }
    return marked;
}

QString TolmMenuLabel::plainTitle(const QString &marked)
{
    QString plain;
    plain.reserve(marked.size());
    for (qsizetype i = 0; i < marked.size(); ++i) {
        // Skips the "&" and takes the next character unexamined, so "&&" gives one "&". A single
        // "&" at the very end has nothing to mark and stays.
        if (marked[i] == u'&' && i + 1 < marked.size())
            ++i;
        plain.append(marked[i]);
    }
    return plain;
}

QList<QChar> TolmMenuLabel::mnemonics(const QList<Entry> &entries)
{
    const qsizetype count = entries.size();
    QList<QChar> chosen(count);
    QList<Candidates> wanted(count);
    QHash<QChar, qsizetype> owner;
    // Keeps `owner`, which maps a letter to the item holding it, in step with `chosen`. The item's
    // former letter is released first; the exchange in `place` relies on that to free the letter
    // it wants.
    const auto take = [&](qsizetype i, QChar c) {
        if (!chosen[i].isNull())
            owner.remove(chosen[i]);
        chosen[i] = c;
        owner.insert(c, i);
    };
    // Fixed letters first, then each item's first free word letter in menu order.
    for (qsizetype i = 0; i < count; ++i) {
        wanted[i] = candidates(entries[i].title);
        const QChar fixed = upper(entries[i].fixed);
        // When two entries fix the same letter the first gets it and the later one stays null,
        // because the passes below skip entries with a fixed letter.
        if (!fixed.isNull() && !owner.contains(fixed))
            take(i, fixed);
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (!entries[i].fixed.isNull())
            continue;
        for (qsizetype k = 0; k < wanted[i].initials; ++k) {
            if (const QChar c = wanted[i].letters[k]; !owner.contains(c)) {
                take(i, c);
                break;
            }
        }
    }
    // The rest: a free letter of the title, else one taken from an item that can move to another
    // of its own (an augmenting path, so as many items as can get one do).
    std::function<bool(qsizetype, QSet<QChar> &)> place = [&](qsizetype i, QSet<QChar> &seen) {
        for (QChar c : std::as_const(wanted[i].letters)) {
            if (!owner.contains(c)) {
                take(i, c);
                return true;
            }
        }
        for (QChar c : std::as_const(wanted[i].letters)) {
            if (seen.contains(c))
                continue;
            // Trying a letter once per search ends the recursion when items hold each other's
            // letters. With the titles "AB" and "A", the first item takes A; the second then finds
            // A held, the first moves to B, and A passes to the second.
            seen.insert(c);
            const qsizetype other = owner.value(c);
            if (other == i || !entries[other].fixed.isNull())
                continue;
            if (place(other, seen)) {
                take(i, c);
                return true;
            }
        }
        return false;
    };
    for (qsizetype i = 0; i < count; ++i) {
        if (!chosen[i].isNull() || !entries[i].fixed.isNull())
            continue;
        QSet<QChar> seen;
        place(i, seen);
    }
    return chosen;
}

void TolmMenuLabel::markMnemonics(QMenu *menu)
{
    if (!menu)
        return;
    QList<QAction *> items;
    QList<Entry> entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString text = action->text();
        QChar marked;
        // Finds the first single "&"; a pair stands for a literal one and is stepped over. The
        // marked letter becomes the entry's fixed one, so running this again over the same menu
        // keeps the letters given before.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] != u'&') {
                marked = upper(text[i + 1]);
                break;
            }
            ++i;
        }
        items.append(action);
        entries.append({plainTitle(text), marked});
        // Each submenu is lettered on its own, since letters need to differ only within one menu.
        // An action without a submenu passes null, which returns at once.
        markMnemonics(action->menu());
    }
    const QList<QChar> chosen = mnemonics(entries);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Only markedTitle is used here, so the symbol and dot stay empty and the item's icon is
        // not touched.
        TolmMenuLabel label{entries[i].title, {}, {}, chosen[i]};
        if (const QString shown = label.markedTitle(); items[i]->text() != shown)
            items[i]->setText(shown);
    }
}
