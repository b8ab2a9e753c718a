/*
 * Plans a batch of conversions, runs it on a pool of threads and prints the tally. PlanBatch pairs
 * inputs with output paths and keeps unreadable folders as jobs that have already failed. RunBatch
 * returns one result under each job's index, and PrintBatchSummary uses that index to name the
 * input that failed. Workers draw jobs from a shared atomic counter and hand finished files to one
 * publisher, while the calling thread draws progress. Results are final only after the workers are
 * joined, the writeback has ended and the remaining outputs are published.
 */
#include "tools/cutconv/program/batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/cutconv/files/descriptors.h"
#include "tools/cutconv/files/file_paths.h"
#include "tools/cutconv/files/folder_search.h"
#include "tools/cutconv/files/writeback.h"
#include "tools/cutconv/program/progress.h"

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The pictures below `folder` as jobs whose outputs keep their sub-folders.
void PlanFolder(const std::string& outputFolder, const std::string& folder, PictureFormat format,
                std::vector<BatchJob>* jobs) {
    // Decides the direction of the search: a CUT output takes readable pictures that are not CUT
    // already, any other output takes CUT files only.
    const bool toCut = format == PictureFormat::kCut;
    const FolderSearch search = SearchFolder(folder, [toCut](const std::string& name) {
        const bool isCut = FormatFromPath(name) == PictureFormat::kCut;
        return toCut ? !isCut && HasReadableExtension(name) : isCut;
    });
    // Each unreadable folder becomes a job with no output and its fault already set, so it counts
    // as a failure in the summary.
    for (const FolderSearch::Unreadable& unreadable : search.unreadable) {
        jobs->push_back({unreadable.folder, "", Fault(ConvertFault::kCannotRead, "cannot read the folder: " + unreadable.reason)});
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& path : search.files) {
        // With folder "in" and output folder "out", "in/a/b/x.cut" becomes "a/b/x.cut" and its
        // output goes into out/a/b. A file directly in the folder has no slash left and goes into
        // out itself.
        const std::string relative = path.substr(prefix.size());
        const size_t slash = relative.rfind('/');
        const std::string into = slash == std::string::npos ? outputFolder : PathIn(outputFolder, relative.substr(0, slash));
        jobs->push_back({path, BatchOutputPath(into, path, format), ConvertResult()});
    }
}

size_t CountFailures(const std::vector<ConvertResult>& results) {
    size_t failed = 0;
    for (const ConvertResult& result : results) failed += Succeeded(result) ? 0 : 1;
    return failed;
}

void DrawProgress(FILE* progress, size_t done, size_t total, size_t failed, double seconds) {
    const std::string line = ProgressLine(done, total, failed, seconds, TerminalColumns(fileno(progress)));
    // The carriage return goes back to the line's start and the escape sequence erases what a
    // longer earlier line left. Without a newline the text could stay buffered, hence the flush.
    std::fprintf(progress, "\r%s\033[K", line.c_str());
    std::fflush(progress);
}

}  // namespace

std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format) {
    // Drops the input's folder, so a/x.cut and b/x.cut get the same output; RunBatch catches that.
    return PathIn(outputFolder, WithoutExtension(FileNameOf(input)) + FormatExtension(format));
}

std::vector<BatchJob> PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs,
                                PictureFormat format, bool recursive) {
    std::vector<BatchJob> jobs;
    for (const std::string& input : inputs) {
        if (recursive && IsFolder(input)) {
            PlanFolder(outputFolder, input, format, &jobs);
        } else {
            jobs.push_back({input, BatchOutputPath(outputFolder, input, format), ConvertResult()});
        }
    }
    return jobs;
}

unsigned DefaultThreadCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The call can fail where the system has more CPUs than cpu_set_t can hold; the count below
    // then stands in, and it may be 0 when unknown.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress, const PublishHooks* hooks) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<ConvertResult> results(jobs.size());
    // Written only before the threads start. vector<bool> packs its flags into shared words, so
    // writes from several workers would race.
    std::vector<bool> runs(jobs.size(), true);
    // Two inputs of the same name in different folders would race for one output.
    std::map<std::string, size_t> firstWriter;
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Skipped before the duplicate check, or the empty outputs of two unreadable folders would
        // clash with each other.
        if (!Succeeded(jobs[i].planned)) {
            results[i] = jobs[i].planned;
            runs[i] = false;
            continue;
        }
        const auto inserted = firstWriter.emplace(jobs[i].output, i);
        if (!inserted.second) {
            results[i] = Fault(ConvertFault::kDuplicateOutput,
                               jobs[i].output + " is also the output of " + jobs[inserted.first->second].input);
            runs[i] = false;
        }
    }

    if (threadCount == 0) threadCount = DefaultThreadCount();
    // Threads beyond the job count would find nothing to do; the lower bound of 1 keeps the count
    // above zero for an empty batch.
    if (threadCount > jobs.size()) threadCount = static_cast<unsigned>(std::max<size_t>(jobs.size(), 1));
    const DescriptorBudget budget = PlanDescriptors(threadCount);
    threadCount = budget.workers;
    NewFileMode();  // read while no worker makes folders or files

    std::atomic<size_t> nextJob(0);
    std::atomic<size_t> finished(0);
    std::atomic<size_t> failed(0);
    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    BatchPublisher publisher(&results, hooks, threadCount, budget.unpublished);
    // Held by pointer so that it can be ended before the last publishing instead of at the end of
    // the function.
    std::unique_ptr<BackgroundWriteback> writing(new BackgroundWriteback(budget.writeback));
    BackgroundWriteback& writeback = *writing;
    auto work = [&]() {
        Workspace workspace;
        workspace.ReserveForTheLargestPicture();
        // Each increment yields a different index, so no two workers take the same job.
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            // Once handed to the publisher, results[i] is the publisher's to write.
            bool converted = false;
            if (runs[i]) {
                results[i] = MakeFolders(FolderOf(jobs[i].output));
                BatchPublisher::Written written{i, PendingOutput(), FileIdentity()};
                if (Succeeded(results[i])) {
                    results[i] = ConvertToPending(jobs[i].input, jobs[i].output, options, &workspace, &written.output,
                                                  &written.input);
                }
                // Kept in a local because reading results[i] after Add could race with the
                // publisher.
                converted = Succeeded(results[i]);
                if (converted) {
                    // The disk works while the threads convert (a file kept in memory waits for no disk).
                    if (!written.output.inMemory()) writeback.Start(written.output.descriptor());
                    // Comes after Start, since the move takes the pending output out of `written`.
                    publisher.Add(std::move(written));
                }
            }
            // Jobs that were never run count here too, so planned failures and duplicates show in
            // the progress line.
            if (!converted) ++failed;
            if (++finished == jobs.size()) {
                // Taking the mutex keeps the signal from falling between the waiter's check of the
                // count and its sleep.
                std::lock_guard<std::mutex> lock(finishedMutex);
                finishedSignal.notify_all();
            }
        }
    };
    // As many threads as the system gives, and at least this one.
    std::vector<std::thread> workers;
    // If a thread cannot be started, those already running still drain the shared counter; with
    // none at all, the calling thread does the work itself.
    try {
        for (unsigned t = 0; t < threadCount; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    if (workers.empty()) work();

    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool drawn = false;
    if (progress != nullptr) {
        std::unique_lock<std::mutex> lock(finishedMutex);
        // False means that the interval passed with jobs still open. An empty batch satisfies the
        // condition at once and draws nothing.
        while (!finishedSignal.wait_for(lock, kProgressInterval, [&] { return finished == jobs.size(); })) {
            if (seconds() < kProgressDelaySeconds) continue;
            DrawProgress(progress, finished, jobs.size(), failed, seconds());
            drawn = true;
        }
    }
    for (std::thread& worker : workers) worker.join();
    // No worker can call Start any more once all are joined.
    writing.reset();
    publisher.PublishTheRest();
    if (drawn) {
        // The publishing can still fail outputs: the last line counts them too.
        DrawProgress(progress, jobs.size(), jobs.size(), CountFailures(results), seconds());
        std::fputc('\n', progress);
    }
    return results;
}

size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results) {
    const size_t failed = CountFailures(results);
    for (size_t i = 0; i < results.size(); ++i) {
        if (!Succeeded(results[i]))
            std::fprintf(failures, "  %s: %s\n", jobs[i].input.c_str(), DescribeResult(results[i]).c_str());
    }
    // Puts the failure lines ahead of the count where both streams end up in the same place.
    std::fflush(failures);
    std::fprintf(summary, "%zu converted, %zu failed\n", results.size() - failed, failed);
    return failed;
}
