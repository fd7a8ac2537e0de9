# `make run` on a machine without a display: scripts/run.sh must say so on its first line,
# let the bot climb headless and name the folder of its screenshots at the end.
#   cmake -DSOURCE=<project> -DBUILD=<build folder> -DOUT=<folder> -DHOW=unset|nowindow -P run_without_display.cmake
# unset: neither DISPLAY nor WAYLAND_DISPLAY is set; nowindow: a display is named but the
# window cannot open there.
file(REMOVE_RECURSE "${OUT}")
if(HOW STREQUAL "unset")
  set(display -u DISPLAY -u WAYLAND_DISPLAY)
  set(first "No display \\(neither DISPLAY nor WAYLAND_DISPLAY is set\\): running the autoplay bot headless instead")
else()
  # The window must really be tried: no offscreen driver carried over from the caller.
  set(display -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=${OUT}/no-such-wayland-socket)
  set(first "No display \\(the window cannot open: [^\n]*\\): running the autoplay bot headless instead")
endif()
execute_process(
  COMMAND env ${display} AUTOPLAY_SPEED=1000 AUTOPLAY_OUT=${OUT} bash ${SOURCE}/scripts/run.sh ${BUILD} 2
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 400)  # the whole tower, under the sanitizers too
set(report "--- stdout\n${out}\n--- stderr\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}, expected 0\n${report}")
endif()
# The game's build may come first (with a display named, it is built before the window is
# tried); the first line after it is the script's.
string(REGEX REPLACE "(^|\n)(\\[ *[0-9]+%\\]|g?make(\\[[0-9]+\\])?:)[^\n]*" "" run "${out}")
string(REGEX REPLACE "^\n+" "" run "${run}")
if(HOW STREQUAL "unset")
  set(run "${out}")  # nothing comes before it
endif()
if(NOT run MATCHES "^${first}")
  message(FATAL_ERROR "the first line does not say there is no display and what runs instead\n${report}")
endif()
if(NOT out MATCHES "Autoplay: reached the last milestone" OR NOT out MATCHES "Screenshots of the climb: ${OUT}/screenshots\n$")
  message(FATAL_ERROR "no climb to the last milestone, or no screenshot folder named at the end\n${report}")
endif()
foreach(shot start milestone-1 end)
  if(NOT EXISTS "${OUT}/screenshots/${shot}.png")
    message(FATAL_ERROR "no ${shot}.png in ${OUT}/screenshots\n${report}")
  endif()
endforeach()
