# "Optimize Parts" on a generated CAD export of 5,000 small parts, and the frame time before and after.
if(TARGET kinemo_scene_render)
  kinemo_add_bench(bench_assembly_optimize ${CMAKE_CURRENT_SOURCE_DIR}/assembly_optimize.cpp)
  target_link_libraries(bench_assembly_optimize PRIVATE kinemo_authoring kinemo_scene_render PkgConfig::GL)
endif()
