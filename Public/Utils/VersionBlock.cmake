# selvane_version_block(<target> <major.minor.patch.build>)
#
# Gives an executable or shared library a version block in the platform's
# layout (VS_VERSION_INFO with its fixed file information), carried as the
# ELF note "VERSION" of type 16 in the section ".note.version". The version
# readers of publicutils find it there as they find a PE file's version
# resource. A target defined before Public/ is processed includes this file first.

function(selvane_version_block target version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "selvane_version_block: '${version}' is not four dotted numbers")
  endif()
  foreach(i 1 2 3 4)
    if(CMAKE_MATCH_${i} GREATER 65535)
      message(FATAL_ERROR "selvane_version_block: each part of '${version}' must be below 65536")
    endif()
  endforeach()
  math(EXPR VERSION_MS "(${CMAKE_MATCH_1} << 16) | ${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR VERSION_LS "(${CMAKE_MATCH_3} << 16) | ${CMAKE_MATCH_4}" OUTPUT_FORMAT HEXADECIMAL)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set(FILE_TYPE 1)  # VFT_APP
  elseif(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
    set(FILE_TYPE 2)  # VFT_DLL
  else()
    # A block in a static library would end up in every program linking it.
    message(FATAL_ERROR "selvane_version_block: ${target} is not an executable or shared library")
  endif()
  set(TARGET_NAME ${target})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.c)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionBlock.c.in ${_out} @ONLY)
  target_sources(${target} PRIVATE ${_out})
endfunction()
