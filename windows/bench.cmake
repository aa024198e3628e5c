# Benchmarks for scripts/windows.sh --bench: the frame-cost benchmark cross-built, run under Wine
# beside the Linux build's.
add_executable(bench_frame_cost ${root}/bench/frame_cost/main.cpp)
target_link_libraries(bench_frame_cost PRIVATE marrowick_core)
