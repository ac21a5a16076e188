/*
 * Keeps one process-wide atomic count, raised through note.
 */
#include "WholeTextPasses.h"

#include <atomic>

namespace {
std::atomic<quint64> passes{0};
}

namespace WholeTextPasses {

void note()
{
    passes.fetch_add(1, std::memory_order_relaxed);
}

quint64 count()
{
    return passes.load(std::memory_order_relaxed);
}

bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Strings sharing one buffer are equal without reading it, so no pass is counted.
    if (a.constData() == b.constData())
        return true;
    note();
    return a == b;
}

} // namespace WholeTextPasses
