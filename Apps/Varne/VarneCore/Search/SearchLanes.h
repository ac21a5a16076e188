#pragma once

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

// Runs work(begin, end) over contiguous parts of 0..count on up to four lanes (one for small
// counts), and returns when every part is done. Each part must write only its own results.
template <typename Work>
void onSearchLanes(qsizetype count, Work &&work)
{
    const int lanes = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    if (count <= 64 || lanes == 1) {
        work(qsizetype(0), count);
        return;
    }
    std::vector<std::jthread> workers;
    const qsizetype share = (count + lanes - 1) / lanes;
    for (qsizetype begin = 0; begin < count; begin += share)
        workers.emplace_back([&work, begin, end = std::min(count, begin + share)] { work(begin, end); });
}
