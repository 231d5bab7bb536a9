kinemo_add_fuzzer(fuzz_meta_info ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_meta_info.cpp kinemo_text)
