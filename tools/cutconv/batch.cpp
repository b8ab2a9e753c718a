#include "tools/cutconv/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "tools/cutconv/file_names.h"
#include "tools/cutconv/output_file.h"
#include "tools/cutconv/progress.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string WithSlash(const std::string& folder) {
    if (folder.empty()) return "./";
    return folder.back() == '/' ? folder : folder + "/";
}

bool IsCutName(const fs::path& path) { return FormatFromPath(path.filename().string()) == PictureFormat::kCut; }

// Every *.cut below `folder`, sorted, as jobs whose outputs keep their sub-folders.
bool PlanFolder(const std::string& outputFolder, const std::string& folder, PictureFormat format,
                std::vector<BatchJob>* jobs, std::string* error) {
    std::error_code failure;
    std::vector<fs::path> found;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, failure);
    for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        if (IsCutName(walk->path()) && walk->is_regular_file(failure)) found.push_back(walk->path());
    }
    if (failure) {
        *error = "cannot search " + folder + ": " + failure.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        const fs::path relative = path.lexically_relative(folder);
        const std::string subfolder = relative.parent_path().string();
        const std::string into = subfolder.empty() ? outputFolder : WithSlash(outputFolder) + subfolder;
        jobs->push_back({path.string(), BatchOutputPath(into, path.string(), format)});
    }
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p for an output's sub-folder.
ConvertResult MakeFolders(const std::string& folder) {
    if (IsFolder(folder)) return ConvertResult();
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure && !IsFolder(folder)) {
        return Fault(ConvertFault::kCannotWrite, "cannot make the folder " + folder + ": " + failure.message());
    }
    return ConvertResult();
}

void DrawProgress(FILE* progress, size_t done, size_t total, size_t failed, double seconds) {
    const std::string line = ProgressLine(done, total, failed, seconds, TerminalColumns(fileno(progress)));
    std::fprintf(progress, "\r%s\033[K", line.c_str());
    std::fflush(progress);
}

}  // namespace

std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format) {
    return WithSlash(outputFolder) + WithoutExtension(FileNameOf(input)) + FormatExtension(format);
}

bool PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs, PictureFormat format,
               bool recursive, std::vector<BatchJob>* jobs, std::string* error) {
    jobs->clear();
    for (const std::string& input : inputs) {
        if (recursive && IsFolder(input)) {
            if (!PlanFolder(outputFolder, input, format, jobs, error)) return false;
        } else {
            jobs->push_back({input, BatchOutputPath(outputFolder, input, format)});
        }
    }
    return true;
}

std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress) {
    const auto start = std::chrono::steady_clock::now();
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
    if (threadCount > jobs.size()) threadCount = static_cast<unsigned>(std::max<size_t>(jobs.size(), 1));

    std::atomic<size_t> nextJob(0);
    std::atomic<size_t> finished(0);
    std::atomic<size_t> failed(0);
    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    auto work = [&]() {
        Workspace workspace;
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            if (runs[i]) {
                results[i] = MakeFolders(FolderOf(jobs[i].output));
                if (Succeeded(results[i])) results[i] = ConvertFile(jobs[i].input, jobs[i].output, options, &workspace);
            }
            if (!Succeeded(results[i])) ++failed;
            if (++finished == jobs.size()) {
                std::lock_guard<std::mutex> lock(finishedMutex);
                finishedSignal.notify_all();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threadCount; ++t) workers.emplace_back(work);

    if (progress != nullptr) {
        auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        bool drawn = false;
        std::unique_lock<std::mutex> lock(finishedMutex);
        while (!finishedSignal.wait_for(lock, kProgressInterval, [&] { return finished == jobs.size(); })) {
            if (seconds() < kProgressDelaySeconds) continue;
            DrawProgress(progress, finished, jobs.size(), failed, seconds());
            drawn = true;
        }
        if (drawn) {
            DrawProgress(progress, jobs.size(), jobs.size(), failed, seconds());
            std::fputc('\n', progress);
        }
    }
    for (std::thread& worker : workers) worker.join();
    return results;
}

size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results) {
    size_t failed = 0;
    for (const ConvertResult& result : results) failed += Succeeded(result) ? 0 : 1;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!Succeeded(results[i]))
            std::fprintf(failures, "  %s: %s\n", jobs[i].input.c_str(), DescribeResult(results[i]).c_str());
    }
    std::fflush(failures);
    std::fprintf(summary, "%zu converted, %zu failed\n", results.size() - failed, failed);
    return failed;
}
