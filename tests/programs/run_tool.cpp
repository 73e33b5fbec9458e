/*
 * The child's three standard streams are files in a temporary folder, read back after it exits.
 */
#include "run_tool.h"

namespace quib::test {

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input) {
  TempFolder io;
  const ChildStreams streams{io / "stdin", io / "stdout", io / "stderr"};
  // The temporary stream closes at the end of this statement, so the input is complete before the
  // child starts.
  std::ofstream(streams.input, std::ios::binary) << input;

  std::vector<std::string> argv{bin(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun run;
  run.exit_code = wait_for_child(start_child(argv, streams));
  run.out = read_file(streams.output);
  run.err = read_file(streams.error);
  return run;
}

}  // namespace quib::test
