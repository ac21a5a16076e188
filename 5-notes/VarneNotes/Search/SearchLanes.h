#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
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

// Runs work(i) for each i in 0..count, the lanes taking the next index as they finish: files
// differ in size by orders of magnitude, and neighbours (one folder's change logs) often alike.
template <typename Work>
void onSearchLanesEach(qsizetype count, Work &&work)
{
    std::atomic<qsizetype> next{0};
    // Each lane's own part only sets how many lanes run.
    onSearchLanes(count, [&](qsizetype, qsizetype) {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    });
}
