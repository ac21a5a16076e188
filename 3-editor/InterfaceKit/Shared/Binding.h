#pragma once
#include <functional>

namespace OrvelKit {

// A value the host owns, read and written through a pair of functions.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T &)> set;
};

}
