// Many conversions at once, on several threads, with a progress line and a summary.
#ifndef TOOLS_CUTCONV_PROGRAM_BATCH_H
#define TOOLS_CUTCONV_PROGRAM_BATCH_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/batch_publisher.h"
#include "tools/cutconv/formats/picture_format.h"
#include "tools/cutconv/program/conversion.h"

struct BatchJob {
    std::string input;
    std::string output;
    ConvertResult planned;  // a failure found when planning (a folder that cannot be read): not run
};

// OUTDIR/NAME.EXT for the input NAME.cut (or NAME without an extension).
std::string BatchOutputPath(const std::string& outputFolder, const std::string& input, PictureFormat format);

// The jobs for converting every input into the folder. With `recursive`, an
// input that is a folder stands for the pictures below it, in name order,
// whose outputs go to the same sub-folders of outputFolder: every *.cut file
// (any letter case), or for a CUT output every picture of the other formats
// cutconv reads. A folder that cannot be read is a job that failed.
std::vector<BatchJob> PlanBatch(const std::string& outputFolder, const std::vector<std::string>& inputs,
                                PictureFormat format, bool recursive);

// The threads a batch runs on by default: the cores in this process's CPU
// affinity mask (which taskset and cgroups narrow), at least 1.
unsigned DefaultThreadCount();

// Runs every job on up to `threadCount` threads (0: DefaultThreadCount()),
// fewer where the limit on open files allows fewer (files/descriptors.h),
// and returns one result per job, in the jobs' order. Two jobs with the same
// output: the later fails with kDuplicateOutput; so does, replacing, the
// second put in place of two outputs the target takes for one file (names
// that differ in case only where case is ignored). A missing sub-folder of
// an output is made. When `progress` is not null and the batch takes longer
// than kProgressDelaySeconds, a progress line is drawn there. The outputs
// are published together (files/batch_publisher.h): whole or absent, also
// after a crash.
std::vector<ConvertResult> RunBatch(const std::vector<BatchJob>& jobs, const ConvertOptions& options,
                                    unsigned threadCount, FILE* progress, const PublishHooks* hooks = nullptr);

// Writes "N converted, M failed" to `summary` and one line per failure to
// `failures`; returns the failure count.
size_t PrintBatchSummary(FILE* summary, FILE* failures, const std::vector<BatchJob>& jobs,
                         const std::vector<ConvertResult>& results);

#endif
