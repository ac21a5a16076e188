#include "tolm-preview/TolmPreviewProvider.h"

#include "Platform/CommandLineHelp.h"
#include "Platform/Files.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

// tolm-preview FILE [--out PAGE.html]: the preview page of a Markdown file, on standard output
// or into PAGE.html.
namespace {
const char *const usage = "usage: tolm-preview FILE [--out PAGE.html]\n";
}

int main(int argc, char **argv)
{
    if (CommandLineHelp::asked(argc, argv))
        return CommandLineHelp::answer(usage);
    // Diagram labels are measured with fonts, which need a GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    QString file;
    QString out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--out" && i + 1 < arguments.size()) {
            out = arguments[++i];
        } else if (file.isEmpty() && !arguments[i].startsWith(u"--")) {
            file = arguments[i];
        } else {
            file.clear();
            break;
        }
    }
    if (file.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const TolmPreviewReply reply = TolmPreviewProvider::providePreview(file);
    // A file that cannot be read has no page: nothing is written in its place.
    if (!reply.error.isEmpty()) {
        std::fprintf(stderr, "tolm-preview: cannot read %s: %s\n", qPrintable(file), qPrintable(reply.error));
        return 1;
    }
    if (out.isEmpty()) {
        const bool written = std::fwrite(reply.data.constData(), 1, size_t(reply.data.size()), stdout)
                             == size_t(reply.data.size());
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const std::expected<void, QString> written = Files::writeAtomically(out, reply.data); !written) {
        std::fprintf(stderr, "tolm-preview: %s\n", qPrintable(written.error()));
        return 1;
    }
    return 0;
}
