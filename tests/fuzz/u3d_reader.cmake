kinemo_add_fuzzer(fuzz_u3d_reader ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_u3d_reader.cpp kinemo_export)
