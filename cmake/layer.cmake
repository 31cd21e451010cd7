# kestrel_layer(NAME DEPS...): one static library from every .cc file of the
# current directory, linked to the layers it may use.
function(kestrel_layer name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
