# tyx_header_view(<target> <scope> NAME <name> ROOT <dir>
#                 [DIRS <folders...>] [FILES <headers...>])
# Gives <target> an include folder that shows only the named folders and
# headers of ROOT, under the same relative paths: a folder in the build tree
# of links to them. Code keeps writing "api/tyx_clip.h", while a header that
# is not named cannot be included through this folder at all.
function(tyx_header_view target scope)
  cmake_parse_arguments(V "" "NAME;ROOT" "DIRS;FILES" ${ARGN})
  if(NOT V_NAME OR NOT V_ROOT)
    message(FATAL_ERROR "tyx_header_view(${target}): NAME and ROOT are required")
  endif()
  set(view "${CMAKE_CURRENT_BINARY_DIR}/include-${V_NAME}")
  # Links of an earlier configuration go (the links, not what they point at).
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(rel IN LISTS V_DIRS V_FILES)
    if(NOT EXISTS "${V_ROOT}/${rel}")
      message(FATAL_ERROR "tyx_header_view(${target}): ${V_ROOT}/${rel} does not exist")
    endif()
    get_filename_component(parent "${view}/${rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${V_ROOT}/${rel}" "${view}/${rel}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "${view}")
endfunction()
