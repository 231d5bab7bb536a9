kinemo_add_fuzzer(fuzz_markup ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_markup.cpp kinemo_text)
