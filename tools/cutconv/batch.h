// Many conversions at once, on several threads, with a progress line and a summary.
#ifndef TOOLS_CUTCONV_BATCH_H
#define TOOLS_CUTCONV_BATCH_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/cutconv/conversion.h"
#include "tools/cutconv/convert_fault.h"

struct BatchJob {
    std::string input;
    std::string output;
};

// OUTDIR/NAME.EXT for the input NAME.cut (or NAME without an extension).
std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format);

// The jobs for converting every input into the folder. With `recursive`, an
// input that is a folder stands for every *.cut file below it (any letter
// case, in name order), whose output goes to the same sub-folder of
// outputFolder. False with `error` set when a folder cannot be searched.
bool PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs, PictureFormat format,
               bool recursive, std::vector<BatchJob>* jobs, std::string* error);

// Call before any thread starts: raises the limit on open files to the hard
// limit and grows the descriptor table, once, to hold the unpublished files
// a batch keeps. (Grown while threads run, the kernel stalls them all for
// some 30 ms at each doubling.)
void PrepareDescriptorsForBatch();

// The threads a batch runs on by default: the cores in this process's CPU
// affinity mask (which taskset and cgroups narrow), at least 1.
unsigned DefaultThreadCount();

// Points in a batch's publishing where the tests stop it.
struct BatchHooks {
    std::function<void()> afterSync;                  // the written outputs are durable, none is published
    std::function<void(size_t published)> afterPublish;  // after each output put in place
};

// Runs every job on up to `threadCount` threads (0: DefaultThreadCount())
// and returns one result per job, in the jobs' order. Two jobs with the same
// output: the later fails with kDuplicateOutput. A missing sub-folder of an
// output is made. When `progress` is not null and the batch takes longer
// than kProgressDelaySeconds, a progress line is drawn there.
//
// Every output is whole or absent, also after a crash, at the cost of one
// sync per batch rather than one per file: the outputs are written as
// unpublished files, then made durable with one syncfs per file system,
// then put in place, then their folders synced. (A batch holds at most as
// many unpublished files as it may keep open; past that it publishes what
// it has and goes on, with a sync each time.)
std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress, const BatchHooks* hooks = nullptr);

// Writes "N converted, M failed" to `summary` and one line per failure to
// `failures`; returns the failure count.
size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results);

#endif
