/*
 * Gives run-time errors their message text and script positions their printed form. Constructing
 * an error looks its number up in a fixed table, and the text found becomes what(). Separately, a
 * source location is squeezed into two 16-bit words, one from the file name and one from the line,
 * which print as a segment and offset pair.
 */
#include "machine/run_time_error.h"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace quib::machine {

namespace {

// The size must follow the number of rows: too small does not compile, too large adds rows with
// number 0 and an empty message.
constexpr std::array<std::pair<int, std::string_view>, 44> kErrorMessageTable = {{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
}};

}  // namespace

std::string_view error_message(int number) {
  for (const auto& [n, message] : kErrorMessageTable)
    if (n == number) return message;
  // Reached for numbers in the table's gaps, such as 8 or 200.
  return "Unprintable error";
}

// The number is stored unchecked. An empty `where` makes run_program report the last operation's
// call site.
RunTimeError::RunTimeError(int number, std::optional<CallSite> where)
    : std::runtime_error(std::string(error_message(number))), number_(number), where_(where) {}

CallSite CallSite::of(const std::source_location& where) {
  // FNV-1a over the file's own name (not its folder, which differs between checkouts).
  std::string_view name = where.file_name();
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  // The cast stops bytes above 127 from being sign-extended into the hash's upper bits; the
  // product wraps modulo 2^32.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Folds the hash by XOR of its halves, so 0x12345678 gives 0x444C. Two files can share a
  // segment, and lines above 65535 wrap.
  return CallSite{static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
                  static_cast<std::uint16_t>(where.line())};
}

std::string CallSite::text() const { return fmt::format("{:04X}:{:04X}", segment, offset); }

}  // namespace quib::machine
