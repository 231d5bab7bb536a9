if(TARGET kinemo_scene_navigation)
  kinemo_add_bench(bench_picking ${CMAKE_CURRENT_SOURCE_DIR}/picking.cpp)
  target_link_libraries(bench_picking PRIVATE kinemo_scene_navigation)
endif()
