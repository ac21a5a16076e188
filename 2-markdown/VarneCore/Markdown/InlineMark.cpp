/*
 * Prints a mark as opening, ellipsis, closing: bold gives **…**.
 */
#include "VarneCore/Markdown/InlineMark.h"

#include <ostream>

void PrintTo(const InlineMark &mark, std::ostream *os)
{
    *os << mark.opening.toStdString() << "…" << mark.closing.toStdString();
}
