kinemo_add_fuzzer(fuzz_motion_data ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_motion_data.cpp kinemo_authoring kinemo_core)
target_compile_definitions(fuzz_motion_data PRIVATE
  KINEMO_FUZZ_PARTS="${PROJECT_SOURCE_DIR}/tests/data/authoring/composer_parts.wrl")
