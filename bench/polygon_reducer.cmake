kinemo_add_bench(bench_polygon_reducer ${CMAKE_CURRENT_SOURCE_DIR}/polygon_reducer.cpp)
target_link_libraries(bench_polygon_reducer PRIVATE kinemo_shapes)
# meshoptimizer's simplifier is the yardstick for the geometric error; without it only our own
# reduction is measured.
find_package(meshoptimizer CONFIG QUIET)
if(meshoptimizer_FOUND)
  target_link_libraries(bench_polygon_reducer PRIVATE meshoptimizer::meshoptimizer)
  target_compile_definitions(bench_polygon_reducer PRIVATE KINEMO_HAVE_MESHOPTIMIZER)
endif()
