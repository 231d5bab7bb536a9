kinemo_add_bench(bench_markup ${CMAKE_CURRENT_SOURCE_DIR}/markup.cpp)
target_link_libraries(bench_markup PRIVATE kinemo_text)
