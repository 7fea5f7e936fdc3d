/*
 * Runs numbered tasks and cuts rows into the ranges they work on. An executor claims a
 * process-wide flag for its whole life; one that finds it taken, for instance inside another's
 * task, runs its tasks in turn, so threads do not multiply. On threads each task has its own
 * result and error record, and the caller reads them after all joins. The splitters compute each
 * boundary from the total, so rounding errors do not add up.
 */
#include "foundation/task/MultiTask.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {

int g_TaskCount = 1;

namespace {

// Held by the one executor that may use threads.
std::atomic<bool> g_multiTaskBusy = false;

// What one task leaves behind for the caller.
struct TaskSlot {
    bool result = true;
    CErrorRecord error;  // the task's own record while it runs
};

}  // namespace

CMultiTask::CMultiTask() {
    bool free = false;
    m_threadsAllowed = g_multiTaskBusy.compare_exchange_strong(free, true);
}

CMultiTask::~CMultiTask() {
    // Only the holder clears the flag; otherwise an executor without threads would release
    // another's claim.
    if (m_threadsAllowed) g_multiTaskBusy = false;
}

bool CMultiTask::ExecuteTask(int /*index*/, int /*count*/) {
    return ReportError("マルチタスクの実行関数が、指定されていません。");
}

bool CMultiTask::Execute(int count) {
    if (!m_threadsAllowed) return ExecuteInTurn(count);
    m_taskCount = count;
    if (count == 1) return ExecuteTask(0, 1);
    if (count < 1) return true;
    if (count > kMostTasks) return ReportError("CPU の数が、多すぎます。");
    return ExecuteOnThreads(count);
}

// Stops at the first failure, whereas on threads the remaining tasks still run.
bool CMultiTask::ExecuteInTurn(int count) {
    for (int index = 0; index < count; ++index) {
        if (!ExecuteTask(index, count)) return false;
    }
    return true;
}

bool CMultiTask::ExecuteOnThreads(int count) {
    std::vector<TaskSlot> slots(count);
    const auto runTask = [this, count, &slots](int index) {
        TaskSlot& slot = slots[index];
        const CErrorRedirect redirect(slot.error);
        slot.result = Guarded([&] { return ExecuteTask(index, count); });
    };

    std::vector<std::thread> workers;
    // Reserved up front so that adding a thread cannot reallocate and throw while earlier ones are
    // still unjoined, which would end the process.
    workers.reserve(count - 1);
    for (int index = 0; index < count - 1; ++index) {
        try {
            workers.emplace_back(runTask, index);
        } catch (const std::system_error& failure) {
            // A thread that cannot start counts as a failed task; the others still run and are
            // joined.
            slots[index].result = false;
            slots[index].error.SetFromException(failure);
        }
    }
    runTask(count - 1);
    for (std::thread& worker : workers) worker.join();

    ResetError();
    // The lowest failed index wins, not the earliest failure: if tasks 1 and 3 fail, the caller
    // gets the error of task 1.
    const auto failed =
        std::find_if(slots.begin(), slots.end(), [](const TaskSlot& slot) { return !slot.result; });
    if (failed == slots.end()) return true;
    // The record as the task left it, so that a cancellation stays one.
    if (failed->error.IsSet()) {
        CurrentError().Copy(failed->error);
        return false;
    }
    return ReportError(failed->error.GetMessage());
}

void SplitCount(int count, std::span<RowRange> ranges) {
    const int n = static_cast<int>(ranges.size());
    if (n == 0) return;
    if (count <= n) {
        std::fill(ranges.begin(), ranges.end(), RowRange());
        for (int row = 0; row < count; ++row) ranges[row] = {row, row};
        return;
    }
    int start = 0;
    for (int i = 0; i < n; ++i) {
        // Ten rows in three ranges give 0–2, 3–6 and 7–9.
        const int end =
            i == n - 1 ? count - 1 : RoundToInt(static_cast<double>(count) * (i + 1) / n) - 1;
        ranges[i] = start > end ? RowRange() : RowRange{start, end};
        start = end + 1;
    }
}

void SplitRowRange(int first, int last, std::span<RowRange> ranges) {
    SplitCount(SaturateToInt(int64_t{last} - first + 1), ranges);
    for (RowRange& range : ranges) {
        // An empty range must stay (-1, -1); shifted by a first row of 10 it would look like row
        // 9.
        if (range.start < 0) continue;
        range.start = SaturateToInt(int64_t{range.start} + first);
        range.end = SaturateToInt(int64_t{range.end} + first);
    }
}

bool CBandSplitter::CheckBandSize(int bandHeight) {
    return bandHeight >= 1 || ReportError("分割サイズの値が不正（０以下）です。");
}

bool CBandSplitter::Divide(int bandHeight, int y1, int y2, bool useTasks) {
    if (!CheckBandSize(bandHeight)) return false;
    const int64_t rows = int64_t{std::max(y1, y2)} - std::min(y1, y2) + 1;
    // Rounds up: 100 rows at height 30 give 4 bands, which GetBand then makes 25 rows each.
    int bands = SaturateToInt((rows + bandHeight - 1) / bandHeight);
    if (useTasks && rows >= 101) bands = std::max(bands, GetTaskCount());
    SetBands(bands, y1, y2);
    return true;
}

// `bands` must be at least 1, since GetBandStart divides by it.
void CBandSplitter::SetBands(int bands, int y1, int y2) {
    m_first = std::min(y1, y2);
    m_last = std::max(y1, y2);
    m_rows = SaturateToInt(int64_t{m_last} - m_first + 1);
    m_bands = bands;
}

int CBandSplitter::GetBandStart(int band) const {
    return m_first + RoundToInt(static_cast<double>(m_rows) / m_bands * band);
}

// A band ends one row before the next begins, so there are no gaps or overlaps. With more bands
// than rows, some come out empty, with y2 = y1 − 1.
void CBandSplitter::GetBand(int band, int& y1, int& y2) const {
    y1 = band == 0 ? m_first : GetBandStart(band);
    y2 = band == m_bands - 1 ? m_last : GetBandStart(band + 1) - 1;
}

}  // namespace qmtrace
