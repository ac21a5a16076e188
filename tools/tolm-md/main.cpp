// tolm-md: developer tool for the Markdown model.
//
//   tolm-md tree [--gfm] FILE   the dialect tree (or, with --gfm, the GitHub-flavoured
//                               tree before the dialect pass), one node a line:
//                               depth-indented kind with its data, [location, length],
//                               and the literal when there is one. FILE "-" is stdin.
//   tolm-md html FILE           the HTML fragment of the dialect tree, rendered as HTML
//                               export sets the renderer up.
//   tolm-md FILE                same as "tree FILE".

#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/CommandLineHelp.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

const char *const usageText = "usage: tolm-md [tree] [--gfm] FILE | tolm-md html FILE   (FILE \"-\" reads stdin)\n";

int usage()
{
    std::fputs(usageText, stderr);
    return 2;
}

std::optional<QString> readText(const QString &path)
{
    QFile file;
    if (path == u"-") {
        if (!file.open(stdin, QIODevice::ReadOnly))
            return std::nullopt;
    } else {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char **argv)
{
    if (CommandLineHelp::asked(argc, argv))
        return CommandLineHelp::answer(usageText);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString command = QStringLiteral("tree");
    if (!args.isEmpty() && (args.first() == u"tree" || args.first() == u"html"))
        command = args.takeFirst();

    bool gfm = false;
    QString path;
    for (const QString &arg : args) {
        if (arg == u"--gfm")
            gfm = true;
        else if (path.isEmpty())
            path = arg;
        else
            return usage();
    }
    if (path.isEmpty())
        return usage();

    const std::optional<QString> text = readText(path);
    if (!text) {
        std::fprintf(stderr, "tolm-md: cannot read %s\n", qPrintable(path));
        return 1;
    }

    QTextStream out(stdout);
    if (command == u"html") {
        MarkdownHTMLRenderer::Options options{.filtersRawHTML = true, .highlightsCode = true};
        CalloutPalette::tint(options, std::nullopt);
        out << MarkdownHTMLRenderer(std::move(options)).render(VarneMarkdown::parse(*text));
        return 0;
    }
    const MarkdownNode tree = gfm ? MarkdownParser::parse(*text, MarkdownParser::gfmExtensions(), true)
                                  : VarneMarkdown::parse(*text);
    out << tree.outline();
    return 0;
}
