// Publishing a batch's outputs together, so that after a crash each is whole
// or absent at the cost of one sync per batch rather than one per file: the
// outputs wait as unpublished files, are made durable with one syncfs per
// file system, then put in place (by several threads when there are many),
// then their folders synced. A batch holds
// at most as many unpublished files as it may keep open; past that it
// publishes what it has and goes on, with a sync each time.
#ifndef TOOLS_CUTCONV_FILES_BATCH_PUBLISHER_H
#define TOOLS_CUTCONV_FILES_BATCH_PUBLISHER_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/file_identity.h"
#include "tools/cutconv/files/output_file.h"

// Points in the publishing where the tests stop it.
struct PublishHooks {
    std::function<void()> afterSync;                     // the written outputs are durable, none is published
    std::function<void(size_t published)> afterPublish;  // after each output put in place
};

class BatchPublisher {
public:
    // Writes each output's result into (*results)[its job]; `hooks` may be
    // null. Puts outputs in place on up to `threads` threads.
    BatchPublisher(std::vector<ConvertResult>* results, const PublishHooks* hooks, unsigned threads);

    struct Written {
        size_t job;
        PendingOutput output;
        FileIdentity input;
    };

    // Takes a written output; publishes everything waiting when the open
    // files reach the capacity. Any thread may call it.
    void Add(Written written);

    // Publishes what is still waiting; call when no thread adds any more.
    void PublishTheRest();

private:
    void Publish(std::vector<Written>* batch);

    std::vector<ConvertResult>* results_;
    const PublishHooks* hooks_;
    unsigned threads_;
    size_t capacity_;
    std::mutex lock_;
    std::mutex publishing_;
    std::vector<Written> waiting_;
};

#endif
