// Publishing a batch's outputs together, so that after a crash each is whole
// or absent at the cost of one sync per batch rather than one per file: the
// outputs wait as unpublished files, are made durable with one syncfs per
// file system, then put in place (by several threads when there are many),
// then their folders synced. A batch keeps at most the unpublished files
// its descriptor budget allows open, those of a publish under way included:
// once half of them wait it publishes those and goes on, with a sync each
// time, and an output that would pass the budget waits for that publish.
// With --force, one folder's outputs are put in place one at a time, and a
// name that is one of the batch's own outputs already is not replaced.
#ifndef TOOLS_CUTCONV_FILES_BATCH_PUBLISHER_H
#define TOOLS_CUTCONV_FILES_BATCH_PUBLISHER_H

#include <condition_variable>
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
    // null. Puts outputs in place on up to `threads` threads. Keeps at most
    // `mostUnpublished` outputs open (DescriptorBudget::unpublished).
    BatchPublisher(std::vector<ConvertResult>* results, const PublishHooks* hooks, unsigned threads,
                   size_t mostUnpublished);

    struct Written {
        size_t job;
        PendingOutput output;
        FileIdentity input;
    };

    // Takes a written output, first waiting while the outputs held are as
    // many as allowed; publishes everything waiting when half of them wait
    // and no publish is under way. Any thread may call it.
    void Add(Written written);

    // Publishes what is still waiting; call when no thread adds any more.
    void PublishTheRest();

private:
    void Publish(std::vector<Written>* batch);

    std::vector<ConvertResult>* results_;
    const PublishHooks* hooks_;
    unsigned threads_;
    size_t mostUnpublished_;
    size_t publishAt_;
    std::mutex lock_;
    std::condition_variable published_;
    std::vector<Written> waiting_;
    size_t publishing_ = 0;  // the outputs of the publish under way (one at a time)
    PlacedFiles placed_;     // the outputs put in place that replace
};

#endif
