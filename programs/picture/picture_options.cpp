/*
 * Turns the command line into checked options and carries out the conversion they ask for. Parsing
 * gives back either options or an exit code whose message has already been written, so the caller
 * converts only when options are present. The run prepares the output, reads the PNG as grey, fits
 * and encodes it for the mode, then writes and commits the bytes. Input and output errors become
 * an exit code here; other exceptions pass on to the caller.
 */
#include "programs/picture/picture_options.h"

#include <cerrno>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "media/output_file.h"
#include "programs/picture/fit_to_screen.h"
#include "programs/picture/png_input.h"
#include "programs/version.h"

namespace quib::programs {

namespace {

// The last offset at which a load still reaches a shown byte.
std::uint16_t last_offset(int mode) {
  // Offsets count from zero, so the last one is the byte count less one: 64000 shown bytes would
  // give 63999.
  return static_cast<std::uint16_t>(
      (mode == 13 ? media::kMode13ShownBytes : media::kMode2ShownBytes) - 1);
}

}  // namespace

ParsedPictureOptions parse_picture_options(int argc, const char* const* argv, std::ostream& out,
                                           std::ostream& err) {
  PictureOptions options;
  std::string input;
  std::string output;
  // Wider than the 16 bits it ends in, so that the range check below sees the number as given;
  // 65537 cut to 16 bits would be 1.
  unsigned offset = 0;
  std::string dither = "floyd";
  CLI::App app{
      fmt::format(
          "Turns a PNG image into a picture file (memory-image format) for either show.\n"
          "The image fills the screen as a 4:3 monitor shows it, its shape kept and its middle\n"
          "cropped; an image of exactly the mode's size is taken pixel for pixel. Images of up\n"
          "to {} million pixels are taken.\n"
          "  --mode 13: 320 x 200, each pixel's colour register its brightness, 0 black to 255 "
          "white.\n"
          "  --mode 2:  640 x 200, dithered to two colours, in the interleaved layout.\n"
          "The data stands aligned on the screen when loaded at --offset.",
          kMostSourcePixels / 1'000'000),
      "quib-picture"};
  // CLI11 keeps references to these variables and fills them during parse, so they must outlive
  // it.
  app.add_option("INPUT", input, "the PNG image")->required();
  app.add_option("OUTPUT", output, "the picture file to write")->required();
  app.add_option("--mode", options.mode, "13 (QUIB_FIN) or 2 (QUIBCGAH)")
      ->required()
      ->check(CLI::IsMember({13, 2}));
  app.add_option("--offset", offset, "where the show loads the file (the CGA show: 11)")
      ->capture_default_str();
  app.add_option("--dither", dither, "floyd, ordered or none (mode 2)")
      ->check(CLI::IsMember({"floyd", "ordered", "none"}))
      ->capture_default_str();
  app.add_flag("-y,--overwrite", options.overwrite, "replace an existing OUTPUT");
  app.set_version_flag("--version", std::string("quib-picture ") + kVersion);
  // Help and version requests are themselves derived from ParseError, so their handlers have to
  // stand before the general one, or they would be reported as usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    errno = 0;  // for the reason, should the writing fail
    out << app.help();
    return {std::nullopt, kPictureDone};
  } catch (const CLI::CallForVersion& e) {
    errno = 0;
    out << e.what() << "\n";
    return {std::nullopt, kPictureDone};
  } catch (const CLI::ParseError& e) {
    err << "quib-picture: " << e.what() << "\n"
        << "Run with --help for more information.\n";
    return {std::nullopt, kPictureUsage};
  }
  // required() asks only that an argument is given; one given as an empty string is refused here.
  for (const auto& [what, name] : {std::pair{"INPUT", &input}, std::pair{"OUTPUT", &output}}) {
    if (name->empty()) {
      err << "quib-picture: " << what << " needs a file name\n";
      return {std::nullopt, kPictureUsage};
    }
  }
  if (output == "-") {
    err << "quib-picture: OUTPUT cannot go to standard output (./- names a file called -)\n";
    return {std::nullopt, kPictureUsage};
  }
  // The bound depends on the mode, so it can be checked only once the whole line is parsed.
  if (offset > last_offset(options.mode)) {
    err << fmt::format(
        "quib-picture: --offset {} lies past the shown video memory of mode {} "
        "(at most {})\n",
        offset, options.mode, last_offset(options.mode));
    return {std::nullopt, kPictureUsage};
  }
  options.input = input;
  options.output = output;
  options.offset = static_cast<std::uint16_t>(offset);
  // The dereference relies on the IsMember check above: a name added there must be known to
  // dither_by_name too.
  options.dither = *media::dither_by_name(dither);
  return {options, kPictureDone};
}

std::vector<std::uint8_t> picture_file_for(const media::GreyImage& image,
                                           const PictureOptions& options) {
  if (options.mode == 13) {
    const auto screen = fit_to_screen(image, media::kMode13Width, media::kMode13Height);
    return media::mode13_picture_file(screen, options.offset);
  }
  // Fitted before dithering: averaging pixels afterwards would mix the two colours into greys
  // again.
  const auto screen = fit_to_screen(image, media::kMode2Width, media::kMode2Height);
  return media::mode2_picture_file(media::dither_two_levels(screen, options.dither),
                                   options.offset);
}

int run_picture(const PictureOptions& options, std::ostream& err) {
  try {
    // The output is made ready before any work, so that a forgotten -y or an unwritable folder
    // costs nothing.
    media::OutputFile output(
        options.output, options.overwrite ? media::Existing::replaced : media::Existing::refused);
    const media::GreyImage image = read_grey_png(options.input);
    output.write(picture_file_for(image, options));
    // A failed read or write jumps past this line, so only a completely written file is committed.
    output.commit();
  } catch (const InputError& e) {
    err << "quib-picture: " << e.what() << "\n";
    return kPictureIoFailed;
  } catch (const media::OutputError& e) {
    err << "quib-picture: " << e.what() << "\n";
    return kPictureIoFailed;
  }
  return kPictureDone;
}

}  // namespace quib::programs
