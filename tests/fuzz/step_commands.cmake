kinemo_add_fuzzer(fuzz_step_commands ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_step_commands.cpp kinemo_authoring kinemo_core)
target_compile_definitions(fuzz_step_commands PRIVATE
  KINEMO_FUZZ_PARTS="${PROJECT_SOURCE_DIR}/tests/data/authoring/composer_parts.wrl")
