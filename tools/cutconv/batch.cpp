/*
 * Plans one output per input, converts the jobs on several threads and gives the finished files
 * their names in groups. Each worker draws the next job index, converts into a pending output and
 * hands that to the Publisher, which syncs the data, publishes the names and then syncs the
 * folders. Workers and Publisher share one result vector with a slot per job, and the slot passes
 * to the Publisher together with the output. PrepareDescriptorsForBatch belongs before RunBatch,
 * because the Publisher reads the descriptor limit when it is made.
 */
#include "tools/cutconv/batch.h"

#include <sched.h>
#include <sys/resource.h>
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
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tools/cutconv/file_names.h"
#include "tools/cutconv/output_file.h"
#include "tools/cutconv/progress.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Cuts at the last dot only, so "a.b.cut" gives "a.b". A name whose only dot comes first, such as
// ".cut", stays whole instead of becoming empty.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// An empty folder means the current one; adding a bare slash to it would name the root.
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
    // With an error_code the walk reports failures in `failure` instead of throwing, and the loop
    // ends on them.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, failure);
    for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        // The name is tested first, and the type after it, so a folder called "x.cut" does not
        // become a job.
        if (IsCutName(walk->path()) && walk->is_regular_file(failure)) found.push_back(walk->path());
    }
    if (failure) {
        *error = "cannot search " + folder + ": " + failure.message();
        return false;
    }
    // The file system lists entries in no fixed order. Sorting keeps the job order the same
    // between runs, and with it which job wins when two share an output.
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        // For folder "in" and file "in/a/b.cut" the relative path is "a/b.cut", the sub-folder
        // "a", and the output lands in "out/a" when the output folder is "out". A file directly in
        // "in" has an empty sub-folder and goes to "out" itself.
        const fs::path relative = path.lexically_relative(folder);
        const std::string subfolder = relative.parent_path().string();
        const std::string into = subfolder.empty() ? outputFolder : WithSlash(outputFolder) + subfolder;
        jobs->push_back({path.string(), BatchOutputPath(into, path.string(), format)});
    }
    return true;
}

bool IsFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p for an output's sub-folder.
ConvertResult MakeFolders(const std::string& folder) {
    if (IsFolder(folder)) return ConvertResult();
    std::error_code failure;
    fs::create_directories(folder, failure);
    // Several workers may make the same folder at once. Looking again counts it as a failure only
    // if the folder is still not there.
    if (failure && !IsFolder(folder)) {
        return Fault(ConvertFault::kCannotWrite, "cannot make the folder " + folder + ": " + failure.message());
    }
    return ConvertResult();
}

// Half the descriptors the process may have, at most 4096: a few syncs per
// large batch, and room for the inputs and the threads' own.
size_t UnpublishedFileCapacity() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    const rlim_t half = limit.rlim_cur / 2;
    // A limit of 1024 gives 512 - 64 = 448, one of 256 gives the minimum of 64, and from a half
    // above 4160 on the result stays 4096.
    return half > 4096 + 64 ? 4096 : half > 128 ? static_cast<size_t>(half - 64) : 64;
}

// Written outputs waiting for the batch's sync, then published together.
class Publisher {
public:
    // Keeps both pointers, so the results and the hooks must outlive the publisher, and the vector
    // must not be resized meanwhile.
    Publisher(std::vector<ConvertResult>* results, const BatchHooks* hooks) : results_(results), hooks_(hooks) {
        capacity_ = UnpublishedFileCapacity();
    }

    struct Written {
        size_t job;
        PendingOutput output;
        FileIdentity input;
    };

    // Publishes everything waiting when the open files reach the capacity.
    void Add(Written written) {
        std::vector<Written> full;
        {
            std::lock_guard<std::mutex> hold(lock_);
            waiting_.push_back(std::move(written));
            if (waiting_.size() < capacity_) return;
            // Swapping under the lock and publishing after it lets other workers go on adding
            // during the slow syncs. The worker that filled the list does the publishing itself.
            full.swap(waiting_);
        }
        Publish(&full);
    }

    // For the last, partly filled group. Call it once no thread adds any more, or later outputs
    // would stay waiting.
    void PublishTheRest() {
        std::vector<Written> rest;
        {
            std::lock_guard<std::mutex> hold(lock_);
            rest.swap(waiting_);
        }
        Publish(&rest);
    }

private:
    void Publish(std::vector<Written>* batch) {
        if (batch->empty()) return;
        // One group at a time: a second full group waits here, while Add still accepts outputs
        // because lock_ is not held.
        std::lock_guard<std::mutex> one(publishing_);
        // 1. One syncfs per file system makes every written byte durable.
        std::vector<int> errors(batch->size(), 0);  // per output: its file system's sync error
        std::map<dev_t, int> syncErrors;
        for (size_t i = 0; i < batch->size(); ++i) {
            const int descriptor = (*batch)[i].output.descriptor();
            struct stat status;
            if (fstat(descriptor, &status) != 0) {
                errors[i] = errno;
                continue;
            }
            // The first output on a device pays for the sync and the others reuse its result, an
            // error included: 448 outputs on one disk cost one syncfs.
            auto known = syncErrors.find(status.st_dev);
            if (known == syncErrors.end())
                known = syncErrors.emplace(status.st_dev, syncfs(descriptor) == 0 ? 0 : errno).first;
            errors[i] = known->second;
        }
        for (size_t i = 0; i < batch->size(); ++i) {
            Written& written = (*batch)[i];
            const int error = errors[i];
            // The fault stored here also makes the next step pass over this output, so data that
            // may not have reached the disk never gets its final name.
            if (error != 0) {
                (*results_)[written.job] = Fault(ConvertFault::kCannotWrite,
                                                 "cannot write " + written.output.path() + ": " + std::strerror(error));
                written.output.Discard();
            }
        }
        // Runs after the data sync and before any output of this group is published.
        if (hooks_ != nullptr && hooks_->afterSync) hooks_->afterSync();
        // 2. The names, each linked or renamed into place.
        std::set<std::string> folders;
        size_t published = 0;
        for (Written& written : *batch) {
            if (!Succeeded((*results_)[written.job])) continue;
            (*results_)[written.job] = written.output.Publish(written.input);
            if (Succeeded((*results_)[written.job])) folders.insert(FolderOf(written.output.path()));
            if (hooks_ != nullptr && hooks_->afterPublish) hooks_->afterPublish(++published);
        }
        // 3. The folders, so that the names survive a crash too.
        std::map<std::string, ConvertResult> folderResults;
        for (const std::string& folder : folders) folderResults[folder] = SyncFolder(folder);
        // A folder that cannot be synced fails each output published into it, although the names
        // are already in place.
        for (Written& written : *batch) {
            ConvertResult& result = (*results_)[written.job];
            if (!Succeeded(result)) continue;
            const ConvertResult& synced = folderResults[FolderOf(written.output.path())];
            if (!Succeeded(synced)) result = synced;
        }
        batch->clear();
    }

    std::vector<ConvertResult>* results_;
    const BatchHooks* hooks_;
    size_t capacity_;
    // Guards waiting_ only, and is released before publishing_ is taken, so the two locks are
    // never held together.
    std::mutex lock_;
    std::mutex publishing_;
    std::vector<Written> waiting_;
};

size_t CountFailures(const std::vector<ConvertResult>& results) {
    size_t failed = 0;
    for (const ConvertResult& result : results) failed += Succeeded(result) ? 0 : 1;
    return failed;
}

void DrawProgress(FILE* progress, size_t done, size_t total, size_t failed, double seconds) {
    const std::string line = ProgressLine(done, total, failed, seconds, TerminalColumns(fileno(progress)));
    // The carriage return goes back to the start of the line and the escape sequence erases what a
    // longer earlier line left. With no newline, the text needs the flush to show.
    std::fprintf(progress, "\r%s\033[K", line.c_str());
    std::fflush(progress);
}

}  // namespace

// Only the last part of the input's path is kept, so equal names from different folders give the
// same output; RunBatch catches that.
std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format) {
    return WithSlash(outputFolder) + WithoutExtension(FileNameOf(input)) + FormatExtension(format);
}

// Without `recursive` a folder is planned like a file. When a search fails, `jobs` still holds
// what was planned for earlier inputs, so use it only after true.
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

// Raises the soft limit to the hard one, which needs no privilege, then enlarges the descriptor
// table. Linux can make a process with several threads wait whenever that table grows, so this
// belongs before the workers start.
void PrepareDescriptorsForBatch() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // dup2 to a high number makes the kernel grow the table to hold it.
    const int highest = static_cast<int>(2 * UnpublishedFileCapacity() + 64);
    // dup2 refuses a number at or above the soft limit. A capacity of 448 under a limit of 1024
    // gives 960, which fits.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && static_cast<rlim_t>(highest) < limit.rlim_cur &&
        dup2(STDERR_FILENO, highest) == highest) {
        close(highest);
    }
}

unsigned DefaultThreadCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Counts the CPUs this process may run on, which can be fewer than the machine has, for
    // example under taskset.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell.
    return cores == 0 ? 1 : cores;
}

std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress, const BatchHooks* hooks) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<ConvertResult> results(jobs.size());
    // The workers only read this vector: its elements are packed bits, so writing neighbours from
    // two threads would be a race. The elements of `results` are separate objects, and each job
    // writes its own.
    std::vector<bool> runs(jobs.size(), true);
    // Two inputs of the same name in different folders would race for one output.
    std::map<std::string, size_t> firstWriter;
    for (size_t i = 0; i < jobs.size(); ++i) {
        // With "a/x.cut" and "b/x.cut" going to one folder, the first job keeps the output and the
        // second gets a fault naming "a/x.cut".
        const auto inserted = firstWriter.emplace(jobs[i].output, i);
        if (!inserted.second) {
            results[i] = Fault(ConvertFault::kDuplicateOutput,
                               jobs[i].output + " is also the output of " + jobs[inserted.first->second].input);
            runs[i] = false;
        }
    }

    if (threadCount == 0) threadCount = DefaultThreadCount();
    // More threads than jobs would find nothing to do; an empty batch still gets one, which ends
    // at once.
    if (threadCount > jobs.size()) threadCount = static_cast<unsigned>(std::max<size_t>(jobs.size(), 1));

    std::atomic<size_t> nextJob(0);
    std::atomic<size_t> finished(0);
    std::atomic<size_t> failed(0);
    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    Publisher publisher(&results, hooks);
    // Held by pointer so that it can be destroyed at a chosen point below, before the function
    // ends.
    std::unique_ptr<BackgroundWriteback> writing(new BackgroundWriteback());
    BackgroundWriteback& writeback = *writing;
    auto work = [&]() {
        Workspace workspace;
        // The atomic increment gives each index to one thread; a thread stops when its index is
        // past the end.
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            // Once handed to the publisher, results[i] is the publisher's to write.
            bool converted = false;
            if (runs[i]) {
                results[i] = MakeFolders(FolderOf(jobs[i].output));
                Publisher::Written written{i, PendingOutput(), FileIdentity()};
                if (Succeeded(results[i])) {
                    results[i] = ConvertToPending(jobs[i].input, jobs[i].output, options, &workspace,
                                                  &written.output, &written.input);
                }
                converted = Succeeded(results[i]);
                if (converted) {
                    // This must come before Add, which moves the output and its descriptor away.
                    writeback.Start(written.output.descriptor());  // the disk works while the threads convert
                    publisher.Add(std::move(written));
                }
            }
            if (!converted) ++failed;
            // Skipped and failed jobs count too, or the total would never be reached. Taking the
            // mutex before the signal keeps it from falling between the waiter's check and its
            // sleep, where it would be missed.
            if (++finished == jobs.size()) {
                std::lock_guard<std::mutex> lock(finishedMutex);
                finishedSignal.notify_all();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threadCount; ++t) workers.emplace_back(work);

    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool drawn = false;
    if (progress != nullptr) {
        std::unique_lock<std::mutex> lock(finishedMutex);
        // Wakes at each interval to redraw, or at once when the last job ends. An empty batch
        // meets the condition straight away.
        while (!finishedSignal.wait_for(lock, kProgressInterval, [&] { return finished == jobs.size(); })) {
            // A batch that ends before the delay draws nothing.
            if (seconds() < kProgressDelaySeconds) continue;
            DrawProgress(progress, finished, jobs.size(), failed, seconds());
            drawn = true;
        }
    }
    // After the joins no worker can start a writeback or add an output, so the writeback object
    // can go and the last group is complete.
    for (std::thread& worker : workers) worker.join();
    writing.reset();
    publisher.PublishTheRest();
    if (drawn) {
        // The publishing can still fail outputs: the last line counts them too.
        DrawProgress(progress, jobs.size(), jobs.size(), CountFailures(results), seconds());
        std::fputc('\n', progress);
    }
    return results;
}

// Relies on results[i] belonging to jobs[i]. The failures are flushed before the totals are
// written, so they come first when both streams reach the same terminal.
size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results) {
    const size_t failed = CountFailures(results);
    for (size_t i = 0; i < results.size(); ++i) {
        if (!Succeeded(results[i]))
            std::fprintf(failures, "  %s: %s\n", jobs[i].input.c_str(), DescribeResult(results[i]).c_str());
    }
    std::fflush(failures);
    std::fprintf(summary, "%zu converted, %zu failed\n", results.size() - failed, failed);
    return failed;
}
