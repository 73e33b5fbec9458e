# Functions that Asyncify leaves as they are: none of them is ever on the stack while the
# simulation waits for the page. Asyncify cannot see that by itself: every call made where
# an exception may pass goes through a JavaScript wrapper, and it takes each such call (and
# each virtual call) for one that may wait, so without this list it rewrites most of the
# program. What is named here is library code that calls none of ours but destructors and
# constructors, and our code that runs only outside a live run (the survey, the trace). A
# function wrongly named here breaks a wait at run time, not the build: the page's tests go
# through every wait (a seek, a pause, the error report's key, a catch-up, the file fetch).
# Names are as the module's name section spells them; `*` matches anything. A pattern may not
# hold an unbalanced bracket.
set(never_suspends
  # fmt: formats into its own buffers.
  "*fmt::v*"
  # Containers and strings: they call only their elements' constructors and destructors.
  "std::__2::basic_string*"
  "std::__2::vector*"
  "std::__2::__vector_base*"
  "std::__2::__split_buffer*"
  "std::__2::allocator*"
  "void std::__2::allocator_traits*"
  "std::__2::optional*"
  "std::__2::__optional*"
  "std::__2::variant*"
  "std::__2::array*"
  "std::__2::unique_ptr*"
  "std::__2::default_delete*"
  "std::__2::to_string*"
  # Paths, for the native back ends' file lookup.
  "std::__2::__fs::*"
  "void std::__2::__fs::*"
  # Throwing and catching, allocation, and the C library's formatting.
  "__cxxabiv1::*"
  "__cxa_*"
  "std::terminate*"
  "std::runtime_error::*"
  "std::logic_error::*"
  "std::out_of_range::*"
  "std::length_error::*"
  "std::__2::__throw_*"
  "*$std::__2::__throw_*"
  "std::__2::__libcpp_refstring*"
  "operator new*"
  "printf_core"
  "out"
  "pad"
  "snprintf"
  # Ours, never during a live run: the trace's text (the page writes none), the survey (a run
  # in virtual time that waits for nothing) and the page's other entry points.
  "quib::platform::survey_show*"
  "quib_web_survey"
  "quib_web_picture_of"
  "(anonymous namespace)::json_string*")
list(JOIN never_suspends "\n" never_suspends_text)
set(never_suspends_file ${CMAKE_BINARY_DIR}/never_suspends.txt)
file(CONFIGURE OUTPUT ${never_suspends_file} CONTENT "${never_suspends_text}\n")
