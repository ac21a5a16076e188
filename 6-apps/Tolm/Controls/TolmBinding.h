#pragma once
#include <QString>
#include <functional>

// Two-way access to a value another object owns (a setting, a window's state).
template <typename T>
struct TolmBinding
{
    std::function<T()> get;
    std::function<void(const T &)> set;
};

// Two-way access to the document's text: the editor reads it when it is built and when the
// window updates it, and writes every edit into it at once.
struct TolmTextBinding
{
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};
