#include "BenchSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace BenchSupport {
QString mixedMarkdown(qsizetype bytes)
{
    static const char *const blocks[] = {
        "# Chapter heading\n\n",
        "A paragraph with *emphasis*, **strong text**, `code`, a [link](https://example.com) and "
        "~~struck~~ words, then more prose so the line is long enough to wrap in the editor.[^1]\n\n",
        "- first item with **bold**\n- second item\n  - nested item\n- [ ] a task\n- [x] done task\n\n",
        "> A quoted paragraph that runs on\n> over two lines with _emphasis_.\n\n",
        "| Name | Value | Note |\n| :--- | ---: | :---: |\n| alpha | 1 | x |\n| beta | 22 | y |\n\n",
        "```swift\nlet x = 1 // comment\nprint(\"hello\")\n```\n\n",
        "1. one\n2. two\n3. three\n\n",
        "Ünïcödé text — with “quotes” and emoji 😀 and ==highlight== and #tag and [[Wiki Link]].\n\n",
        "[^1]: A footnote definition.\n\n",
        "## Section heading\n\nShort paragraph.\n\n",
    };
    QString out;
    out.reserve(bytes + 512);
    qsizetype utf8 = 0;
    for (int i = 0; utf8 < bytes; ++i) {
        const char *b = blocks[i % (sizeof blocks / sizeof *blocks)];
        out += QString::fromUtf8(b);
        utf8 += qsizetype(strlen(b));
    }
    return out;
}

double medianNanoseconds(int samples, const std::function<void()> &work)
{
    std::vector<qint64> times;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}
}
