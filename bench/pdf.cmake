# The PDF engine on a large template: reading it, adding the player to a page, writing the update;
# and the ASCII85 encoding of stream data.
kinemo_add_bench(bench_pdf ${CMAKE_CURRENT_SOURCE_DIR}/pdf.cpp)
target_link_libraries(bench_pdf PRIVATE kinemo_export)
