# Refuses an include that points up or sideways between rooms.
#   cmake -DZK_ROOT=<source dir> [-DZK_STAMP=<file>] -P check_layers.cmake
#
# Floors, from the ground up:
#   core/                 the ground floor: uses only itself
#   analysis/             a domain room on core
#   formats/              a domain room on core; may use analysis (statistics, courses, filters)
#   devices/<family>/     a domain room on core; may use analysis and formats (to decode and save
#                         what an instrument sends), never another family
#   airspace/             a domain room on core; may use analysis and formats
#   competition/          a domain room on core; may use analysis, formats and airspace
#   app/                  the application floor: every domain room
#   shell/                the Qt program on top: everything but sim
#   sim/                  instrument emulators beside the floors: core only
# tests/ and bench/ may use anything.

cmake_minimum_required(VERSION 3.25)

set(rooms core analysis formats devices airspace competition app shell sim)
set(allowed_core core)
set(allowed_analysis core analysis)
set(allowed_formats core analysis formats)
set(allowed_devices core analysis formats)   # plus the family's own folder
set(allowed_airspace core analysis formats airspace)
set(allowed_competition core analysis formats airspace competition)
set(allowed_app core analysis formats devices airspace competition app)
set(allowed_shell core analysis formats devices airspace competition app shell)
set(allowed_sim core sim)

set(faults "")
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files "${ZK_ROOT}/${room}/*.h" "${ZK_ROOT}/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${ZK_ROOT}" "${file}")
    set(allowed ${allowed_${room}})
    set(own_family "")
    if(room STREQUAL "devices")
      string(REGEX MATCH "^devices/[^/]+/" own_family "${rel}")
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
      string(REGEX MATCH "^[^/]+" target_room "${target}")
      if(NOT target_room IN_LIST rooms AND NOT target_room STREQUAL "tests" AND NOT target_room STREQUAL "bench")
        continue()  # a system or library header written with quotes
      endif()
      if(target_room STREQUAL "devices")
        if(own_family AND target MATCHES "^${own_family}")
          continue()
        endif()
        if(room STREQUAL "devices")
          list(APPEND faults "${rel}: includes ${target} (a family uses no other family)")
          continue()
        endif()
      endif()
      if(NOT target_room IN_LIST allowed)
        list(APPEND faults "${rel}: includes ${target} (${room}/ may use only: ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the floors:\n  ${text}\nSee the layout table in README.md.")
endif()
if(ZK_STAMP)
  file(WRITE "${ZK_STAMP}" "ok\n")
endif()
