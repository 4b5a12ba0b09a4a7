# urne_program(NAME SOURCES... [LIBS libs...])
# One executable per deliverable; every program links the system constants.
function(urne_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE sysconst ${P_LIBS})
endfunction()
