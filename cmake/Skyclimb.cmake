# Build helpers. Each folder of engine/ and game/ is a module: a shared library of every
# .cpp in it. Modules register their components and assets from static initialisers,
# which run when the library loads.

# skyclimb_module(<target> [DEPS <modules>...] [LIBS <libraries>...])
function(skyclimb_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
  if(M_LIBS)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY SKYCLIMB_MODULES ${name})
endfunction()

# Links the given modules (all of them load, even those no symbol is taken from).
function(skyclimb_link target)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
# SKYCLIMB_SKIP_MODULES (folder names) leaves modules out of a developer build.
function(skyclimb_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    get_filename_component(leaf ${child} NAME)
    if(leaf IN_LIST SKYCLIMB_SKIP_MODULES)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Sanitizers.cmake)
