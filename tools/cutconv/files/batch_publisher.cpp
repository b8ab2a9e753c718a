#include "files/batch_publisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "files/descriptors.h"
#include "files/file_paths.h"

BatchPublisher::BatchPublisher(std::vector<ConvertResult>* results, const PublishHooks* hooks)
    : results_(results), hooks_(hooks), capacity_(UnpublishedFileCapacity()) {}

void BatchPublisher::Add(Written written) {
    std::vector<Written> full;
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_.push_back(std::move(written));
        if (waiting_.size() < capacity_) return;
        full.swap(waiting_);
    }
    Publish(&full);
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
        auto known = syncErrors.find(status.st_dev);
        if (known == syncErrors.end()) known = syncErrors.emplace(status.st_dev, syncfs(descriptor) == 0 ? 0 : errno).first;
        errors[i] = known->second;
    }
    for (size_t i = 0; i < batch->size(); ++i) {
        Written& written = (*batch)[i];
        if (errors[i] != 0) {
            (*results_)[written.job] =
                Fault(ConvertFault::kCannotWrite, "cannot write " + written.output.path() + ": " + std::strerror(errors[i]));
            written.output.Discard();
        }
    }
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
    for (Written& written : *batch) {
        ConvertResult& result = (*results_)[written.job];
        if (!Succeeded(result)) continue;
        const ConvertResult& synced = folderResults[FolderOf(written.output.path())];
        if (!Succeeded(synced)) result = synced;
    }
    batch->clear();
}
