kinemo_add_bench(bench_word_export ${CMAKE_CURRENT_SOURCE_DIR}/word_export.cpp)
target_link_libraries(bench_word_export PRIVATE kinemo_authoring)
target_compile_definitions(bench_word_export PRIVATE KINEMO_EXAMPLE_GUIDE="${PROJECT_SOURCE_DIR}/examples/example.iv")
