// Raster work cut into independent ranges of rows: the cutting of a row range for n tasks or into
// bands of a height, and the executor that runs n tasks, n − 1 of them on worker threads.
#pragma once

#include <cstdint>
#include <span>

namespace qmtrace {

// The number of parallel tasks into which raster work may be split. It is 1, and nothing in the
// library changes it.
extern int g_TaskCount;
inline int GetTaskCount() {
    return g_TaskCount;
}

// Tasks at once, at most.
inline constexpr int kMostTasks = 19;

// Users derive and supply the work of one task index. A task writes only data of its own index.
class CMultiTask {
public:
    CMultiTask();
    CMultiTask(const CMultiTask&) = delete;
    CMultiTask& operator=(const CMultiTask&) = delete;
    virtual ~CMultiTask();

    // Runs tasks 0 … count − 1. False with the first failed task's message recorded.
    bool Execute(int count);

    // Only one executor at a time uses threads; the others run their tasks one by one.
    bool AreThreadsAllowed() const { return m_threadsAllowed; }

    virtual bool ExecuteTask(int index, int count);

private:
    bool ExecuteInTurn(int count);
    bool ExecuteOnThreads(int count);

    int m_taskCount = -1;
    bool m_threadsAllowed = false;
};

// Rows start … end; (-1, -1) is an empty range.
struct RowRange {
    int32_t start = -1;
    int32_t end = -1;
    bool operator==(const RowRange&) const = default;
};

// Cuts the rows 0 … count − 1 into ranges.size() nearly equal ranges.
void SplitCount(int count, std::span<RowRange> ranges);
void SplitRowRange(int first, int last, std::span<RowRange> ranges);

// Cuts a row range into bands of about a given height.
class CBandSplitter {
public:
    // With `useTasks`, a range of 101 rows or more has at least GetTaskCount() bands.
    bool Divide(int bandHeight, int y1, int y2, bool useTasks);
    // Whether a band size can divide a range; a size below 1 is refused with the record set.
    static bool CheckBandSize(int bandHeight);
    void SetBands(int bands, int y1, int y2);

    int GetBandCount() const { return m_bands; }
    int GetBandStart(int band) const;
    void GetBand(int band, int& y1, int& y2) const;

private:
    int m_rows = 0;
    int m_bands = 0;
    int m_first = 0;
    int m_last = 0;
};

}  // namespace qmtrace
