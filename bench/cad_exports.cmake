# Real CAD exports (KiCad's library) read by us and, where Coin3D is installed, by Coin3D's reader.
kinemo_add_bench(bench_cad_exports ${CMAKE_CURRENT_SOURCE_DIR}/cad_exports.cpp)
target_link_libraries(bench_cad_exports PRIVATE kinemo_scene_files)
find_package(Coin CONFIG QUIET)
if(Coin_FOUND)
  target_link_libraries(bench_cad_exports PRIVATE Coin::Coin)
  target_compile_definitions(bench_cad_exports PRIVATE KINEMO_BENCH_COIN=1)
endif()
