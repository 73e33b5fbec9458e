#include "programs/render/video/ffmpeg_arguments.h"

#include <fmt/format.h>

namespace quib::programs {

namespace {

// The video for sharing is the canvas doubled, nearest-neighbour: 1280 x 800. An even factor
// keeps each canvas pixel a whole block of 4:2:0 chroma, so colours do not bleed into their
// neighbours.
constexpr int kSharingScale = 2;

// x264's threads, fixed: the stream it makes depends on their number, so a count of its own
// choosing (from the machine's cores) would make other bytes on every other machine. Frame
// threads cost processor time of their own: on two cores the master was fastest with x264 on
// ffmpeg's own thread (a third less processor time than with four threads), the video for
// sharing with two.
constexpr int kLosslessThreads = 1;
constexpr int kSharingThreads = 2;

// Pipes are read in large blocks: with the default small reads ffmpeg spends more time on the
// reads than on copying what they bring.
constexpr const char* kPipeBlockBytes = "1048576";

void add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// The frames need no probing, and probing them would hold up the start until many had come.
void add_no_probing(std::vector<std::string>& args) {
  add(args, {"-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "64", "-blocksize",
             kPipeBlockBytes});
}

void add_inputs(std::vector<std::string>& args, const VideoSettings& settings) {
  add_no_probing(args);
  add(args, {"-f", "avi", "-i", "pipe:0", "-f", "wav", "-i", file_url(settings.sound_file)});
}

// Every output: each picture at its own moment (an empty chunk of the input is a frame that
// repeats the one before, and it stays a repeat, not a new frame), shown at 4:3, and bytes
// that depend only on the input (no version strings, no random identifiers).
void add_common_output(std::vector<std::string>& args) {
  add(args,
      {"-map", "0:v:0", "-map", "1:a:0", "-fps_mode", "passthrough", "-aspect", "4:3", "-flags:v",
       "+bitexact", "-flags:a", "+bitexact", "-fflags", "+bitexact", "-map_metadata", "-1"});
}

}  // namespace

std::string file_url(const std::filesystem::path& path) {
  return std::string(kFileUrl) + path.string();
}

std::vector<std::string> video_arguments(const VideoSettings& settings) {
  std::vector<std::string> args{"-nostdin", "-hide_banner", "-loglevel",
                                "error",    "-fflags",      "+bitexact"};
  add_inputs(args, settings);
  add_common_output(args);
  if (settings.kind == VideoKind::lossless) {
    // Quantizer 0 codes the RGB pictures exactly. Unlike an intra-only codec (FFV1 made 330 MB
    // of the VGA show's distinct pictures) it predicts a picture from the one before, which for
    // these screens (a probe moving over a still picture, a few lines drawn at a time) costs a
    // few hundred bytes a picture. The fastest preset with CABAC added back made files within
    // a few percent of "superfast"'s and "veryfast"'s in a fraction of their time (without it,
    // a third larger); 4 x 4 intra blocks saved 2 % of the VGA master's pictures for a fifth
    // more of the encoder's time. The speaker's band-limited tone takes a fifth less room as
    // WavPack than as FLAC.
    add(args, {"-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-x264-params", "cabac=1",
               "-threads", std::to_string(kLosslessThreads), "-c:a", "wavpack", "-f", "matroska",
               "-y", file_url(settings.file)});
  } else {
    // No B-frames: with them the first picture is shown late and players that read the
    // container's edit list disagree about the length. The fastest preset with CABAC and the
    // deblocking filter added back looks as the "veryfast" preset did (SSIM 0.998 between the
    // two) in about half the encoder's time; the file is larger. AAC's fast coder took a
    // quarter of the default one's time on ffmpeg's own thread, for the VGA show's sound 30 dB
    // above its error where the default reached 26.
    add(args, {"-vf",
               fmt::format("scale=iw*{0}:ih*{0}:flags=neighbor,format=yuv420p", kSharingScale),
               "-c:v",
               "libx264",
               "-preset",
               "ultrafast",
               "-crf",
               "16",
               "-tune",
               "animation",
               "-x264-params",
               "cabac=1:deblock=1,1",
               "-bf",
               "0",
               "-threads",
               std::to_string(kSharingThreads),
               "-c:a",
               "aac",
               "-aac_coder",
               "fast",
               "-profile:a",
               "aac_low",
               "-b:a",
               "192k",
               "-ar",
               std::to_string(settings.sample_rate_hz),
               "-movflags",
               "+faststart",
               "-f",
               "mp4",
               "-y",
               file_url(settings.file)});
  }
  return args;
}

}  // namespace quib::programs
