// Many conversions at once, on several threads, with a progress line and a summary.
#ifndef TOOLS_CUTCONV_BATCH_H
#define TOOLS_CUTCONV_BATCH_H

#include <cstddef>
#include <cstdio>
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

// Runs every job on up to `threadCount` threads (0: one per core) and returns
// one result per job, in the jobs' order. Two jobs with the same output: the
// later fails with kDuplicateOutput. A missing sub-folder of an output is
// made. When `progress` is not null and the batch takes longer than
// kProgressDelaySeconds, a progress line is drawn there.
std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress);

// Writes "N converted, M failed" to `summary` and one line per failure to
// `failures`; returns the failure count.
size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results);

#endif
