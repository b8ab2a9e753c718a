#include "tools/cutconv/files/batch_publisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/cutconv/files/file_paths.h"

namespace {

// A thread of its own links at least this many outputs.
constexpr size_t kOutputsPerLinkingThread = 64;

}  // namespace

BatchPublisher::BatchPublisher(std::vector<ConvertResult>* results, const PublishHooks* hooks, unsigned threads,
                               size_t mostUnpublished)
    : results_(results),
      hooks_(hooks),
      threads_(threads == 0 ? 1 : threads),
      mostUnpublished_(std::max<size_t>(1, mostUnpublished)),
      publishAt_(std::max<size_t>(1, mostUnpublished / 2)) {}

void BatchPublisher::Add(Written written) {
    std::vector<Written> batch;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The output stays open meanwhile: the budget counts it as its worker's.
        published_.wait(hold, [this] { return waiting_.size() + publishing_ < mostUnpublished_; });
        waiting_.push_back(std::move(written));
        if (publishing_ != 0 || waiting_.size() < publishAt_) return;
        batch.swap(waiting_);
        publishing_ = batch.size();
    }
    Publish(&batch);
    {
        std::lock_guard<std::mutex> hold(lock_);
        publishing_ = 0;
    }
    published_.notify_all();
}

void BatchPublisher::PublishTheRest() {
    std::vector<Written> rest;
    {
        std::lock_guard<std::mutex> hold(lock_);
        rest.swap(waiting_);
    }
    Publish(&rest);
}

void BatchPublisher::Publish(std::vector<Written>* batch) {
    if (batch->empty()) return;
    // 1. One syncfs per file system makes every written byte durable.
    std::map<dev_t, int> syncErrors;
    for (Written& written : *batch) {
        auto known = syncErrors.find(written.output.device());
        if (known == syncErrors.end()) {
            const int descriptor = written.output.descriptor();
            known = syncErrors.emplace(written.output.device(), syncfs(descriptor) == 0 ? 0 : errno).first;
        }
        if (known->second != 0) {
            (*results_)[written.job] = Fault(ConvertFault::kCannotWrite,
                                             "cannot write " + written.output.path() + ": " + std::strerror(known->second));
            written.output.Discard();
        }
    }
    if (hooks_ != nullptr && hooks_->afterSync) hooks_->afterSync();
    // 2. The names, each linked or renamed into place, on several threads for
    // many outputs: a link costs some 30 us of path walking in the kernel, which
    // would otherwise be the whole batch's tail on one core. A replacement
    // looks at what has the name, then renames over it: two names that the
    // folder takes for one (A.png and a.png where case is ignored) must not
    // both pass the look before either is in place, so a folder's
    // replacements go one at a time, known by the folder's identity.
    std::map<std::pair<dev_t, ino_t>, std::mutex> folderLocks;
    std::map<std::string, std::mutex*> lockOfFolder;
    std::vector<std::mutex*> lockOf(batch->size(), nullptr);
    for (size_t i = 0; i < batch->size(); ++i) {
        const PendingOutput& output = (*batch)[i].output;
        if (!output.replaces()) continue;
        const std::string folder = FolderOf(output.path());
        auto known = lockOfFolder.find(folder);
        if (known == lockOfFolder.end()) {
            struct stat status;
            const bool found = stat(folder.c_str(), &status) == 0;
            std::mutex* lock = &folderLocks[{found ? status.st_dev : 0, found ? status.st_ino : 0}];
            known = lockOfFolder.emplace(folder, lock).first;
        }
        lockOf[i] = known->second;
    }
    std::atomic<size_t> next(0), published(0);
    std::vector<std::set<std::string>> folders(std::max<size_t>(1, std::min<size_t>(threads_, batch->size() / kOutputsPerLinkingThread)));
    auto link = [&](std::set<std::string>* linkedInto) {
        for (size_t i = next++; i < batch->size(); i = next++) {
            Written& written = (*batch)[i];
            ConvertResult& result = (*results_)[written.job];
            if (!Succeeded(result)) continue;
            if (lockOf[i] != nullptr) {
                std::lock_guard<std::mutex> oneAtATime(*lockOf[i]);
                result = written.output.Publish(written.input, &placed_);
                if (Succeeded(result)) placed_.Add(written.output.identity(), written.output.path());
            } else {
                result = written.output.Publish(written.input);
            }
            if (Succeeded(result)) linkedInto->insert(FolderOf(written.output.path()));
            if (hooks_ != nullptr && hooks_->afterPublish) hooks_->afterPublish(++published);
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < folders.size(); ++t) helpers.emplace_back(link, &folders[t]);
    } catch (const std::system_error&) {
        // Fewer helpers than asked for: this thread links what they leave.
    }
    link(&folders[0]);
    for (std::thread& helper : helpers) helper.join();
    // 3. The folders, so that the names survive a crash too.
    std::map<std::string, ConvertResult> folderResults;
    for (const std::set<std::string>& linkedInto : folders) {
        for (const std::string& folder : linkedInto) {
            if (folderResults.count(folder) == 0) folderResults[folder] = SyncFolder(folder);
        }
    }
    for (Written& written : *batch) {
        ConvertResult& result = (*results_)[written.job];
        if (!Succeeded(result)) continue;
        const ConvertResult& synced = folderResults[FolderOf(written.output.path())];
        if (!Succeeded(synced)) result = synced;
    }
    batch->clear();
}
