# The data-file tests read the generated content with geometry helpers of their own and compare the
# camera path with the flight that made it; building them builds the generators, which one test runs.
add_library(scene_geometry STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/scene_geometry.cpp)
target_include_directories(scene_geometry PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(scene_geometry PUBLIC marrowick_core)
foreach(name test_data_files test_scene_layout)
  target_link_libraries(${name} PRIVATE scene_geometry marrowick_flight)
endforeach()
add_dependencies(test_data_files meshgen pathgen)
if(TARGET texgen)
  add_dependencies(test_data_files texgen)
endif()
