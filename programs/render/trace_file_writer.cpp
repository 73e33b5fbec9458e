/*
 * Passes the trace down a chain: recorded calls go to the formatting thread, which replays them
 * into JSON lines and hands full blocks to the file's writer.
 */
#include "programs/render/trace_file_writer.h"

namespace quib::programs {

namespace {
constexpr std::size_t kLinesBlockBytes = std::size_t{1} << 20;
}  // namespace

TraceFileWriter::TraceFileWriter(media::OutputFile& file)
    : file_(file),
      to_file_([this](std::string_view bytes) { file_.write(bytes); }),
      json_([this](std::string_view line) {
        lines_.append(line);
        lines_ += '\n';
      }),
      formatting_([this](std::string_view records) {
        if (lines_.capacity() < kLinesBlockBytes + 4096) lines_.reserve(kLinesBlockBytes + 4096);
        machine::replay_trace(records, json_);
        if (lines_.size() >= kLinesBlockBytes) to_file_.write(lines_);
      }),
      recorder_([this](std::string& records) { formatting_.write(records); }) {}

// Stages are drained from the run's end towards the file, since each one can still feed the next
// until it has finished.
void TraceFileWriter::finish() {
  recorder_.flush();
  formatting_.finish();
  // The formatting thread is idle now: its last lines are ours to hand on.
  to_file_.write(lines_);
  to_file_.finish();
}

}  // namespace quib::programs
