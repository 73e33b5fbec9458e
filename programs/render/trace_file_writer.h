#pragma once
// The trace into a file, made beside the run: the run only records its calls
// (machine/trace_recording.h); a thread of its own turns the records into JSON lines, and
// another hands the lines to the file. The file's bytes are those the calls write directly.
#include <string>

#include "machine/trace.h"
#include "machine/trace_recording.h"
#include "media/output_file.h"
#include "programs/render/background_writer.h"

namespace quib::programs {

class TraceFileWriter {
 public:
  explicit TraceFileWriter(media::OutputFile& file);
  TraceFileWriter(const TraceFileWriter&) = delete;
  TraceFileWriter& operator=(const TraceFileWriter&) = delete;

  // What the machine writes its trace to.
  machine::Trace& trace() { return recorder_; }
  // Every line written into the file (not closed). Throws media::OutputError.
  void finish();

 private:
  media::OutputFile& file_;
  BackgroundWriter to_file_;         // blocks of lines
  std::string lines_;                // the lines made so far, on the formatting thread
  machine::Trace json_;              // writes the lines, on the formatting thread
  BackgroundWriter formatting_;      // blocks of records
  machine::TraceRecorder recorder_;  // on the run's thread
};

}  // namespace quib::programs
