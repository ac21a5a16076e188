#pragma once
// The writing options that change how the editor paints, scrolls or takes keys, as a writer
// turns them on: settings stored before the window opens, and what is done in the shown window
// (Focus, vim's insert mode, a narrow window). The typing tests and the random keys run each.
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Window/TolmWindowFrame.h"

#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QVariant>

#include <utility>
#include <vector>

struct TolmWritingOption {
    const char *name;
    std::vector<std::pair<QString, QVariant>> settings = {};
    bool focus = false;     // View ▸ Focus, as Ctrl+Shift+F turns it on
    bool vimInsert = false; // vim keys, in insert mode ("i" pressed first)
    int width = 0;          // the window this many pixels wide, when given
    QString mode = QStringLiteral("write");

    // Stores the option's settings; `clear` removes them again.
    void store() const
    {
        for (const auto &[key, value] : settings)
            UserDefaults::standard().setValue(key, value);
    }
    void clear() const
    {
        for (const auto &[key, value] : settings)
            UserDefaults::standard().remove(key);
        // A narrowed window's frame is kept for the next window: the next test starts at the default.
        if (width > 0)
            UserDefaults::standard().remove(TolmWindowFrame::key);
    }
    // What the writer does in the window just shown, before typing.
    void enter(TolmDocumentWindow &window, TolmTextView &view) const
    {
        if (width > 0) {
            window.resize(width, window.height());
            QApplication::processEvents();
        }
        if (focus)
            window.contentView()->toggleFocus();
        view.setFocus();
        if (vimInsert)
            QTest::keyClick(&view, Qt::Key_I);
        QApplication::processEvents();
    }
};

inline const std::vector<TolmWritingOption> &tolmWritingOptions()
{
    static const std::vector<TolmWritingOption> options = {
        {"defaults"},
        {"focus", {}, true},
        {"typewriter", {{QStringLiteral("tolm.typewriterMode"), true}}},
        {"dimmedSentences", {{QStringLiteral("tolm.focusMode"), true}}},
        {"typewriterInFocus", {{QStringLiteral("tolm.focusTypewriter"), true}}, true},
        {"vimInsert", {{QStringLiteral("tolm.vimKeys"), true}}, false, true},
        {"writingAids", {{QStringLiteral("tolm.writingAids"), true}}},
        {"lineNumbersInSource", {{QStringLiteral("tolm.lineNumbers"), true}}, false, false, 0, QStringLiteral("source")},
        {"themeWhite", {{QStringLiteral("tolm.theme"), QStringLiteral("white")}}},
        {"themeGrey", {{QStringLiteral("tolm.theme"), QStringLiteral("grey")}}},
        {"themeBlack", {{QStringLiteral("tolm.theme"), QStringLiteral("black")}}},
        {"smallestFont", {{QStringLiteral("tolm.fontSize"), 13.0}}},
        {"largestFont", {{QStringLiteral("tolm.fontSize"), 32.0}}},
        {"narrowWindow", {}, false, false, 300},
    };
    return options;
}
