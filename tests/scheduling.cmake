# How ctest schedules the tests beside one another.
#
# Real-time tests are those whose checks depend on keeping up with real time: a whole show played
# live, the sound compared sample for sample after pauses and seeks, the page's underrun counts, a
# sound device's shortfalls counted over seconds, a live show's or a tool's end bounded to half a
# second or two after a signal, a close or a lost server or display. They run with no CPU-heavy
# test beside them (a video encoded on every core, the page's or the package's build), and at
# most two at a time: each takes one of the two slots of the "quiet" resource. A real-time test
# that brings its own load onto the machine's cores (a whole show beside busy loops), or that a
# browser starting beside it would upset, takes both slots and so runs alone, as does each
# CPU-heavy test. A page test that is not timed still takes one slot. Other light tests take none
# and run beside anything. Every real-time test is labelled `realtime` (`ctest -L realtime` runs
# them alone); the whole shows played in real time are labelled `whole-show` too, and CPU-heavy
# tests `heavy`.
#
# The lists hold gtest patterns (`Suite.Test`, with `*`) for the programs' tests, and the
# short names (without "label.") of the tests added by name.
#
# A suite whose tests share a costly set-up (a video rendered once for all of them) runs as one
# test, in one process, rather than a process for each test that would do the set-up again:
# quib_one_process_suites_<label> names them.

set(quib_realtime_tests_live "LiveShow.TheWholeCgaShow*" "WaylandShow.TheWholeCgaShow*"
    "Seeks/LiveSeek.*" "LiveSeekWhilePlaying.*" "LivePause.*" "LivePauseAndSeekThroughASoundServer.*"
    "Servers/StoppedShow.*" "LiveShowThroughPipeWire.*" "LiveShow.AKilledSoundServer*"
    "LiveShow.ASoundServerThatNeverAnswers*" "LiveShow.ASoundThatKeepsRunningShort*"
    "Endings/*" "TerminalEndings/*" "LiveShow.ALostDisplay*" "WaylandShow.PausesSeeks*"
    "LiveShow.HostKeys*" "LiveShow.WithoutASoundDevice*")
set(quib_whole_show_tests_live "LiveShow.TheWholeCgaShow*" "WaylandShow.TheWholeCgaShow*")
# Real-time tests that run alone: the whole shows beside a load of their own, the whole show on
# Wayland that may never run short (another live program's start beside it once made it), and
# the sound compared sample for sample through PipeWire, whose recorder drops samples when a
# browser starts on the same cores (whole shows and the rest in separate lists, for their
# labels).
set(quib_alone_whole_show_tests_live "LiveShow.TheWholeCgaShowEndsByItself*"
    "LiveShow.TheWholeCgaShowThroughASoundServer*" "LiveShow.TheWholeCgaShowThroughPipeWire*"
    "WaylandShow.TheWholeCgaShow*")
set(quib_alone_tests_live "LiveShowThroughPipeWire.*" "Servers/StoppedShow.*")
# A tool's end on a signal: within half a second, its last steps (its encoder ended and waited
# for, the last line) within 0.3 s.
set(quib_realtime_tests_faults "EachMomentAndSignal/EndSignal.*")
# The page's cases, in Chromium and in Firefox alike.
set(quib_realtime_tests_web whole-cga vga-pictures catch-up seek insecure-host)
set(quib_whole_show_tests_web whole-cga)
# By the test's own short name: the whole show beside busy loops is Chromium's; Firefox playing
# the whole show takes most of two cores by itself (beside it the live shows' seeks and pauses
# ran short, and Firefox itself stopped answering). Every other page test takes a slot too (a
# browser's start takes both cores for a moment), so that none runs beside a test that runs
# alone.
set(quib_alone_tests_web whole-cga firefox.whole-cga)
set(quib_heavy_tests_web PreparePage)
set(quib_heavy_tests_capture "CgaSharing.*" "CgaMaster.*" "VgaMaster.*" "VideoRates.*" "VideoInterrupt.*"
    "VideoPaths.*")
set(quib_heavy_tests_faults "EachToolAndOutput/OutputPlaces.*RenderVideo*"
    "FramesFolder.HoldsTheFramesOfExactlyOneWholeRun")
set(quib_heavy_tests_replay "FuzzReplay.*")
set(quib_heavy_tests_package Build reproducible lintian)
set(quib_one_process_suites_capture CgaMaster)
set(quib_one_process_suites_programs VgaRender)

set(quib_quiet_slots 2)
set(quib_test_resources ${CMAKE_CURRENT_BINARY_DIR}/test_resources.json)
file(WRITE ${quib_test_resources}
     "{\"version\": {\"major\": 1, \"minor\": 0}, "
     "\"local\": [{\"quiet\": [{\"id\": \"machine\", \"slots\": ${quib_quiet_slots}}]}]}\n")
# ctest reads the resources from the build's test files: no option is needed on its command line.
set(CTEST_RESOURCE_SPEC_FILE ${quib_test_resources})

set(quib_realtime_properties RESOURCE_GROUPS "quiet:1")
set(quib_alone_properties RESOURCE_GROUPS "quiet:${quib_quiet_slots}")
set(quib_heavy_properties ${quib_alone_properties})

# gtest_discover_tests for the program `target` of the folder `label`, with the tests that
# quib_realtime_tests_<label>, quib_whole_show_tests_<label>, quib_alone_whole_show_tests_<label>,
# quib_alone_tests_<label> and quib_heavy_tests_<label> name scheduled and labelled as such (a
# whole show is a real-time test).
function(quib_discover_tests target label)
  set(alone_whole_show ${quib_alone_whole_show_tests_${label}})
  set(alone ${quib_alone_tests_${label}})
  set(whole_show ${quib_whole_show_tests_${label}})
  set(realtime ${quib_realtime_tests_${label}})
  list(REMOVE_ITEM realtime ${whole_show})
  set(heavy ${quib_heavy_tests_${label}})
  set(one_process "")
  foreach(suite ${quib_one_process_suites_${label}})
    list(APPEND one_process "${suite}.*")
    add_test(NAME ${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    if("${suite}.*" IN_LIST heavy)
      set_tests_properties(${suite} PROPERTIES LABELS "${label};heavy" ${quib_heavy_properties})
    else()
      set_tests_properties(${suite} PROPERTIES LABELS ${label})
    endif()
  endforeach()
  list(REMOVE_ITEM heavy ${one_process})
  quib_discover_some(${target} alone_whole_show "${alone_whole_show}" ""
                     "${label};realtime;whole-show" ${quib_alone_properties})
  quib_discover_some(${target} whole_show "${whole_show}" "${alone_whole_show}"
                     "${label};realtime;whole-show" ${quib_realtime_properties})
  quib_discover_some(${target} alone "${alone}" "" "${label};realtime" ${quib_alone_properties})
  quib_discover_some(${target} realtime "${realtime}" "${whole_show};${alone}" "${label};realtime"
                     ${quib_realtime_properties})
  quib_discover_some(${target} heavy "${heavy}" "" "${label};heavy" ${quib_heavy_properties})
  quib_discover_some(${target} light "*" "${whole_show};${realtime};${heavy};${one_process}"
                     "${label}")
endfunction()

# The tests of `target` that the patterns `included` name but not those of `excluded`, with
# these labels and further properties. Discovery hands ctest the names at build time; a file
# that ctest reads after them gives them the properties (gtest_discover_tests itself would cut
# a list of labels into separate words). Parameterised tests are named by their suites' name
# generators alone, without their values.
function(quib_discover_some target group included excluded labels)
  if(NOT included)
    return()
  endif()
  string(REPLACE ";" ":" filter "${included}")
  list(REMOVE_ITEM excluded "")
  if(excluded)
    string(REPLACE ";" ":" negative "${excluded}")
    string(APPEND filter "-${negative}")
  endif()
  set(list_name quib_${target}_${group}_tests)
  gtest_discover_tests(${target} TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60 TEST_LIST ${list_name}
                       NO_PRETTY_VALUES)
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${group}_properties.cmake)
  list(JOIN ARGN " " more)
  file(WRITE ${properties_file}
       "if(${list_name})\n"
       "  set_tests_properties(\${${list_name}} PROPERTIES LABELS \"${labels}\" ${more})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# Schedules and labels a test added by name, as a test of the folder `label` whose short name
# (the name without "label.") is `case`.
function(quib_schedule_test test label case)
  set(labels ${label})
  set(properties "")
  string(REPLACE "${label}." "" short ${test})
  if(short IN_LIST quib_alone_tests_${label})
    list(APPEND labels realtime)
    set(properties ${quib_alone_properties})
  elseif(case IN_LIST quib_realtime_tests_${label})
    list(APPEND labels realtime)
    set(properties ${quib_realtime_properties})
  elseif(case IN_LIST quib_heavy_tests_${label})
    list(APPEND labels heavy)
    set(properties ${quib_heavy_properties})
  elseif(label STREQUAL web)
    # A page test starts a browser: a slot, as said above, though nothing of it is timed.
    set(properties ${quib_realtime_properties})
  endif()
  if(case IN_LIST quib_whole_show_tests_${label})
    list(APPEND labels whole-show)
  endif()
  set_tests_properties(${test} PROPERTIES LABELS "${labels}" ${properties})
endfunction()
