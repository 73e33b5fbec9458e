#include "programs/render/video/ffmpeg_arguments.h"

#include <fmt/format.h>

#include "programs/render/video/sound_rates.h"

namespace quib::programs {

namespace {

// The video for sharing is the canvas doubled, nearest-neighbour: 1280 x 800. An even factor
// keeps each canvas pixel a whole block of 4:2:0 chroma, so colours do not bleed into their
// neighbours.
constexpr int kSharingScale = 2;

// x264's threads, fixed: the stream it makes depends on their number, so a count of its own
// choosing (from the machine's cores) would make other bytes on every other machine. Frame
// threads cost processor time of their own: on two cores the video for sharing was fastest
// with two.
constexpr int kSharingThreads = 2;

// The lossless video's pictures between two that are coded whole, the points a player seeks
// to without decoding from further back: a whole picture of the VGA show takes 27 kB, one
// coded from the one before 350 bytes. (ffmpeg's ZMBV encoder takes its keyframe interval from
// -keyint_min; it ignores -g.)
constexpr int kLosslessKeyframeEvery = 250;

// Pipes are read in large blocks: with the default small reads ffmpeg spends more time on the
// reads than on copying what they bring.
constexpr const char* kPipeBlockBytes = "1048576";

void add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// The streams need no probing, and probing them would hold up the start until many frames had
// come.
void add_no_probing(std::vector<std::string>& args) {
  add(args, {"-probesize", "32", "-analyzeduration", "0", "-blocksize", kPipeBlockBytes});
}

// One input: given two, ffmpeg reads each on a thread of its own and, whenever the pipe's
// thread has nothing queued, sleeps 10 ms. ffmpeg alone took 2.5 s on the VGA master's frames
// and sound that way, 1.8 s on them in one stream (x264's master: 4.1 s and 2.5 s).
void add_inputs(std::vector<std::string>& args) {
  add_no_probing(args);
  add(args, {"-f", "avi", "-i", "pipe:0"});
}

// Every output: each picture at its own moment (an empty chunk of the input is a frame that
// repeats the one before, and it stays a repeat, not a new frame), shown at 4:3, and bytes
// that depend only on the input (no version strings, no random identifiers).
void add_common_output(std::vector<std::string>& args) {
  add(args,
      {"-map", "0:v:0", "-map", "0:a:0", "-fps_mode", "passthrough", "-aspect", "4:3", "-flags:v",
       "+bitexact", "-flags:a", "+bitexact", "-fflags", "+bitexact", "-map_metadata", "-1"});
}

}  // namespace

std::string file_url(const std::filesystem::path& path) {
  return std::string(kFileUrl) + path.string();
}

std::vector<std::string> video_arguments(const VideoSettings& settings) {
  std::vector<std::string> args{"-nostdin", "-hide_banner", "-loglevel",
                                "error",    "-fflags",      "+bitexact"};
  add_inputs(args);
  add_common_output(args);
  if (settings.kind == VideoKind::lossless) {
    // ZMBV (Zip Motion Blocks Video): each picture as 16 x 16 blocks, each one a block of the
    // picture before (moved by a pixel at most) or its difference from one, through one zlib
    // stream. It codes palette pictures, so they come as palette indices (palette_indexer.h), exact
    // and a third of the bytes. The VGA show on two cores, whole renders taken in turns with the
    // sound in WavPack: 2.5 s, 1.9 MB of pictures. x264 in RGB at quantizer 0 (the fastest preset
    // with CABAC, one thread) took 3.4 s for 10 MB of pictures from the same kind of stream, its
    // pictures three times the bytes through the pipe; two frame threads, sliced threads, an
    // endless keyframe interval or CAVLC saved at most a third of its time, CAVLC for 27 MB. ZMBV's
    // zlib at level 1 is the fastest that compresses (level 6: seven times the time for a file 8 %
    // smaller; level 0: 27 MB); a search over 8 pixels took 2.2 times as long for 0.5 %. Intra-only
    // codecs make hundreds of megabytes (FFV1 330 MB); Flash Screen Video took 25 s, QuickTime
    // Animation made 90 MB. Players built on FFmpeg's decoders (ffplay, mpv, VLC, Kodi) play ZMBV;
    // browsers and hardware decoders play neither it nor RGB H.264.
    // The speaker's band-limited tone takes a fifth less room as WavPack than as FLAC, but
    // beside ZMBV WavPack took ffmpeg's thread 2.8 s of processor time, FLAC 2.1 s and no
    // sound 1.6 s: the VGA render 2.3 s against 1.8 s, for a file of 16.3 MB against 13.2 MB.
    const bool flac = lossless_sound_at(settings.sample_rate_hz) == LosslessSound::flac;
    add(args, {"-c:v", "zmbv", "-compression_level", "1", "-me_range", "1", "-keyint_min",
               std::to_string(kLosslessKeyframeEvery), "-c:a", flac ? "flac" : "wavpack", "-f",
               "matroska", "-y", file_url(settings.file)});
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
