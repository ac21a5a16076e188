// tolm-kit: a gallery of the interface kit for trying its parts by hand.
//
//   tolm-kit --page special-characters   a document-like window with a text view, a line field
//                                        and a password field, and the special-characters
//                                        panel that inserts into whichever of them has focus.
//
// The gallery keeps its settings in the "tolm-kit" defaults domain.

#include "Platform/UserDefaults.h"
#include "SpecialCharacterKit/SpecialCharacterStore.h"
#include "SpecialCharacterKit/SpecialCharactersStrings.h"
#include "UIComponents/SpecialCharacters/SpecialCharactersPanelController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace {

int specialCharactersPage()
{
    static UserDefaults defaults(QStringLiteral("tolm-kit"));
    auto *store = new SpecialCharacterStore(defaults, qApp);
    auto *controller = new SpecialCharactersPanelController(SpecialCharactersStrings(), *store, qApp);

    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("document"));
    window->setWindowTitle(QStringLiteral("Untitled"));
    auto *layout = new QVBoxLayout(window);
    auto *text = new QTextEdit(window);
    text->setObjectName(QStringLiteral("textView"));
    text->setAcceptRichText(false);
    text->setPlainText(QStringLiteral("Select some text, then click a character in the panel."));
    layout->addWidget(text, 1);
    auto *form = new QFormLayout;
    auto *line = new QLineEdit(window);
    line->setObjectName(QStringLiteral("lineField"));
    auto *password = new QLineEdit(window);
    password->setObjectName(QStringLiteral("passwordField"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Line:"), line);
    form->addRow(QStringLiteral("Password:"), password);
    layout->addLayout(form);
    auto *status = new QLabel(window);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *show = new QPushButton(QStringLiteral("Special Characters\u2026"), window);
    layout->addWidget(show, 0, Qt::AlignLeft);

    // The gallery shows what the panel did, so a screenshot tells the story.
    int beeps = 0;
    const auto report = [=, &beeps] {
        QString sets;
        for (const auto &set : store->userSets())
            sets += QStringLiteral(" [%1: %2]").arg(set.name, set.characters.join(QString()));
        status->setText(QStringLiteral("Recently used: %1 \u2022 beeps: %2 \u2022 undo: %3 \u2022 sets:%4")
                            .arg(store->recent().join(u' '), QString::number(beeps),
                                 text->document()->isUndoAvailable() ? QStringLiteral("yes") : QStringLiteral("no"),
                                 sets.isEmpty() ? QStringLiteral(" none") : sets));
    };
    controller->beepHandler = [=, &beeps] {
        ++beeps;
        QApplication::beep();
        std::fprintf(stderr, "tolm-kit: beep\n");
        report();
    };
    QObject::connect(store, &SpecialCharacterStore::recentChanged, window, report);
    QObject::connect(store, &SpecialCharacterStore::userSetsChanged, window, report);
    QObject::connect(text, &QTextEdit::textChanged, window, report);
    QObject::connect(show, &QPushButton::clicked, controller, &SpecialCharactersPanelController::showPanel);
    report();

    window->resize(640, 420);
    window->move(40, 40);
    window->show();
    window->activateWindow();
    text->setFocus();
    controller->showPanel();
    const int result = QApplication::exec();
    delete window;
    return result;
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolm-kit"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The interface kit's gallery."));
    parser.addHelpOption();
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("The page to show: special-characters."),
                                  QStringLiteral("name"));
    parser.addOption(page);
    parser.process(app);
    if (parser.value(page) == u"special-characters")
        return specialCharactersPage();
    std::fprintf(stderr, "tolm-kit: choose a page with --page special-characters\n");
    return 2;
}
