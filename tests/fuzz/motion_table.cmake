kinemo_add_fuzzer(fuzz_motion_table ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_motion_table.cpp kinemo_authoring kinemo_core)
target_compile_definitions(fuzz_motion_table PRIVATE
  KINEMO_MOTION_GUIDE="${PROJECT_SOURCE_DIR}/tests/data/animation/motion_table_guide.iv")
