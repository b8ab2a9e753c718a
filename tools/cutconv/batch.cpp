#include "tools/cutconv/batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "tools/cutconv/file_names.h"

namespace {

constexpr size_t kProgressBarCells = 40;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void DrawProgress(FILE* progress, size_t done, size_t total) {
    std::fprintf(progress, "\r%s", ProgressBarText(done, total, kProgressBarCells).c_str());
    std::fflush(progress);
}

}  // namespace

std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format) {
    std::string folder = outputFolder;
    if (folder.empty()) folder = ".";
    if (folder.back() != '/') folder += '/';
    return folder + WithoutExtension(FileNameOf(input)) + FormatExtension(format);
}

std::vector<BatchJob> PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs,
                                PictureFormat format) {
    std::vector<BatchJob> jobs;
    for (const std::string& input : inputs) jobs.push_back({input, BatchOutputPath(outputFolder, input, format)});
    return jobs;
}

std::string ProgressBarText(size_t done, size_t total, size_t barWidth) {
    const size_t filled = total == 0 ? barWidth : done * barWidth / total;
    return "[" + std::string(filled, '#') + std::string(barWidth - filled, ' ') + "] " + std::to_string(done) +
           "/" + std::to_string(total);
}

std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, bool replace, unsigned threadCount,
                                    FILE* progress) {
    std::vector<ConvertResult> results(jobs.size());
    std::vector<bool> runs(jobs.size(), true);
    // Two inputs of the same name in different folders would race for one output.
    std::map<std::string, size_t> firstWriter;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto inserted = firstWriter.emplace(jobs[i].output, i);
        if (!inserted.second) {
            results[i] = Fault(ConvertFault::kDuplicateOutput,
                               jobs[i].output + " is also the output of " + jobs[inserted.first->second].input);
            runs[i] = false;
        }
    }

    if (threadCount == 0) threadCount = std::thread::hardware_concurrency();
    if (threadCount == 0) threadCount = 1;
    if (threadCount > jobs.size()) threadCount = static_cast<unsigned>(jobs.size());

    std::atomic<size_t> nextJob(0);
    std::atomic<size_t> finished(0);
    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    auto work = [&]() {
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            if (runs[i]) results[i] = ConvertFile(jobs[i].input, jobs[i].output, replace);
            if (++finished == jobs.size()) {
                std::lock_guard<std::mutex> lock(finishedMutex);
                finishedSignal.notify_all();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threadCount; ++t) workers.emplace_back(work);

    if (progress != nullptr) {
        std::unique_lock<std::mutex> lock(finishedMutex);
        while (!finishedSignal.wait_for(lock, kProgressInterval, [&] { return finished == jobs.size(); })) {
            DrawProgress(progress, finished, jobs.size());
        }
        DrawProgress(progress, jobs.size(), jobs.size());
        std::fputc('\n', progress);
    }
    for (std::thread& worker : workers) worker.join();
    return results;
}

size_t PrintBatchSummary(FILE* out, const std::vector<BatchJob>& jobs, const std::vector<ConvertResult>& results) {
    size_t failed = 0;
    for (const ConvertResult& result : results) failed += Succeeded(result) ? 0 : 1;
    std::fprintf(out, "%zu converted, %zu failed\n", results.size() - failed, failed);
    for (size_t i = 0; i < results.size(); ++i) {
        if (!Succeeded(results[i])) std::fprintf(out, "  %s: %s\n", jobs[i].input.c_str(), DescribeResult(results[i]).c_str());
    }
    return failed;
}
