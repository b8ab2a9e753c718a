// Many conversions at once, across all cores, with a progress bar and a summary.
#ifndef TOOLS_CUTCONV_BATCH_H
#define TOOLS_CUTCONV_BATCH_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cutconv/conversion.h"
#include "tools/cutconv/convert_fault.h"

// A batch shows a progress bar only when it has at least this many files.
constexpr size_t kProgressMinimumFiles = 16;

struct BatchJob {
    std::string input;
    std::string output;
};

// OUTDIR/NAME.EXT for the input NAME.cut (or NAME without an extension).
std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format);

// The jobs for converting every input into the folder.
std::vector<BatchJob> PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs,
                                PictureFormat format);

// Runs every job on up to `threadCount` threads (0: one per core) and returns
// one result per job, in the jobs' order. Two jobs with the same output: the
// later fails with kDuplicateOutput. When `progress` is not null a bar is
// drawn there while the batch runs.
std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, bool replace, unsigned threadCount,
                                    FILE* progress);

// "[##########          ] 12/24", `barWidth` cells wide.
std::string ProgressBarText(size_t done, size_t total, size_t barWidth);

// Writes "N converted, M failed" and one line per failure; returns the failure count.
size_t PrintBatchSummary(FILE* out, const std::vector<BatchJob>& jobs, const std::vector<ConvertResult>& results);

#endif
