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
