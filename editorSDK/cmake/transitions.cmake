# The transition snippets: generated at build time from the table under
# src/module/render/filters/transition/gen and the shaders of the
# gl-transitions package (installed by tools/setup-deps, read in place).
find_program(TYX_NODE node REQUIRED)
set(TYX_GL_TRANSITIONS_DIR "${CMAKE_SOURCE_DIR}/third_party/node_modules/gl-transitions"
    CACHE PATH "The gl-transitions package")
if(NOT EXISTS "${TYX_GL_TRANSITIONS_DIR}/gl-transitions.json")
  message(FATAL_ERROR "gl-transitions not found in ${TYX_GL_TRANSITIONS_DIR}; run tools/setup-deps")
endif()

set(_tr_gen_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/module/render/filters/transition/gen")
set(_tr_out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/transitions")
set(_tr_out "${_tr_out_dir}/tyx_transition_snippets.cpp")
file(GLOB _tr_gen_inputs CONFIGURE_DEPENDS
  "${_tr_gen_dir}/*.js" "${_tr_gen_dir}/snippets/*.glsl")
file(GLOB _tr_shaders CONFIGURE_DEPENDS "${TYX_GL_TRANSITIONS_DIR}/transitions/*.glsl")

add_custom_command(
  OUTPUT "${_tr_out}" "${_tr_out_dir}/LICENSE"
  COMMAND ${TYX_NODE} "${_tr_gen_dir}/gen_transitions.js" "${TYX_GL_TRANSITIONS_DIR}" "${_tr_out}"
  DEPENDS ${_tr_gen_inputs} ${_tr_shaders} "${TYX_GL_TRANSITIONS_DIR}/gl-transitions.json"
          "${TYX_GL_TRANSITIONS_DIR}/LICENSE"
  COMMENT "Generating the transition snippets"
  VERBATIM)
target_sources(tyxrender PRIVATE "${_tr_out}")
