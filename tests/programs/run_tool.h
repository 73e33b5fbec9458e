#pragma once
// Runs one of the built programs with arguments and standard input, and keeps what it wrote.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_output.h"
#include "tests/support/temp_folder.h"

namespace quib::test {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = {});

}  // namespace quib::test
