# The U3D export of a large generated assembly.
kinemo_add_bench(bench_u3d_writer ${CMAKE_CURRENT_SOURCE_DIR}/u3d_writer.cpp)
target_link_libraries(bench_u3d_writer PRIVATE kinemo_export kinemo_authoring)
